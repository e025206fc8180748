// companion.h -- what the companion programs (tolvek-apply, tolvek-export, tolvek-import) share as command-line
// tools: results alone on standard output, every diagnostic on standard error, and --version.
// The learner keeps its one stream; these programs are read by scripts and pipes, where a
// message inside the results would corrupt them.
#pragma once

// Sends the diagnostics (Out) to standard error. Called first in a companion program's main.
void start_companion_program();
// The exit status of a companion program whose run ended with status: 1 instead when standard
// output could not be written whole (a full disk or a closed pipe loses results: no success).
int end_companion_program(int status);
// "<program> <version>\n" and a line naming the build, on standard output.
void print_companion_version(const char *program);
// The release, the project's version ("2.4").
const char *companion_release();
// A bad command line of program: "fatal: <what><arg> (<program> --help shows the usage)" on
// the diagnostics stream, and status 1.
[[noreturn]] void companion_usage_error(const char *program, const char *what, const char *arg);
// companion_usage_error for the unknown option getopt_long has just met: its letter (optopt),
// or the word argv[optind - 1] for an unknown long option.
[[noreturn]] void companion_unknown_option(const char *program, char **argv);
