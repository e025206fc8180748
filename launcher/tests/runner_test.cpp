// runner_test.cpp -- finding the learner, the private output folder and whole runs against a
// fake learner that writes its arguments into its -o file.
#include "runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

// Puts PATH, TMPDIR, the current folder and Learner_folder back after each test.
class RunnerTest : public ::testing::Test {
  protected:
    std::string saved_path, saved_cwd;
    launcher_state_t s;
    void SetUp() override {
        const char *p = std::getenv("PATH");
        saved_path = p != nullptr ? p : "";
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
        Learner_folder = FAKE_LEARNER_FOLDER;
        init_launcher_state(&s);
        set_state_text(&s.file_stem, "my dir/x.names");
    }
    void TearDown() override {
        free_launcher_state(&s);
        setenv("PATH", saved_path.c_str(), 1);
        unsetenv("TMPDIR");
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        Learner_folder = nullptr;
    }
    // One run that reads the learner's output.
    void expect_done() {
        launch_outcome_t o = launch_run(&s);
        EXPECT_EQ(o.status, RUN_DONE);
        EXPECT_EQ(o.path, nullptr);
        free_launch_outcome(&o);
    }
};

// An empty folder of its own under the test temp folder.
static std::string empty_folder(const char *name) {
    std::string path = ::testing::TempDir() + name;
    mkdir(path.c_str(), 0700);
    return path;
}

// A file at path with the given mode.
static void make_file(const std::string &path, mode_t mode) {
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\n", f);
    std::fclose(f);
    chmod(path.c_str(), mode);
}

// The -o path as the transcript's display line shows it.
static std::string output_path_of(const std::string &transcript) {
    size_t at = transcript.find(" -o");
    size_t end = transcript.find(' ', at + 1);
    return transcript.substr(at + 3, end - at - 3);
}

TEST_F(RunnerTest, LookupTriesLearnerFolderThenAbsolutePathEntries) {
    char *found = find_learner();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), std::string(FAKE_LEARNER_FOLDER) + "/Halvik");
    std::free(found);

    // Not in the learner folder: the PATH entries in order, never the current folder, which
    // an empty, "." or relative entry would name.
    std::string none = empty_folder("runner_none");
    std::string here = empty_folder("runner_here");
    make_file(here + "/Halvik", 0755);
    Learner_folder = none.c_str();
    ASSERT_EQ(chdir(here.c_str()), 0);
    setenv("PATH", (":.:./:" + none + ":relative").c_str(), 1);
    EXPECT_EQ(find_learner(), nullptr);

    setenv("PATH", ("::" + none + ":" + FAKE_LEARNER_FOLDER + ":" + here).c_str(), 1);
    found = find_learner();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), std::string(FAKE_LEARNER_FOLDER) + "/Halvik");
    std::free(found);

    unsetenv("PATH");
    EXPECT_EQ(find_learner(), nullptr);
}

TEST_F(RunnerTest, LookupSkipsWhatCannotRun) {
    std::string plain = empty_folder("runner_plain");
    make_file(plain + "/Halvik", 0644);
    std::string nested = empty_folder("runner_nested");
    mkdir((nested + "/Halvik").c_str(), 0755);
    Learner_folder = plain.c_str();
    setenv("PATH", nested.c_str(), 1);
    EXPECT_EQ(find_learner(), nullptr);
}

TEST_F(RunnerTest, OutputFolderIsPrivateAndRemoved) {
    std::string tmp = empty_folder("runner_tmp");
    setenv("TMPDIR", tmp.c_str(), 1);
    char *path = make_output_folder();
    ASSERT_NE(path, nullptr);
    std::string file = path;
    std::string folder = file.substr(0, file.rfind('/'));
    EXPECT_EQ(folder.substr(0, tmp.size() + 10), tmp + "/brenmoor-");
    EXPECT_EQ(file.substr(file.rfind('/')), "/halvik.out");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    FILE *f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    remove_output_folder(path);
    EXPECT_NE(stat(folder.c_str(), &st), 0);
    std::free(path);

    setenv("TMPDIR", "/nonexistent/launcher/tmp", 1);
    EXPECT_EQ(make_output_folder(), nullptr);
}

TEST_F(RunnerTest, RunAppendsHeaderAndLearnerOutputThenRemovesIt) {
    set_state_text(&s.extra_parameters, "-v2 \"-gmy gram\"");
    expect_done();
    std::string t = text_chars(&s.output_text);
    std::string out = output_path_of(t);
    std::string want =
        "---------------------- calling Halvik -------------------\n"
        "Halvik -o" +
        out +
        " -m -R -a+freq -ins  -v2 \"-gmy gram\" \"my dir/x.names\" \n"
        "---------------------------------------------------------\n"
        "arg 0: <Halvik> \n"
        "arg 1: <-o" +
        out +
        "> \n"
        "arg 2: <-m> \n"
        "arg 3: <-R> \n"
        "arg 4: <-a+freq> \n"
        "arg 5: <-ins> \n"
        "arg 6: <-v2> \n"
        "arg 7: <-gmy gram> \n"
        "arg 8: <my dir/x.names> \n";
    EXPECT_EQ(t, want);
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0);
    EXPECT_NE(stat(out.substr(0, out.rfind('/')).c_str(), &st), 0);

    // A second run lands after the first, in a folder of its own.
    s.boost_choice = 8;
    expect_done();
    std::string t2 = text_chars(&s.output_text);
    ASSERT_EQ(t2.substr(0, t.size()), t);
    std::string second = t2.substr(t.size());
    EXPECT_EQ(second.find("---------------------- calling Halvik"), 0u);
    EXPECT_NE(second.find("<-B30>"), std::string::npos);
    EXPECT_NE(output_path_of(second), out);
}

