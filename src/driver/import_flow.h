// import_flow.h -- what tolvek-import does between its command line and its exit: read the
// table, decide its types and its class, choose the texts, split, and write the files.
// Nothing is written unless the whole table has been read without an error, and the files
// appear together once all are complete, so a run either leaves a complete set of files or
// the earlier ones untouched.
#pragma once
#include <cstdint>

struct import_options_t {
    const char *class_name;  // --class, or null for the last column
    int header;              // 0 with --no-header
    int skip;                // --skip: CSV lines before the header
    char delimiter;          // --delimiter (',', ';' or '\t'), or 0 to detect it
    const char *ignore;      // --ignore: columns to leave out, by name or number, separated by ","
    double fraction;         // --test-fraction; 0 when there is no test file to write
    uint32_t seed;           // --seed; 1, the generator's own start, by default
    int seed_given;
    const char *table;  // the table file, "-" for standard input (into argv)
    const char *stem;   // the stem of the files written (into argv)
};

// The usage text, to standard output.
void print_import_usage();
// Parses argv into *o with the usual conventions (--name=value, "--", options anywhere). Ends
// the program on --help and --version (status 0) and on a bad argument (the fatal path, status 1).
void parse_import_options(int argc, char **argv, import_options_t *o);
// Reads the table, writes <stem>.names, <stem>.data and with a fraction <stem>.test, and says
// what it wrote on standard output. Bad input ends the program through the fatal path (status 1).
void run_import(const import_options_t *o);
