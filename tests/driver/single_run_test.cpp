// Whole single runs of the learner: the report and output files on the bundled examples, the
// bag verdict and covered-instance files, the stem spellings, and runs that end early without
// touching the outputs of the run before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_support.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace {

using args_t = std::vector<std::string>;

const std::string Golden_dir = std::string(EXAMPLES_DIR) + "/../tests/driver/golden/";

// The ASSERT returns from this function only: a failed open marks the test as failed, but the
// caller goes on.
void write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

struct golden_run {
    const char *name;  // golden files <name>.out, <name>_hyp.out, <name>_ntx.out
    // Both the folder under EXAMPLES_DIR and the stem of the output files.
    const char *example;
    args_t args;
};
const golden_run Golden_runs[] = {
    {"orchard_run", "orchard", {"-v1", "orchard"}},
    {"molecules_run", "molecules", {"-m", "-agiven", "-v2", "molecules"}},
};

TEST(SingleRunGolden, ExamplesLearnAndReport) {
    // The variable counts as set whatever its value. The golden files are then rewritten from this
    // run and not compared; only the exit status is still checked.
    const bool regenerate = std::getenv("HALVIK_REGENERATE_GOLDEN") != nullptr;
    for (const golden_run &c : Golden_runs) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_dir(c.name);
        copy_example(c.example, dir);
        program_result r = run_program(PROGRAM, c.args, dir);
        EXPECT_EQ(r.status, 0);
        const std::string stem = dir + "/" + c.example;
        // Only the report carries times to mask; the hypothesis and the instance file must match
        // as they stand.
        const std::pair<std::string, std::string> outputs[] = {{".out", without_times(r.out)},
                                                               {"_hyp.out", read_file(stem + ".hyp")},
                                                               {"_ntx.out", read_file(stem + ".ntx")}};
        for (const auto &[suffix, got] : outputs) {
            std::string path = Golden_dir + c.name + suffix;
            if (regenerate) {
                write_text(path, got);
                continue;
            }
            EXPECT_EQ(got, read_file(path)) << path;
        }
    }
}

// Two colours tell the classes apart below size 4; one yes example is green.
const char GOLF_NAMES[] = "yes, no.\ncolour: red, green, blue.\nsize: continuous.\n";
// Counted from 0, examples 0 to 3 are yes. size <= 3 alone lets in 8 (green, 2) and 9 (blue, 3),
// and colour = red alone lets in 7, so a pure rule needs both conditions and leaves out example 3
// (green, 1).
const char GOLF_DATA[] =
    "red, 1, yes.\nred, 2, yes.\nred, 3, yes.\ngreen, 1, yes.\nblue, 4, no.\nblue, 5, no.\ngreen, 6, no.\n"
    "red, 7, no.\ngreen, 2, no.\nblue, 3, no.\n";

