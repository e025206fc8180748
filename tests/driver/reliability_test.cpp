// Runs that must not harm their inputs or report a failure as success: a -o file that is also
// an input, outputs that cannot be written, option values learning cannot use, and data that
// once stopped the learner on an assertion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_support.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace {

using args_t = std::vector<std::string>;

// The class is the last field of each example. Colour alone separates the classes (red is yes,
// blue is no), and so does any cut on size between 2 and 3, so the data holds no conflict.
const char NAMES[] = "yes, no.\ncolour: red, blue.\nsize: continuous.\n";
const char DATA[] = "red, 1, yes.\nred, 2, yes.\nblue, 3, no.\nblue, 4, no.\n";

// Returns void because ASSERT_NE leaves by a plain return. That ends only this helper: the calling
// test goes on with the file missing. The text is written up to its first NUL, over whatever the
// file held.
void put(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Every file a run may read is present under the stem p, so a test picks its inputs by options
// alone. p.test repeats p.data.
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
    // A hard link has its own name but shares the file with p.data, so comparing path texts would
    // not find the clash.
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
        // The cases share one directory, so the bytes are read afresh before each run. The message
        // must give the name as passed to -o: alias.data, not p.data.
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
    // Equality over the whole file also shows that "earlier" was replaced, not appended to.
    EXPECT_EQ(read_file(dir + "/out.txt"), "yes,no.\ncolour:\tred, blue.\nsize:\tcontinuous.\n");
    // A run that stops before it knows its inputs leaves an existing file alone; the text
    // meant for it goes to standard output.
    put(dir + "/out.txt", "earlier\n");
    // -r and -aentropy exclude each other, which is what stops this run early. The file had to be
    // reset first, since the run above replaced its text.
    r = run_program(PROGRAM, {"-oout.txt", "-r", "-aentropy", "p"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir + "/out.txt"), "earlier\n");
    EXPECT_NE(r.out.find("fatal: cannot use both options"), std::string::npos) << r.out;
}

TEST(OutputFile, StandardInputThatIsTheOutputFile) {
    std::string dir = problem_dir("stdin_file");
    put(dir + "/in.data", DATA);
    // The child is set up by hand because its descriptor 0 must be in.data itself. It leaves by
    // _exit on failure, so buffers and test state copied from the parent are not flushed or run
    // twice; 126 and 127 cannot pass for the expected 1.
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open("in.data", O_RDONLY), null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        // With -s the data comes from standard input, so no argument but -o names in.data: the
        // clash shows only through the open descriptor. The cast gives the variadic call a
        // terminator of pointer type.
        execl(PROGRAM, PROGRAM, "-s", "-oin.data", "-N", "p", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so a learner killed by a signal fails
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_file(dir + "/in.data"), DATA);
}

