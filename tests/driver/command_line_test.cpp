// The learner's command line, run as the real program: its whole standard output, the -o file
// and the exit status. After the options the main flow looks for the stem's files; none exist
// in the tests' working directory, so a run that gets that far ends with the NO_DATA lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/run_program.h"

using args_t = std::vector<std::string>;

// What the program writes to stdout before anything else: the count (program included) and
// every argument.
static std::string banner(const args_t &args) {
    std::string s = "###" + std::to_string(args.size() + 1) + "###\n";
    for (const std::string &a : args) s += "###" + a + "###\n";
    return s;
}

static const char REDIRECTED[] = "!!!! redirecting stdout to ID !!!!\n";

// How a run on the stem "stem" ends once the options are done, and the line the main flow
// writes first at trace level 1 and above.
static const char NO_DATA[] = "warning: can't open names file stem.names\nfatal: no training data!\n";
static const char TIMING[] = "// timing loading...\n";

static const std::string Usage =
    "Program: tolvek --- V1 Release 2.4\n\n"
    "syntax: tolvek [options] filestem\n"
    "  learn a ruleset from examples\n"
    "\n"
    "options are:\n"
    " -m       goes MiP !\n"
    " -H#      hazard : pourcentage de hazard dans le choix des premisses\n"
    " -v#      set trace level to #, which must be 0, 1, 2, or 3\n"
    " -n       expect noisy data (default)\n"
    " -c       expect clean data\n"
    " -kN      estimate error rate by N-fold cross-validation\n"
    " -l       estimate error rate via leave-one-out method\n"
    "           (ie N-fold cross-validation where N is training set size)\n"
    " -aORD    arrange classes in order ORD where ORD must be either\n"
    "              +freq---order by increasing frequency (the default)\n"
    "              -freq---order by decreasing frequency\n"
    "              mdl---order by description length of ruleset\n"
    "              given---order classes as listed in .names file\n"
    "\t\t\t\tentropy---no order - best choice for each rule\n"
    " -g str  use grammar file str.gram (rather than stem.gram)\n"
    " -s      read data file from stdin\n"
    "\n"
    "other options:\n"
    " -M #    use subsamples of size # in choosing tests\n"
    " -O #    perform # optimization passes\n"
    " -G      print completed grammar and exit\n"
    " -N      print names file and exit\n"
    " -R      randomize operation\n"
    " -D #    set max decompression\n"
    " -I#     discretize continuous attributes into # equal-frequency segments\n"
    " -!ns    allow/disallow negative tests in nominal/set valued attributes\n"
    "         ('negative' tests are != for nominals, !~ for sets)\n"
    " -S #    simplify hypothesis more (>1) or less (<1)\n"
    " -L #    set loss ratio to # (ratio=false-pos-cost/false-neg-cost),\n"
    "         where a 'positive' example is an instance of the minority class\n"
    " -F #    force rules to cover at least # examples\n"
    " -B #    boost # times (zero means don't boost)\n"
    " -oXYZ   forces outputs to go to XYZ file\n"
    " -r \t   allows rule-reordering\n"
    " -C\t   allows attribute-attribute comparison\n"
    " -ins    allows numerical or symbolical (with symbolic sets) improvements\n"
    " -f #\t   force refinement, but limit each rule to # antecedants\n"
    " -y\t   use kesso's entropy : (n+1)/(p*p+1)\n"
    " -X str  will load list of natex get rid of (only MIP)\n"
    " -V\t   use kesso's voting classification for cross-validation\n"
    " -zXYZ   will output covered instanceZ in file XYZ\n"
    " -A #\t   add best redundant litteral # times\n"
    " -E #    Specify MIP error\n"
    "\n"
    "default: \n"
    "  tolvek -v0 -H0 -n -a+freq -O2 -D64 -!n -S0.5 -L1.0 -F2 -M+infty <filestem>\n"
    "\n";

// A path under the test temp dir that does not exist yet.
static std::string temp_path(const std::string &name) {
    std::string path = ::testing::TempDir() + "cmdline_" + name;
    std::remove(path.c_str());
    return path;
}

