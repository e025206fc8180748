// export.h -- tolvek-export: a learned hypothesis as one JSON document.
// The program reads the names and <stem>.hyp as tolvek-apply does and writes the classes, the
// attributes with their kinds, values and importance, the rules in decision order with their
// counts and conditions, the default rule and the release, for programs that never read the
// learner's own files. The JSON's schema is schema/halvik-rules.schema.json.
#pragma once
#include <cstdio>

#include "learn/hypothesis.h"

// The command line of tolvek-export, filled by parse_export_command_line; the texts are owned.
struct export_options_t {
    char *output;  // -o file, or null for standard output
    char *stem;    // the file stem (shortened by run_export)
};

// Parses argv into *o (zeroed first): "-o file" (or "-ofile", "--output=file"), "-h" or
// "--help", then the stem. Writes the usage and ends with status 0 on -h; ends through
// fatal_error on an unknown option or a missing or surplus argument.
void parse_export_command_line(int argc, char **argv, export_options_t *o);
// Reads the names and the hypothesis and writes the JSON. Returns 0; every failure ends the
// program through fatal_error, before anything is written.
int run_export(export_options_t *o);
// Frees the texts of *o and zeroes it.
void free_export_options(export_options_t *o);

// Writes h, read against the current Names and Classes, as the JSON document to stream. Returns
// null, or the reason it cannot be written (a name that is not UTF-8, a number that is not
// finite), in a static buffer; stream then holds a partial document.
const char *write_model_json(FILE *stream, const concept_t *h);
// Writes x as the shortest "%.<p>g" text (p from 1 to 17) that strtod reads back as x. x finite.
void write_json_number(FILE *stream, double x);
