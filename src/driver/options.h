// options.h -- the command line: option parser, echo lines, usage, checks and the file stem.
#pragma once

// Options that steer the run rather than learning; filled by parse_command_line.
struct run_options_t {
    int cross_validate;           // -k or -l given
    int folds;                    // -k n; 0 = leave-one-out (-l); 5 by default
    int boost;                    // -B n; <= 0 no boosting
    const char *grammar_stem;     // -g text (owned copy), else the file stem
    int print_grammar;            // -G
    int print_names;              // -N
    int random_seed;              // -R
    int data_from_stdin;          // -s
    const char *forbidden_file;   // -X text, or null
    const char *covered_file;     // -z text, or null
    char *file_stem;              // the element after the options (owned copy, shortened later)
};

// Parses argv into the settings and *run (echoing each option), runs the checks, writes the
// parameter block and takes the file stem. Ends the program on -h and on the fatal conditions.
void parse_command_line(int argc, char **argv, run_options_t *run);