TEST(CommandLine, MissingStemShowsUsageThenStops) {
    program_result r = run_program(PROGRAM, {});
    EXPECT_EQ(r.out, banner({}) + Usage + "fatal: no file stem specified\n");
    EXPECT_EQ(r.status, 1);

    r = run_program(PROGRAM, {"-c", "-v1"});  // the parameter block comes before the stem check
    EXPECT_EQ(r.out, banner({"-c", "-v1"}) + "option: data is clean\noption: trace level set to 1\n" +
                         "// parameter settings:\n//   no discretization\n//   disallow != tests in rules\n"
                         "//   disallow !~ tests in rules\n//   ordering classes by increasing frequency\n"
                         "//   expect clean data\n//   rules cover 2 examples\n" +
                         Usage + "fatal: no file stem specified\n");
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, HelpShowsUsageAndEndsWithStatusZero) {
    program_result r = run_program(PROGRAM, {"-h", "stem"});
    EXPECT_EQ(r.out, banner({"-h", "stem"}) + Usage);
    EXPECT_EQ(r.status, 0);
}

// Every character outside the option table, the one after "-" and "--" included.
TEST(CommandLine, UnknownLetterShowsUsageThenStops) {
    for (const char *option : {"-t", "-e", "-T", "-", "--", "-1", "-\xff"}) {
        SCOPED_TRACE(option);
        program_result r = run_program(PROGRAM, {"-v1", option, "stem"});
        EXPECT_EQ(r.out, banner({"-v1", option, "stem"}) + "option: trace level set to 1\n" + Usage +
                             "fatal: option not implemented\n");
        EXPECT_EQ(r.status, 1);
    }
}

struct echo_case {
    args_t options;              // given before the stem
    const char *echo;            // everything the options write after the banner
    const char *tail = NO_DATA;  // what the main flow writes after them
    int status = 1;
};

