// The progress display of the whole learner: drawn on standard error when that is a terminal
// (a pseudo-terminal here) and wiped at the end, with the results on standard output exactly
// as in a run whose standard error is a file, which gets nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/run_support.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace {

struct tty_run {
    std::string out;  // standard output, a file
    std::string tty;  // what reached the terminal on standard error
    int status;
};

// Runs the learner in dir with standard error (and input) on a pseudo-terminal.
tty_run run_on_terminal(const std::vector<std::string> &args, const std::string &dir) {
    std::string out_path = dir + "/stdout.txt";
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(out, 1);
        std::vector<char *> argv{const_cast<char *>(PROGRAM)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(PROGRAM, argv.data());
        _exit(127);
    }
    tty_run r;
    char block[4096];
    // The terminal's end shows as EIO once the learner (its only writer) has gone.
    for (ssize_t n; (n = read(master, block, sizeof block)) > 0;) r.tty.append(block, static_cast<size_t>(n));
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = read_file(out_path);
    return r;
}

TEST(ProgressDisplay, OnTheTerminalOnlyAndWipedAtTheEnd) {
    std::string dir = fresh_dir("progress_tty");
    copy_example("orchard", dir);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"orchard"}, std::vector<std::string>{"-k3", "orchard"}}) {
        SCOPED_TRACE(args[0]);
        tty_run t = run_on_terminal(args, dir);
        program_result plain = run_program(PROGRAM, args, dir);
        ASSERT_EQ(t.status, 0);
        EXPECT_EQ(without_times(t.out), without_times(plain.out));
        EXPECT_EQ(plain.err, "");
        // The terminal turns "\n" into "\r\n"; the display itself never ends a line.
        EXPECT_NE(t.tty.find("\rclass "), std::string::npos) << t.tty;
        EXPECT_EQ(t.tty.find('\n'), std::string::npos) << t.tty;
        size_t last = t.tty.rfind("\rclass ");
        size_t wipe = t.tty.find("\r ", last + 1);
        ASSERT_NE(wipe, std::string::npos);
        EXPECT_EQ(t.tty.find_first_not_of(' ', wipe + 1), t.tty.size() - 1) << "not wiped at the end";
        EXPECT_EQ(t.tty.back(), '\r');
    }
}

}  // namespace