TEST(OutputFile, WriteFailuresEndWithStatusOne) {
    std::string dir = problem_dir("full");
    program_result r = run_program(PROGRAM, {"-o/dev/full", "-N", "p"}, dir);
    EXPECT_EQ(r.status, 1);
    // /dev/full opens normally and refuses the writes, so the error arises after the open. Only
    // the text before the first colon is compared, leaving out whatever reason follows.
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

// Reads the FIFO at path from now until done is set and nothing is left; without a writer
// that never comes, it never blocks.
struct fifo_reader {
    std::string text;
    std::atomic<bool> done{false};
    std::thread thread;
    explicit fifo_reader(const std::string &path) {
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        thread = std::thread([this, fd] {
            char block[4096];
            for (;;) {
                bool ending = done;
                struct pollfd p = {.fd = fd, .events = POLLIN, .revents = 0};
                poll(&p, 1, 20);
                ssize_t n = read(fd, block, sizeof block);
                if (n > 0) text.append(block, static_cast<size_t>(n));
                if (n <= 0 && ending) break;
            }
            close(fd);
        });
    }
    std::string finish() {
        done = true;
        thread.join();
        return text;
    }
};

// Every output of the three programs, written onto a symbolic link, a FIFO and (as root) a
// device node made in the test's folder: the link stays and its file gets the output, the
// FIFO's reader gets it, the device stays a device. Renaming a temporary file onto them once
// replaced each with a regular file.
TEST(OutputFile, LinksAreFollowedAndSpecialFilesWrittenInPlace) {
    struct output_case {
        const char *what;
        const char *program;
        args_t args;
        const char *output;
    } outputs[] = {
        {"-o", PROGRAM, {"-oOUT", "p"}, "OUT"},
        {"hypothesis", PROGRAM, {"p"}, "p.hyp"},
        {"natex", PROGRAM, {"p"}, "p.ntx"},
        {"-z", PROGRAM, {"-zOUT", "p"}, "OUT"},
        {"tolvek-apply -o", APPLY_PROGRAM, {"-oOUT", "p"}, "OUT"},
        {"tolvek-import", IMPORT_PROGRAM, {"t.csv", "q"}, "q.names"},
    };
    enum { PLAIN, LINK, FIFO, DEVICE };
    for (const output_case &c : outputs) {
        std::string expected;  // what the output holds as a plain file
        for (int kind : {PLAIN, LINK, FIFO, DEVICE}) {
            SCOPED_TRACE(std::string(c.what) + (kind == LINK   ? " on a link"
                                                : kind == FIFO ? " on a FIFO"
                                                               : " on a device"));
            if (kind == DEVICE && geteuid() != 0) continue;  // mknod needs root
            std::string dir = problem_dir("special_output");
            put(dir + "/t.csv", "x,colour,c\n1,red,yes\n2,blue,no\n");
            if (c.program == std::string(APPLY_PROGRAM))
                ASSERT_EQ(run_program(PROGRAM, {"p"}, dir).status, 0);
            std::string out = dir + "/" + c.output;
            std::filesystem::remove(out);
            if (kind == PLAIN) {
                ASSERT_EQ(run_program(c.program, c.args, dir).status, 0);
                expected = without_times(read_file(out));
                continue;
            }
            std::filesystem::create_directory(dir + "/sub");
            if (kind == LINK) {
                put(dir + "/sub/real", "old\n");
                std::filesystem::create_symlink("sub/real", out);
                program_result r = run_program(c.program, c.args, dir);
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_TRUE(std::filesystem::is_symlink(out));
                EXPECT_EQ(without_times(read_file(dir + "/sub/real")), expected);
                EXPECT_EQ(files_in(dir + "/sub"), "real");  // no temporary file left
            } else if (kind == FIFO) {
                ASSERT_EQ(mkfifo(out.c_str(), 0644), 0);
                fifo_reader reader(out);
                program_result r = run_program(c.program, c.args, dir);
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_EQ(without_times(reader.finish()), expected);
                EXPECT_TRUE(std::filesystem::is_fifo(out));
            } else {
                ASSERT_EQ(mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // a null device
                program_result r = run_program(c.program, c.args, dir);
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_TRUE(std::filesystem::is_character_file(out));
            }
        }
    }
}

// Starts program with args in dir, its output to dir/stdout and dir/stderr; returns its pid.
pid_t spawn(const char *program, const args_t &args, const std::string &dir) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execv(program, argv.data());
        _exit(127);
    }
    return pid;
}

// The names in dir that start with prefix and go on with the "." of a temporary file.
std::vector<std::string> temporaries(const std::string &dir, const std::string &prefix) {
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.size() > prefix.size() + 1 && name.compare(0, prefix.size() + 1, prefix + ".") == 0)
            found.push_back(name);
    }
    return found;
}

// A run stopped by a signal while its outputs are pending: the temporary files go, the earlier
// outputs stay whole, the status is 128 plus the signal. The run is held at a known point by
// a FIFO that nobody opens: the natex file (the hypothesis's temporary file is made by then), or
// the data file (the -o file's is).
TEST(Signals, StoppedRunsLeaveNoTemporaryFiles) {
    struct hold_case {
        const char *what;
        args_t args;
        const char *fifo;     // what the run waits for
        const char *pending;  // the output whose temporary file must go
    } holds[] = {
        {"hypothesis", {"p"}, "p.ntx", "p.hyp"},
        {"-o file", {"-oout.txt", "p"}, "p.data", "out.txt"},
    };
    for (const hold_case &h : holds)
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(h.what) + ", signal " + std::to_string(sig));
            std::string dir = problem_dir("signalled");
            put(dir + "/p.hyp", "earlier\n");
            put(dir + "/out.txt", "earlier\n");
            std::filesystem::remove(dir + "/" + h.fifo);
            ASSERT_EQ(mkfifo((dir + "/" + h.fifo).c_str(), 0644), 0);
            pid_t pid = spawn(PROGRAM, h.args, dir);
            for (int i = 0; i < 1000 && temporaries(dir, h.pending).empty(); i++) usleep(5000);
            EXPECT_EQ(temporaries(dir, h.pending).size(), 1u);
            kill(pid, sig);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status;
            EXPECT_TRUE(temporaries(dir, h.pending).empty());
            EXPECT_EQ(read_file(dir + "/" + h.pending), "earlier\n");
        }
}