static const echo_case Echo_cases[] = {
    {{"-!n"},
     "option: will allow inequality tests for nominal attributes\n"
     "option: will not allow inequality tests for set-valued attributes\n"},
    {{"-!xSy"},
     "option: will not allow inequality tests for nominal attributes\n"
     "option: will allow inequality tests for set-valued attributes\n"},
    // a later -! with no letters takes nothing back
    {{"-!Sn", "-!"},
     "option: will allow inequality tests for nominal attributes\n"
     "option: will allow inequality tests for set-valued attributes\n"
     "option: will allow inequality tests for nominal attributes\n"
     "option: will allow inequality tests for set-valued attributes\n"},
    {{"-A3"}, "option: adding 3 redundant litterals\n"},
    {{"-B4"}, "option: boost 4 times\n"},
    {{"-C"}, "option : allow attribute comparison\n"},
    {{"-D12.5"}, "option: max decompression is 12.5\n"},
    {{"-D1e400"}, "option: max decompression is inf\n"},
    {{"-E0.125"}, "option : MIP error = 0.125\n"},
    {{"-F0"}, "option: rules must cover 1 example(s)\n"},
    {{"-F1"}, "option: rules must cover 1 example(s)\n"},
    {{"-F2"}, "option: rules must cover 2 example(s)\n"},
    {{"-F5"}, "option: rules must cover 5 example(s)\n"},
    {{"-F-7"}, "option: rules must cover 1 example(s)\n"},
    {{"-H30"}, "option: hazard = 30\n"},
    {{"-I0"}, "option: no discretization\n"},
    {{"-I4"}, "option: discretize into 4 intervals\n"},
    {{"-L3"}, "option: ratio of cost of FP to cost of FN is 1.5:0.5\n"},
    {{"-L1"}, "option: ratio of cost of FP to cost of FN is 1:1\n"},
    {{"-L"}, "option: ratio of cost of FP to cost of FN is 0:2\n"},
    {{"-L1e308"}, "option: ratio of cost of FP to cost of FN is 2:2e-308\n"},  // 2r would overflow
    {{"-M100"}, "option: max subsample is 100\n"},
    {{"-O3"}, "option: optimize 3 time(s)\n"},
    {{"-O 7"}, "option: optimize 7 time(s)\n"},  // atoi skips leading blanks
    {{"-O4x"}, "option: optimize 4 time(s)\n"},  // and stops at the first non-digit
    {{"-O99999999999"}, "option: optimize 2147483647 time(s)\n"},
    {{"-R"}, "option: will set random seed from clock\n"},
    {{"-S0.5"}, "option: multiply coding cost of theory by 0.5\n"},
    {{"-a+freq"}, "option: find rules for least frequent classes first\n"},
    {{"-a-freq"}, "option: find rules for most frequent classes first\n"},
    {{"-aentropy"}, "option: find rules for classes according to entropy\n"},
    {{"-aEntropy"}, "option: find rules for classes according to entropy\n"},
    {{"-agiven"}, "option: use class ordering given in names file\n"},
    {{"-aG"}, "option: use class ordering given in names file\n"},
    {{"-amdl"}, "option: choose ordering of classes using MDL\n"},
    {{"-aM"}, "option: choose ordering of classes using MDL\n"},
    {{"-afoo"}, "warning: bad -o argument: use '+freq', '-freq', 'entropy', 'given'  or 'mdl'\n"},
    {{"-ar"}, "warning: bad -o argument: use '+freq', '-freq', 'entropy', 'given'  or 'mdl'\n"},
    {{"-a"}, "warning: bad -o argument: use '+freq', '-freq', 'entropy', 'given'  or 'mdl'\n"},
    {{"-c"}, "option: data is clean\n"},
    {{"-f3"}, "Forcing refinement (max antec=3).\n"},
    {{"-gother"}, "option: use grammar file 'other.gram'\n"},
    {{"-isn"}, "allow numerical symbolic improvements\n"},
    {{"-in"}, "allow numerical  improvements\n"},
    {{"-ixs"}, "allow  symbolic improvements\n"},
    {{"-ixxs"}, "allow   improvements\n"},  // only the first two characters count
    {{"-iS"}, "allow   improvements\n"},
    {{"-i"}, "allow   improvements\n"},
    {{"-k10"}, "option: 10-fold cross-validation\n"},
    {{"-l"}, "option: leave-one-out cross-validation\n"},
    {{"-m"}, "Handling MIP problem\n"},
    {{"-n"}, "option: data is noisy\n"},
    {{"-r"}, "Reordering rules.\n"},
    // an empty standard input is an empty dataset, not a missing one
    // Empty standard input is a training set without examples: an empty hypothesis.
    {{"-s"},
     "option: read data from stdin\n",
     "warning: can't open names file stem.names\n"
     "Final hypothesis is:\n"
     "default  (0/0).\n"
     "=============================== summary ===============================\n"
     "Train error rate:  0.00% +/- 0.00% (0 datapoints)    <<\n"
     "Hypothesis size:   0 rules, 0 conditions\n"
     "Learning time:     0.00 sec\n",
     0},
    {{"-v"}, "option: trace level set to 0\n"},
    {{"-y"}, "Using my entropy\n"},
    // silent options; options without an argument ignore attached text
    {{"-G", "-N", "-V", "-zcovered", "-Gxyz"}, ""},
    {{"-Xbags"}, "", "fatal: can't open forbidden natex file\n"},
    {{"-X"}, "", "fatal: can't open forbidden natex file\n"},  // an empty name is still a name
    {{"-cfoo", "-Cbar"}, "option: data is clean\noption : allow attribute comparison\n"},
};

TEST(CommandLine, EveryOptionWritesItsEcho) {
    for (const echo_case &c : Echo_cases) {
        args_t args = c.options;
        args.push_back("stem");
        SCOPED_TRACE(args[0]);
        // In a folder of its own: a run that learns writes stem.hyp and stem.ntx there.
        program_result r = run_program(PROGRAM, args, ::testing::TempDir());
        EXPECT_EQ(r.out, banner(args) + c.echo + c.tail);
        EXPECT_EQ(r.status, c.status);
    }
}

