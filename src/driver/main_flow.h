// main_flow.h -- everything between the command line and the end of the program: the file names
// derived from the stem, loading of the forbidden bags, names, training data, test data and
// grammar, the two print-and-stop options, the run proper and the cleanup.
#pragma once
#include "driver/options.h"

// Cuts one known data-file suffix off stem in place, so that a stem given as golf.names,
// golf.data or golf.nam names the same problem as golf. The tests run in this order, each on
// what the previous ones left, and a cut never leaves the stem empty:
//   golf.names, golf.NAMES -> golf      golf.data, golf.DATA -> golf
//   golf.nam, golf.NAM     -> golf (1)  golf.dat, golf.DAT   -> golf (1)
//   .names -> .names (too short)        golf.data.names -> golf
// Returns 1 (short-suffix mode: .nam, .dat, .tes) when a 4-character suffix was cut, else 0.
int shorten_stem(char *stem);

// Runs the whole program after parse_command_line on *run (whose file stem it shortens) and
// returns the exit status of a normal end, 0; every other end goes through fatal_error.
// Loading commentary, -G and -N output and the run's results go to Out. Frees the datasets,
// the forbidden-bag list and the symbol-set collector; *run stays the caller's.
int run_main_flow(const settings_t *settings, run_options_t *run);