// Paths are bytes from end to end: a names file and a temporary folder whose names are not
// valid UTF-8 reach the learner as they are, and the output is found where the learner wrote.
TEST_F(RunnerTest, PathsThatAreNotUtf8KeepTheirBytes) {
    std::string tmp = empty_folder("runner_caf\xe9");
    setenv("TMPDIR", tmp.c_str(), 1);
    set_state_text(&s.file_stem, "/data/caf\xe9 \xff.names");
    expect_done();
    std::string t = text_chars(&s.output_text);
    std::string out = output_path_of(t);
    EXPECT_EQ(out.substr(0, tmp.size() + 10), tmp + "/brenmoor-");
    EXPECT_NE(t.find("arg 1: <-o" + out + "> \n"), std::string::npos);
    EXPECT_NE(t.find("arg 6: </data/caf\xe9 \xff.names> \n"), std::string::npos);
}

TEST_F(RunnerTest, MissingOutputReturnsItsPathAndKeepsTheHeader) {
    set_state_text(&s.extra_parameters, "-Zskip");
    launch_outcome_t o = launch_run(&s);
    EXPECT_EQ(o.status, RUN_NO_OUTPUT);
    ASSERT_NE(o.path, nullptr);
    std::string t = text_chars(&s.output_text);
    EXPECT_EQ(output_path_of(t), o.path);
    EXPECT_EQ(t.find("arg 0"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 59), "\n---------------------------------------------------------\n");
    struct stat st;
    std::string folder = std::string(o.path).substr(0, std::string(o.path).rfind('/'));
    EXPECT_NE(stat(folder.c_str(), &st), 0);
    free_launch_outcome(&o);
}

// A learner that is missing or cannot be started is told as such, with the folder searched or
// the program and the reason, not as a missing output file; the run's folder is still removed
// and the transcript keeps the run's header.
TEST_F(RunnerTest, LearnerThatCannotRunIsToldWithItsReason) {
    std::string tmp = empty_folder("runner_cannot_run_tmp");
    std::string none = empty_folder("runner_nolearner");
    std::string broken = empty_folder("runner_broken");
    FILE *f = std::fopen((broken + "/Halvik").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("neither a program nor a script\n", f);  // executable, but nothing can run it
    std::fclose(f);
    chmod((broken + "/Halvik").c_str(), 0755);
    setenv("PATH", none.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);  // after the folders: TempDir() follows it

    struct cannot_run_case {
        const char *folder;  // Learner_folder
        int status;
        std::string path;
        int error;
    };
    const cannot_run_case cases[] = {
        {none.c_str(), RUN_NOT_FOUND, none, 0},
        {broken.c_str(), RUN_NOT_STARTED, broken + "/Halvik", ENOEXEC},
    };
    for (const cannot_run_case &c : cases) {
        SCOPED_TRACE(c.folder);
        Learner_folder = c.folder;
        text_clear(&s.output_text);
        launch_outcome_t o = launch_run(&s);
        EXPECT_EQ(o.status, c.status);
        ASSERT_NE(o.path, nullptr);
        EXPECT_EQ(std::string(o.path), c.path);
        EXPECT_EQ(o.error, c.error);
        free_launch_outcome(&o);
        std::string t = text_chars(&s.output_text);
        EXPECT_EQ(t.find("---------------------- calling Halvik"), 0u);
        EXPECT_EQ(t.substr(t.size() - 59), "\n---------------------------------------------------------\n");
        EXPECT_EQ(rmdir(tmp.c_str()), 0) << "the run's folder was left";
        mkdir(tmp.c_str(), 0700);
    }
}

TEST_F(RunnerTest, FolderThatCannotBeMadeIsNamedInTheMessage) {
    setenv("TMPDIR", "/nonexistent/launcher/tmp", 1);
    launch_outcome_t o = launch_run(&s);
    EXPECT_EQ(o.status, RUN_NO_OUTPUT);
    ASSERT_NE(o.path, nullptr);
    EXPECT_STREQ(o.path, "/nonexistent/launcher/tmp/brenmoor-XXXXXX/halvik.out");
    EXPECT_NE(std::string(text_chars(&s.output_text)).find("-o/nonexistent/launcher/tmp/"),
              std::string::npos);
    free_launch_outcome(&o);
}