// The parameter block at trace level 1 and above, for the settings in force after all options.
struct block_case {
    args_t options;
    const char *echo;   // the echo lines before the block
    const char *block;  // the lines between the header and "rules cover"
    const char *tail;   // from "rules cover" on
};

static const block_case Block_cases[] = {
    {{"-v1"},
     "option: trace level set to 1\n",
     "//   no discretization\n"
     "//   disallow != tests in rules\n"
     "//   disallow !~ tests in rules\n"
     "//   ordering classes by increasing frequency\n"
     "//   expect noisy data\n"
     "//   optimize 2 time(s)\n"
     "//   max decompression is 64 bits\n",
     "//   rules cover 2 examples\n"},
    {{"-M50", "-c", "-B3", "-v3"},
     "option: max subsample is 50\noption: data is clean\noption: boost 3 times\n"
     "option: trace level set to 3\n",
     "//   no discretization\n"
     "//   use subsamples of 50 examples\n"
     "//   disallow != tests in rules\n"
     "//   disallow !~ tests in rules\n"
     "//   ordering classes by increasing frequency\n"
     "//   expect clean data\n",
     "//   rules cover 2 examples\n"
     "//   boost 3 times\n"},
    {{"-v2", "-I7", "-!ns", "-agiven", "-O5", "-D0.25", "-F9", "-B-1"},
     "option: trace level set to 2\noption: discretize into 7 intervals\n"
     "option: will allow inequality tests for nominal attributes\n"
     "option: will allow inequality tests for set-valued attributes\n"
     "option: use class ordering given in names file\noption: optimize 5 time(s)\n"
     "option: max decompression is 0.25\noption: rules must cover 9 example(s)\n"
     "option: boost -1 times\n",
     "//   discretize into 7 intervals\n"
     "//   allow != tests in rules\n"
     "//   allow !~ tests in rules\n"
     "//   ordering classes by ordering given in .names file\n"
     "//   expect noisy data\n"
     "//   optimize 5 time(s)\n"
     "//   max decompression is 0.25 bits\n",
     "//   rules cover 9 examples\n"
     "//   boost -1 times\n"},
};

