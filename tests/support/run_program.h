// run_program.h -- runs a program (the real learner) and collects what it wrote and its status.
#pragma once
#include <string>
#include <vector>

struct program_result {
    std::string out;  // standard output
    std::string err;  // standard error
    int status;       // exit status, or 128 + signal number when killed by a signal
};

// Runs path with args (argv[0] is path) in directory dir ("" = current), standard input from
// the text stdin_text. Never goes through a shell.
program_result run_program(const std::string &path, const std::vector<std::string> &args,
                           const std::string &dir = "", const std::string &stdin_text = "");
// The same with standard input read from the open descriptor stdin_fd (a directory, a socket).
program_result run_program_fd(const std::string &path, const std::vector<std::string> &args,
                              const std::string &dir, int stdin_fd);

// text with the opaque stream identifier of "!!!! redirecting stdout to %p !!!!" lines replaced
// by ID, so that a run's output compares exactly.
std::string without_stream_id(const std::string &text);
