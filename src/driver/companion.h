// companion.h -- what the companion programs (tolvek-apply, tolvek-import) share as command-line
// tools: results alone on standard output, every diagnostic on standard error, and --version.
// The learner keeps its one stream; these programs are read by scripts and pipes, where a
// message inside the results would corrupt them.
#pragma once

// Sends the diagnostics (Out) to standard error. Called first in a companion program's main.
void start_companion_program();
// "<program> <version>\n" and a line naming the build, on standard output.
void print_companion_version(const char *program);
