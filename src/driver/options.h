// options.h -- the command line: option parser, echo lines, usage, checks and the file stem.
// Everything here runs at the very start, before any file is read. Learning settings go to a
// settings_t (core/settings.h); the options that steer the run itself go to run_options_t.
#pragma once

#include "core/settings.h"

// Longest -X or -z file name accepted; a longer one is refused, never cut.
constexpr int FILE_NAME_MAX = 1023;

// Options that steer the run rather than learning; filled by parse_command_line, read by the
// main flow, freed with free_run_options.
struct run_options_t {
    int cross_validate;    // -k or -l given
    int folds;             // -k n; 0 = leave-one-out (-l); 5 by default
    int boost;             // -B n; <= 0 no boosting
    char *grammar_stem;    // owned copy of the -g text; without -g the file_stem pointer
    int print_grammar;     // -G
    int print_names;       // -N
    int random_seed;       // -R
    int data_from_stdin;   // -s
    char *forbidden_file;  // owned copy of the last -X text, or null without -X
    char *covered_file;    // owned copy of the last -z text, or null without -z
    char *file_stem;       // the element after the options (owned copy, shortened later)
};

// Where the option parser is in argv.
struct option_cursor_t {
    int index;        // next argv element get_option looks at; 0 before the first call
    const char *arg;  // text after the letter of the option just returned (into argv)
};

// Next option letter (as an unsigned char value) from argv[cursor->index], or -1 when the
// element is missing or does not begin with "-"; sets cursor->arg, and advances cursor->index
// past an option.
int get_option(option_cursor_t *cursor, int argc, char **argv);
// "Program: tolvek --- <version>" to Out, then the usage table the first time in the process
// only.
void print_usage();

// Writes the argument banner to stdout, parses argv into *settings (defaults first) and *run
// (echoing each option), runs the checks, writes the parameter block at trace level 1 and takes
// the file stem. Ends the program on -h (status 0) and on the fatal conditions (status 1).
void parse_command_line(int argc, char **argv, settings_t *settings, run_options_t *run);
// Frees the texts *run owns and zeroes it.
void free_run_options(run_options_t *run);