// Repeated lines are kept, so two texts agree only when they hold each line equally often.
std::vector<std::string> sorted_lines(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each test passes a name of its own, since fresh_dir empties a folder that is already there.
std::string golf_dir(const std::string &name) {
    std::string dir = fresh_dir(name);
    write_text(dir + "/golf.names", GOLF_NAMES);
    write_text(dir + "/golf.data", GOLF_DATA);
    return dir;
}

TEST(SingleRun, BagVerdictsAndCoveredInstances) {
    std::string dir = golf_dir("golf_files");
    program_result r = run_program(PROGRAM, {"-c", "-zcovered.txt", "golf"}, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    // The rule takes three yes examples and no wrong one. Seven of the ten are left to the
    // default: six of no, and the green yes as its one error.
    EXPECT_EQ(read_file(dir + "/golf.hyp"), "yes 3 0 IF size <= 3 colour = red .\nno 6 1 IF .\n.\n");
    // + for the examples the rule covers and classes right; the rest, left to the default, -.
    EXPECT_EQ(read_file(dir + "/golf.ntx"), "+ 0\n+ 1\n+ 2\n- 3\n- 4\n- 5\n- 6\n- 7\n- 8\n- 9\n");
    // The examples of yes that the yes rule covers, and every example of no, which has no rule,
    // in the order learning left the training set in.
    EXPECT_EQ(
        sorted_lines(read_file(dir + "/covered.txt")),
        sorted_lines("red,1,yes.\nred,2,yes.\nred,3,yes.\nblue,4,no.\nblue,5,no.\ngreen,6,no.\nred,7,no.\n"
                     "green,2,no.\nblue,3,no.\n"));
    // umask can only be read by setting it, so the second call puts the old mask back.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st = {};
    ASSERT_EQ(stat((dir + "/golf.hyp").c_str(), &st), 0);
    // With a mask of 022 this is 0644. A rename keeps the mode of the temporary file, so a
    // narrower mode given at its creation would show here.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(SingleRun, EveryStemSpellingWritesTheSameOutputs) {
    std::string dir = golf_dir("golf_stems");
    // The same text under the short suffixes, so that whichever pair a run reads, the hypothesis
    // must be the same.
    write_text(dir + "/golf.nam", GOLF_NAMES);
    write_text(dir + "/golf.dat", GOLF_DATA);
    std::string want;
    for (const char *stem : {"golf", "golf.names", "golf.data", "golf.DATA", "golf.nam", "golf.dat"}) {
        SCOPED_TRACE(stem);
        // Without this, a run that wrote nothing would pass on the hypothesis of the spelling
        // before.
        std::filesystem::remove(dir + "/golf.hyp");
        program_result r = run_program(PROGRAM, {"-c", stem}, dir);
        EXPECT_EQ(r.status, 0);
        std::string hyp = read_file(dir + "/golf.hyp");
        EXPECT_NE(hyp, "");
        // The first spelling sets the reference and so agrees with itself; the check for a
        // non-empty text is what tests it.
        if (want.empty()) want = hyp;
        EXPECT_EQ(hyp, want);
    }
    // The full listing also shows that no spelling led to outputs under another stem, such as
    // golf.names.hyp.
    EXPECT_EQ(files_in(dir), "golf.dat golf.data golf.hyp golf.nam golf.names golf.ntx");
}

TEST(SingleRun, RunThatStopsKeepsTheEarlierOutputs) {
    // A grammar that makes colour != * the first condition: improving it with -is stops the run.
    std::string dir = golf_dir("golf_stop");
    write_text(dir + "/golf.gram", "body --> colour != *, body_conds .\n");
    write_text(dir + "/golf.hyp", "earlier\n");
    write_text(dir + "/golf.ntx", "earlier\n");
    program_result r = run_program(PROGRAM, {"-c", "-is", "golf"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("fatal: can't compute symbolsets with OPNEQ or OPOUT operators !!!"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir + "/golf.hyp"), "earlier\n");
    EXPECT_EQ(read_file(dir + "/golf.ntx"), "earlier\n");
    // No temporary output may stay behind either; its name would show up in this listing.
    EXPECT_EQ(files_in(dir), "golf.data golf.gram golf.hyp golf.names golf.ntx");
}

TEST(SingleRun, CoveredInstanceFileThatCannotBeCreated) {
    std::string dir = golf_dir("golf_z");
    // No name is attached to -z here, unlike -zcovered.txt above, and golf is still taken as the
    // stem.
    program_result r = run_program(PROGRAM, {"-c", "-z", "golf"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("fatal: cannot create covered_inst_file\n"), std::string::npos) << r.out;
    // Unlike a run that stops while learning, this one leaves its new golf.hyp and golf.ntx in
    // place although it ends with status 1.
    EXPECT_EQ(files_in(dir), "golf.data golf.hyp golf.names golf.ntx");
}

TEST(SingleRun, FailedRenameIsReported) {
    std::string dir = golf_dir("golf_rename");
    // A file cannot be renamed over a folder, whatever rights the user running the tests has.
    std::filesystem::create_directory(dir + "/golf.hyp");
    program_result r = run_program(PROGRAM, {"-c", "golf"}, dir);
    EXPECT_EQ(r.status, 1);
    // Only the part before the first colon is compared, which leaves the wording of the cause
    // open.
    EXPECT_EQ(r.err.substr(0, r.err.find(':')), "cannot write golf.hyp");
    // golf.hyp is the folder made above. Neither golf.ntx nor a temporary file is left once the
    // first rename has failed.
    EXPECT_EQ(files_in(dir), "golf.data golf.hyp golf.names");
}

TEST(SingleRun, InterruptedRunKeepsTheEarlierOutputs) {
    // Enough examples for a run that lasts until it is interrupted.
    std::string dir = fresh_dir("golf_interrupt");
    write_text(dir + "/golf.names", GOLF_NAMES);
    std::string data;
    const char *colours[] = {"red", "green", "blue"};
    // 7919 is no multiple of 5, so size is a multiple of 5 exactly when i is: i = 5 gives 39595 %
    // 1000 = 595, yes; i = 1 gives 919, no. The classes thus alternate all along size, and no
    // single threshold parts them. The largest product, about 475 million, fits an int.
    for (int i = 0; i < 60000; i++)
        data += std::string(colours[i % 3]) + ", " + std::to_string((i * 7919) % 1000) +
                (i % 5 ? ", no.\n" : ", yes.\n");
    write_text(dir + "/golf.data", data);
    write_text(dir + "/golf.hyp", "earlier\n");
    // The test needs the process id to signal the program while it is still running.
    pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves the stdio buffers and exit handlers copied from the test process alone;
        // exit would run them a second time. 126 and 127 differ from the status expected below, so
        // a failed start cannot pass for an interrupted run.
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(PROGRAM, PROGRAM, "golf", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Wait for the temporary outputs, then interrupt.
    bool started = false;
    // Polls every 10 ms, for about 20 seconds at most. A signal sent before the temporary files
    // exist would not test their removal.
    for (int k = 0; k < 2000 && !started; k++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The dot at the end matches a temporary name only, not the finished golf.ntx.
        started = files_in(dir).find("golf.ntx.") != std::string::npos;
    }
    EXPECT_TRUE(started);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The program has to catch the signal and exit by itself; death by the signal's default action
    // would make WIFEXITED false.
    ASSERT_TRUE(WIFEXITED(status));
    // SIGTERM is 15, so the status is 143.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(read_file(dir + "/golf.hyp"), "earlier\n");
    // The temporary files are gone and no golf.ntx was put in place.
    EXPECT_EQ(files_in(dir), "golf.data golf.hyp golf.names");
}

}  // namespace

namespace {

TEST(RunChoice, CrossValidationWinsOverBoostingAndNeitherWritesOutputs) {
    std::string dir = golf_dir("golf_choice");
    program_result r = run_program(PROGRAM, {"-c", "-k2", "-B2", "golf"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("============================ statistical summary"), std::string::npos) << r.out;
    // Boosting announces each of its hypotheses with these words, so their absence shows that -B2
    // had no effect beside -k2.
    EXPECT_EQ(r.out.find("weak hyp"), std::string::npos);
    EXPECT_EQ(files_in(dir), "folds golf.data golf.names");
    EXPECT_EQ(files_in(dir + "/folds"), "fold1.data fold1.test fold2.data fold2.test");
    // Without -k the boosting messages do appear, which shows that the search above looks for the
    // right words.
    r = run_program(PROGRAM, {"-c", "-B1", "golf"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("// weak hyp 1: train err = "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Boost 1: train errors = "), std::string::npos);
}

}  // namespace
