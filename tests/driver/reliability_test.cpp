// Runs that must not harm their inputs or report a failure as success: a -o file that is also
// an input, outputs that cannot be written, option values learning cannot use, and data that
// once stopped the learner on an assertion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_support.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace {

using args_t = std::vector<std::string>;

const char NAMES[] = "yes, no.\ncolour: red, blue.\nsize: continuous.\n";
const char DATA[] = "red, 1, yes.\nred, 2, yes.\nblue, 3, no.\nblue, 4, no.\n";

void put(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string problem_dir(const std::string &name) {
    std::string dir = fresh_dir(name);
    put(dir + "/p.names", NAMES);
    put(dir + "/p.data", DATA);
    put(dir + "/p.test", DATA);
    put(dir + "/p.gram", "body --> body_conds .\n");
    put(dir + "/bags.txt", "+ 1\n");
    return dir;
}

TEST(OutputFile, InputOfTheRunIsNeverOverwritten) {
    std::string dir = problem_dir("same_file");
    std::filesystem::create_hard_link(dir + "/p.data", dir + "/alias.data");
    struct same_case {
        args_t args;
        const char *target;  // the file -o names, which must come out unchanged
    };
    const same_case cases[] = {
        {{"-op.data", "-N", "p"}, "p.data"},
        {{"-op.names", "-N", "p"}, "p.names"},
        {{"-op.test", "p"}, "p.test"},
        {{"-op.gram", "-c", "p"}, "p.gram"},
        {{"-Xbags.txt", "-obags.txt", "-N", "p"}, "bags.txt"},
        {{"-oalias.data", "-N", "p"}, "alias.data"},  // another name for p.data
    };
    for (const same_case &c : cases) {
        SCOPED_TRACE(c.target);
        std::string before = read_file(dir + "/" + c.target);
        program_result r = run_program(PROGRAM, c.args, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(std::string("fatal: output file ") + c.target + " is also an input of the run"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(read_file(dir + "/" + c.target), before);
    }
}

TEST(OutputFile, ExistingFileThatIsNoInputGetsTheOutput) {
    std::string dir = problem_dir("other_file");
    put(dir + "/out.txt", "earlier\n");
    program_result r = run_program(PROGRAM, {"-c", "-oout.txt", "-N", "p"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir + "/out.txt"), "yes,no.\ncolour:\tred, blue.\nsize:\tcontinuous.\n");
    // A run that stops before it knows its inputs leaves an existing file alone; the text
    // meant for it goes to standard output.
    put(dir + "/out.txt", "earlier\n");
    r = run_program(PROGRAM, {"-oout.txt", "-r", "-aentropy", "p"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir + "/out.txt"), "earlier\n");
    EXPECT_NE(r.out.find("fatal: cannot use both options"), std::string::npos) << r.out;
}

TEST(OutputFile, StandardInputThatIsTheOutputFile) {
    std::string dir = problem_dir("stdin_file");
    put(dir + "/in.data", DATA);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open("in.data", O_RDONLY), null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        execl(PROGRAM, PROGRAM, "-s", "-oin.data", "-N", "p", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_file(dir + "/in.data"), DATA);
}

TEST(OutputFile, WriteFailuresEndWithStatusOne) {
    std::string dir = problem_dir("full");
    program_result r = run_program(PROGRAM, {"-o/dev/full", "-N", "p"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find(':')), "cannot write /dev/full");
    // Standard output itself on a full device.
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int full = open("/dev/full", O_WRONLY), null = open("/dev/null", O_WRONLY);
        dup2(full, 1);
        dup2(null, 2);
        execl(PROGRAM, PROGRAM, "-N", "p", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

struct option_case {
    const char *option;
    const char *message;
};
const option_case Bad_options[] = {
    {"-k-5", "argument to -k must be a positive integer or 0"},
    {"-M-1", "argument to -M must be a positive integer or 0"},
    {"-O-1", "argument to -O must be a positive integer or 0"},
    {"-f-1", "argument to -f must be a positive integer or 0"},
    {"-H-5", "argument to -H must be a percentage from 0 to 100"},
    {"-H200", "argument to -H must be a percentage from 0 to 100"},
    {"-Dnan", "argument to -D must be a number"},
    {"-S-inf", "argument to -S must be a non-negative number"},
    {"-S-1", "argument to -S must be a non-negative number"},
    {"-E1e999", "argument to -E must be at least 0 and below 1"},
    {"-E-0.1", "argument to -E must be at least 0 and below 1"},
};

TEST(Options, ValuesLearningCannotUseAreRefused) {
    std::string dir = problem_dir("bad_options");
    for (const option_case &c : Bad_options) {
        SCOPED_TRACE(c.option);
        program_result r = run_program(PROGRAM, {c.option, "p"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(std::string("fatal: ") + c.message), std::string::npos) << r.out;
    }
    // The ends of the allowed ranges still run.
    program_result r = run_program(PROGRAM, {"-k0", "-H100", "-E0", "-S0", "-Dinf", "-c", "p"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
}

// Each of these stopped the learner on a failed assertion: now it learns, or ends with the
// conflict reported and status 1.
TEST(HostileData, EndsCleanlyOrReportsTheConflict) {
    struct hostile_case {
        const char *what, *names, *data;
        args_t options;
        int status;
        const char *message;  // in the output, when the status is 1
    } cases[] = {
        {"a set field cut off by the end of the file",
         "a, b.\nc: red, blue.\nm: set.\nx: continuous.\n",
         "red, foo, 1, a.\nblue, bar, 2, b.\nred, foo bar, 3, a.\nblue, bar, 4, b.\nblue",
         {"-in"},
         0,
         nullptr},
        {"a value given as a class",
         "yes, no.\nm: set.\n",
         "spotted waxy, yes.\nwaxy, no.\nwaxy, spotted.\n",
         {},
         1,
         "fatal: symbol 'spotted' is used as type 'attribute value' and also as type 'class'"},
        {"a class named as an operator",
         "yes, no.\nx: continuous.\n",
         "1, yes.\n2, ~.\n3, no.\n",
         {},
         1,
         "fatal: symbol '~' is used as type 'class' and also as type 'operator'"},
        {"no examples, classes ordered by description length",
         "yes, no.\nx: continuous.\n",
         "",
         {"-amdl"},
         0,
         nullptr},
    };
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = fresh_dir("hostile");
        put(dir + "/h.names", c.names);
        put(dir + "/h.data", c.data);
        args_t args = c.options;
        args.push_back("h");
        program_result r = run_program(PROGRAM, args, dir);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.message != nullptr) EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

// A grammar whose chain of nonterminals is deep: n<i> --> . | size <= *, n<i+1> (twice in
// every rhs when doubled, which doubles the refinements at each level).
std::string chain_grammar(int depth, bool doubled) {
    std::string g = "body --> n0 .\n";
    for (int i = 0; i < depth; i++) {
        std::string next = "n" + std::to_string(i + 1);
        g += "n" + std::to_string(i) + " --> . | size <= *, " + next + (doubled ? ", " + next : "") + " .\n";
    }
    return g + "n" + std::to_string(depth) + " --> .\n";
}

// Every refinement holds its whole form, so these once took memory growing with the square of
// the depth, or doubling with every level, until the machine ran out.
TEST(HostileGrammar, DeepOrBranchingGrammarsAreRefused) {
    struct grammar_case {
        int depth;
        bool doubled;
        int status;
        const char *message;
    } cases[] = {
        {997, false, 0, nullptr},  // with body and the last empty rule, 999 rules chained
        {1000, false, 1, "fatal: grammar too deep: a refinement chains more than 1000 rules\n"},
        {5000, false, 1, "fatal: grammar too deep: a refinement chains more than 1000 rules\n"},
        {40, true, 1, "fatal: grammar too large: the refinements of one rule need more than 256 MB\n"},
    };
    for (const grammar_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.doubled ? " doubled" : ""));
        std::string dir = problem_dir("deep_grammar");
        put(dir + "/p.gram", chain_grammar(c.depth, c.doubled));
        program_result r = run_program(PROGRAM, {"p"}, dir);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.message != nullptr) EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

}  // namespace