TEST(CommandLine, ParameterBlockShowsTheSettingsInForce) {
    for (const block_case &c : Block_cases) {
        args_t args = c.options;
        args.push_back("stem");
        SCOPED_TRACE(args[0]);
        program_result r = run_program(PROGRAM, args);
        EXPECT_EQ(r.out,
                  banner(args) + c.echo + "// parameter settings:\n" + c.block + c.tail + TIMING + NO_DATA);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(CommandLine, ParameterBlockNamesEveryClassOrdering) {
    const char *const orders[][2] = {
        {"-amdl", "MDL heuristic"},
        {"-a-freq", "decreasing frequency"},
        {"-aentropy", "entropy"},
    };
    for (const auto &o : orders) {
        SCOPED_TRACE(o[0]);
        program_result r = run_program(PROGRAM, {"-v1", o[0], "stem"});
        EXPECT_NE(r.out.find(std::string("//   ordering classes by ") + o[1] + "\n//   expect noisy"),
                  std::string::npos)
            << r.out;
    }
}

// One -o in the command line; "@" in an argument stands for the path of the file.
struct redirect_case {
    const char *name;
    args_t args;
    std::string out;   // stdout after the banner
    std::string file;  // what the replacement file holds at the end
    int status;
};

static const redirect_case Redirect_cases[] = {
    {"echoes_before_stay_on_stdout",
     {"-c", "-o@", "-v1", "-ifoo", "stem", "extra"},
     std::string("option: data is clean\n") + REDIRECTED + "replacement file closed\n",
     "option: trace level set to 1\n"
     "allow   improvements\n"
     "// parameter settings:\n"
     "//   no discretization\n"
     "//   disallow != tests in rules\n"
     "//   disallow !~ tests in rules\n"
     "//   ordering classes by increasing frequency\n"
     "//   expect clean data\n"
     "//   rules cover 2 examples\n"
     "warning: not all arguments were used: extra ...\n"
     "// timing loading...\n" +
         std::string(NO_DATA),
     1},
    {"redirect_first",
     {"-o@", "-m", "stem"},
     std::string(REDIRECTED) + "replacement file closed\n",
     "Handling MIP problem\n" + std::string(NO_DATA),
     1},
    {"help_closes_the_file",
     {"-o@", "-v2", "-h"},
     std::string(REDIRECTED) + "replacement file closed\n",
     "option: trace level set to 2\n" + Usage,
     0},
    // the file is closed before this check's message, which therefore lands on stdout
    {"entropy_check_after_redirect",
     {"-o@", "-r", "-ae", "stem"},
     std::string(REDIRECTED) + "replacement file closed\n" +
         "fatal: cannot use both options 'reorder_rules' and 'class_ordering=entropy_ordering'\n",
     "Reordering rules.\noption: find rules for classes according to entropy\n",
     1},
    {"fatal_message_goes_into_the_file",
     {"-o@", "-I-2", "stem"},
     std::string(REDIRECTED) + "replacement file closed\n",
     "fatal: argument to -i must be a positive integer or 0\n",
     1},
};

TEST(CommandLine, RedirectionSplitsOutputBetweenStdoutAndTheFile) {
    for (const redirect_case &c : Redirect_cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path(std::string(c.name) + ".out");
        args_t args = c.args;
        for (std::string &a : args)
            if (a == "-o@") a = "-o" + path;
        program_result r = run_program(PROGRAM, args);
        EXPECT_EQ(without_stream_id(r.out), banner(args) + c.out);
        EXPECT_EQ(read_file(path), c.file);
        EXPECT_EQ(r.status, c.status);
    }
}

// A second -o moves Out on; the earlier file keeps what was written while it was current.
// Naming the same file twice must leave only the later text, not two streams' worth of
// overlapping bytes.
TEST(CommandLine, SecondRedirectionSwitchesToTheNewerFile) {
    std::string first = temp_path("one.out"), second = temp_path("two.out");
    args_t args = {"-o" + first, "-c", "-o" + second, "-n", "stem"};
    program_result r = run_program(PROGRAM, args);
    EXPECT_EQ(without_stream_id(r.out), banner(args) + REDIRECTED + REDIRECTED + "replacement file closed\n");
    EXPECT_EQ(read_file(first), "option: data is clean\n");
    EXPECT_EQ(read_file(second), "option: data is noisy\n" + std::string(NO_DATA));

    std::string same = temp_path("same.out");
    args = {"-o" + same, "-v0", "-A12", "-o" + same, "-n", "stem"};
    r = run_program(PROGRAM, args);
    EXPECT_EQ(read_file(same), "option: data is noisy\n" + std::string(NO_DATA));
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, RedirectionToNothingStops) {
    program_result r = run_program(PROGRAM, {"-c", "-o", "stem"});
    EXPECT_EQ(r.out, banner({"-c", "-o", "stem"}) + "option: data is clean\n" +
                         "fatal: can't redirect stdout to \"\" filename\n\n");
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, RedirectionToAnUncreatableFileStops) {
    std::string path = ::testing::TempDir() + "no_such_dir/sub/x.out";
    program_result r = run_program(PROGRAM, {"-o" + path, "stem"});
    EXPECT_EQ(r.out, banner({"-o" + path, "stem"}) + "fatal: can't open stdout replacement file\n\n");
    EXPECT_EQ(r.status, 1);

    // With a replacement file already open, the message still reaches stdout.
    std::string good = temp_path("before_bad.out");
    args_t args = {"-o" + good, "-c", "-o" + path, "stem"};
    r = run_program(PROGRAM, args);
    EXPECT_EQ(without_stream_id(r.out),
              banner(args) + REDIRECTED + "fatal: can't open stdout replacement file\n\n");
    EXPECT_EQ(read_file(good), "option: data is clean\n");
    EXPECT_EQ(r.status, 1);
}

struct fatal_case {
    args_t args;
    const char *out;  // after the banner
};

static const fatal_case Fatal_cases[] = {
    {{"-I-1", "stem"}, "fatal: argument to -i must be a positive integer or 0\n"},
    {{"-r", "-aentropy", "stem"},
     "Reordering rules.\noption: find rules for classes according to entropy\n"
     "fatal: cannot use both options 'reorder_rules' and 'class_ordering=entropy_ordering'\n"},
    {{"-aE", "-r", "-v1", "stem"},  // checked before the parameter block
     "option: find rules for classes according to entropy\nReordering rules.\n"
     "option: trace level set to 1\n"
     "fatal: cannot use both options 'reorder_rules' and 'class_ordering=entropy_ordering'\n"},
    // A negative ratio gives a negative cost, -1 divides by zero, inf and nan give nan costs.
    {{"-L-1", "stem"}, "fatal: argument to -L must be a non-negative number\n"},
    {{"-L-0.5", "stem"}, "fatal: argument to -L must be a non-negative number\n"},
    {{"-Linf", "stem"}, "fatal: argument to -L must be a non-negative number\n"},
    {{"-Lnan", "stem"}, "fatal: argument to -L must be a non-negative number\n"},
};

TEST(CommandLine, FatalChecksStopWithStatusOne) {
    for (const fatal_case &c : Fatal_cases) {
        SCOPED_TRACE(c.args[0]);
        program_result r = run_program(PROGRAM, c.args);
        EXPECT_EQ(r.out, banner(c.args) + c.out);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(CommandLine, ReorderingAloneRuns) {
    program_result r = run_program(PROGRAM, {"-r", "-amdl", "stem"});
    EXPECT_EQ(r.out, banner({"-r", "-amdl", "stem"}) +
                         "Reordering rules.\noption: choose ordering of classes using MDL\n" + NO_DATA);
    EXPECT_EQ(r.status, 1);
}

// An argument is never a separate element: "-O 3 data" gives -O an empty argument, makes 3
// the stem and leaves data over.
TEST(CommandLine, SeparateArgumentBecomesTheStem) {
    args_t args = {"-O", "3", "data"};
    program_result r = run_program(PROGRAM, args);
    EXPECT_EQ(r.out, banner(args) + "option: optimize 0 time(s)\n" +
                         "warning: not all arguments were used: data ...\n" +
                         "warning: can't open names file 3.names\nfatal: no training data!\n");
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, OptionsAfterTheStemAreNotApplied) {
    args_t args = {"-c", "stem", "-v1", "-t"};
    program_result r = run_program(PROGRAM, args);
    // -v1 would have written the parameter block, -t would have stopped the run.
    EXPECT_EQ(r.out, banner(args) + "option: data is clean\n" +
                         "warning: not all arguments were used: -v1 ...\n" + NO_DATA);
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLine, LongFileNamesAreRefusedNotCut) {
    std::string longest(1023, 'f'), too_long(1024, 'f');
    // Accepted names reach the main flow, which opens the -X file first.
    const char *const accepted[][2] = {{"-X", "fatal: can't open forbidden natex file\n"}, {"-z", NO_DATA}};
    for (const auto &a : accepted) {
        SCOPED_TRACE(a[0]);
        program_result r = run_program(PROGRAM, {a[0] + longest, "stem"});
        EXPECT_EQ(r.out, banner({a[0] + longest, "stem"}) + a[1]);
        EXPECT_EQ(r.status, 1);
    }
    program_result r = run_program(PROGRAM, {"-X" + too_long, "stem"});
    EXPECT_EQ(r.out, banner({"-X" + too_long, "stem"}) +
                         "fatal: forbidden natex file name longer than 1023 characters\n");
    EXPECT_EQ(r.status, 1);
    r = run_program(PROGRAM, {"-z" + too_long, "stem"});
    EXPECT_EQ(r.out, banner({"-z" + too_long, "stem"}) +
                         "fatal: covered instance file name longer than 1023 characters\n");
    EXPECT_EQ(r.status, 1);
}
