// The progress display of the whole learner: drawn on standard error when that is a terminal
// (a pseudo-terminal here) and wiped at the end, with the results on standard output exactly
// as in a run whose standard error is a file, which gets nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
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
        EXPECT_NE(t.tty.find(args.size() > 1 ? "\rfold 1 of 3: class " : "\rclass "), std::string::npos)
            << t.tty;
        EXPECT_EQ(t.tty.find('\n'), std::string::npos) << t.tty;
        // It ends wiped: the last line drawn, then as many blanks between two "\r".
        ASSERT_GE(t.tty.size(), 2u);
        EXPECT_EQ(t.tty.back(), '\r');
        size_t wipe = t.tty.rfind('\r', t.tty.size() - 2);
        ASSERT_NE(wipe, std::string::npos);
        std::string blanks = t.tty.substr(wipe + 1, t.tty.size() - wipe - 2);
        EXPECT_EQ(blanks.find_first_not_of(' '), std::string::npos) << "not wiped at the end";
        size_t drawn = t.tty.rfind('\r', wipe - 1);
        ASSERT_NE(drawn, std::string::npos);
        std::string last = t.tty.substr(drawn + 1, wipe - drawn - 1);
        last.erase(last.find_last_not_of(' ') + 1);
        EXPECT_GE(blanks.size(), last.size()) << "not wiped at the end";
    }
}

// The drawn lines, in order: the texts between the "\r" the display starts each with, without
// the blanks that wipe or pad.
std::vector<std::string> drawn_lines(const std::string &tty) {
    std::vector<std::string> lines;
    for (size_t at = tty.find('\r'); at != std::string::npos;) {
        size_t end = tty.find('\r', at + 1);
        std::string line = tty.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) lines.push_back(line);
        at = end;
    }
    return lines;
}

// Under -k the line names the fold (or, with the folds in worker processes, how many are done
// and running), and the estimates of -amdl say which class of how many; each count stays within
// its total and never goes back within its fold, class and pass.
TEST(ProgressDisplay, FoldsPassesAndCountsThatOnlyGrow) {
    std::string dir = fresh_dir("progress_folds");
    copy_example("orchard", dir);
    struct fold_case {
        std::vector<std::string> args;
        std::vector<std::string> shown;  // lines the terminal must have shown
    };
    const fold_case cases[] = {
        {{"-k3", "orchard"},
         {"fold 1 of 3: class ", "fold 3 of 3: class ",
          "fold 3 of 3: class plum (1 of 2), pass 2 of 2: rule "}},
        {{"-c", "-k3", "orchard"}, {"folds: 0 of 3 done, 3 running", "folds: 3 of 3 done, 0 running"}},
        // The description-length order first estimates every class, the default's too; in a run
        // this short the classes after the first come within the rate limit.
        {{"-amdl", "orchard"}, {"class apple (1 of 3): "}},
    };
    for (const fold_case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        tty_run t = run_on_terminal(c.args, dir);
        ASSERT_EQ(t.status, 0);
        std::vector<std::string> lines = drawn_lines(t.tty);
        for (const std::string &want : c.shown) {
            bool seen = false;
            for (const std::string &line : lines) seen |= line.rfind(want, 0) == 0;
            EXPECT_TRUE(seen) << want << " in\n" << t.tty;
        }
        std::string last_key;
        int last_count = -1;
        for (const std::string &line : lines) {
            std::smatch m;
            if (std::regex_match(line, m,
                                 std::regex("(.*class [a-z]+(?: \\([0-9]+ of [0-9]+\\))?: )([0-9]+) rules?, "
                                            "([0-9]+) examples covered"))) {
                int covered = std::stoi(m[3]);
                if (m[1] == last_key) EXPECT_GE(covered, last_count) << line;
                last_key = m[1];
                last_count = covered;
            } else if (std::regex_match(
                           line, m, std::regex(".*pass ([0-9]+) of ([0-9]+): rule ([0-9]+) of ([0-9]+)"))) {
                EXPECT_LE(std::stoi(m[1]), std::stoi(m[2])) << line;
                EXPECT_LE(std::stoi(m[3]), std::stoi(m[4])) << line;
            } else if (std::regex_match(line, m, std::regex("folds: ([0-9]+) of 3 done, ([0-9]+) running"))) {
                EXPECT_LE(std::stoi(m[1]) + std::stoi(m[2]), 3) << line;
            } else {
                ADD_FAILURE() << "unexpected line " << line;
            }
        }
    }
}

}  // namespace
