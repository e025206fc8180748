/*
 * Runs a child program by fork and execv, with its output sent to files that the parent reads once
 * waitpid returns. With files instead of pipes, a child that writes a lot cannot block on a full
 * pipe while the parent waits. Both public runners take a fresh base name and share
 * run_with_input, differing only in where standard input comes from.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "support/fixture.h"

// Runs path with standard input from in_fd, or from the file in_path when in_fd is negative;
// the outputs go to files beside in_path.
static program_result run_with_input(const std::string &path, const std::vector<std::string> &args,
                                     const std::string &dir, const std::string &in_path, int in_fd) {
    std::string out_path = in_path + ".out", err_path = in_path + ".err";
    pid_t pid = fork();
    if (pid == 0) {
        int in = in_fd >= 0 ? in_fd : open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
        // would run and flush a second time.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Comes after the opens, so relative file names still resolve against the parent's
        // directory; a relative program path resolves against dir.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails; the caller sees status 127.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    program_result r;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    // Exit code 3 gives 3; death by signal 9 gives 128 + 9 = 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

// A file name of its own for every run in this process.
static std::string next_input_name() {
    static int serial = 0;
    return "run_in_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
}

program_result run_program(const std::string &path, const std::vector<std::string> &args,
                           const std::string &dir, const std::string &stdin_text) {
    std::string in_path = write_fixture(next_input_name(), stdin_text);
    program_result r = run_with_input(path, args, dir, in_path, -1);
    std::remove(in_path.c_str());
    return r;
}

program_result run_program_fd(const std::string &path, const std::vector<std::string> &args,
                              const std::string &dir, int stdin_fd) {
    // No input file is created here; the name only serves as the base for the .out and .err files.
    return run_with_input(path, args, dir, ::testing::TempDir() + next_input_name(), stdin_fd);
}

std::string without_stream_id(const std::string &text) {
    static const std::regex id("!!!! redirecting stdout to [^\n]* !!!!\n");
    return std::regex_replace(text, id, "!!!! redirecting stdout to ID !!!!\n");
}
