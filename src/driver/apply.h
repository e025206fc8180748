// apply.h -- tolvek-apply: the hypothesis file a run of the learner wrote, used on new data.
// The program reads the names and <stem>.hyp as the learner would, classifies every example
// (or bag) of a data file with the learner's own coverage test, and writes one line for each;
// when the data carry classes it ends with the learner's test error line and a confusion
// matrix.
#pragma once

// The command line of tolvek-apply, filled by parse_apply_command_line; the texts are owned.
struct apply_options_t {
    int mip;          // -m: multiple-instance data, one line per bag
    int csv;          // -c: CSV lines with a header row; the summary goes to standard error
    char *output;     // -o file, or null for standard output
    char *stem;       // the file stem (shortened by run_apply)
    char *data_file;  // the data file; null for the stem's test file, "-" for standard input
    int importance;   // --importance: the attribute importance table instead of classifying
};

// Parses argv into *o (zeroed first) with the usual conventions (bundled letters, --name=value,
// "--"). Writes the usage or the version on standard output and ends with status 0 on --help
// or --version; ends through fatal_error on an unknown option or a missing or surplus argument.
void parse_apply_command_line(int argc, char **argv, apply_options_t *o);
// Reads the names, the hypothesis and the data, writes the lines (to standard output or the -o
// file) and the summary. Returns 0, or 1 when the input had errors that the run went past
// (said on Out, the diagnostics stream); every other failure ends through fatal_error.
int run_apply(apply_options_t *o);
// Frees the texts of *o and zeroes it.
void free_apply_options(apply_options_t *o);