// A tmpfs of 64 KB mounted at <problem_dir(name<pid>)>/disk, holding the problem's files; unmounted
// when it goes out of scope.
struct small_disk {
    std::string path;
    bool mounted;
    // The folder is the process's own: a mount point is no folder to share with another build.
    explicit small_disk(const char *name) : path(problem_dir(name + std::to_string(getpid())) + "/disk") {
        std::filesystem::create_directory(path);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (mounted)
            for (const char *f : {"p.names", "p.data", "p.gram"})
                std::filesystem::copy(path + "/../" + f, path + "/" + f);
    }
    bool make_read_only() {
        return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }
    ~small_disk() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    }
};

// An output that cannot be created keeps its fixed fatal line and names the file on standard
// error, which the line does not.
TEST(FullDisk, OutputThatCannotBeCreatedIsNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    small_disk disk("read_only");
    if (!disk.mounted || !disk.make_read_only()) GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
    program_result r = run_program(PROGRAM, {"p"}, disk.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("fatal: can't open output file\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "cannot create p.hyp: Read-only file system\n");
}

// A run on a full disk: the -o file and the fold files keep the text an earlier run gave them
// (they were once emptied and written in place), and nothing temporary is left. The disk is a
// small tmpfs mounted in the test's folder, which needs root.
TEST(FullDisk, EarlierOutputsStayWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    struct full_case {
        const char *what;
        args_t args;
        const char *error;  // the start of standard error
    } cases[] = {
        {"-o file", {"-oout.txt", "p"}, "cannot write p.hyp: "},
        {"fold files", {"-c", "-k2", "p"}, "cannot write folds/fold1.data: "},
    };
    for (const full_case &c : cases) {
        SCOPED_TRACE(c.what);
        small_disk disk_mount("full_disk");
        if (!disk_mount.mounted) GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
        const std::string &disk = disk_mount.path;
        std::filesystem::create_directory(disk + "/folds");
        for (const char *f : {"out.txt", "folds/fold1.data", "folds/fold1.test"})
            put(disk + "/" + f, "earlier\n");
        // Filled to the last byte.
        int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        char block[512] = {};
        while (write(fd, block, sizeof block) > 0) {
        }
        close(fd);
        std::string before = files_in(disk) + "|" + files_in(disk + "/folds");
        program_result r = run_program(PROGRAM, c.args, disk);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(0, std::strlen(c.error)), c.error) << r.err;
        for (const char *f : {"out.txt", "folds/fold1.data", "folds/fold1.test"})
            EXPECT_EQ(read_file(disk + "/" + f), "earlier\n") << f;
        EXPECT_EQ(files_in(disk) + "|" + files_in(disk + "/folds"), before);
    }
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
    {"-j0", "argument to -j must be a positive integer"},
    {"-j-2", "argument to -j must be a positive integer"},
    {"-j", "argument to -j must be a positive integer"},
    {"-jmany", "argument to -j must be a positive integer"},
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
    program_result r = run_program(PROGRAM, {"-k0", "-H100", "-E0", "-S0", "-Dinf", "-j1", "-c", "p"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
}

// Each of these stopped the learner on a failed assertion: now it learns, or ends with the
// conflict reported and status 1.
TEST(HostileData, EndsCleanlyOrReportsTheConflict) {
    // In the first case the last line is just "blue", so the input ends before the set m is read.
    // In the second, "spotted" is a member of m in line one and stands in the class position in
    // line three.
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
        // The stem goes last because option parsing stops at the first element that is not an
        // option.
        args_t args = c.options;
        args.push_back("h");
        program_result r = run_program(PROGRAM, args, dir);
        // Both streams are printed because a failed assert writes its message to standard error.
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The null check comes first because find must not be given a null pointer.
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
