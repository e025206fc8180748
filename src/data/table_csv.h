// table_csv.h -- reading a CSV table (RFC 4180) into a table of cell texts.
// Fields are separated by ",", ";" or a tab; a field in double quotes may hold delimiters, line
// breaks and doubled quotes; records end with LF, CRLF or CR. Blanks around a field that is not
// quoted are not part of it, and empty lines are skipped. Missing cells are the empty field,
// "?", and "NA", "NaN" and "-NaN" in any case, as pandas writes and reads them (a quoted "?" or
// "NA" is a text, a quoted "" is missing).
#pragma once

#include "data/table.h"

struct csv_format_t {
    int header;      // 1: the first record read names the columns; 0: columns a1, a2, ...
    int skip;        // lines passed over whole before the first record (a line of counts, say)
    char delimiter;  // ',', ';' or '\t'; 0: the one of the three the first record holds most of
};

// Reads the CSV file at path ("-": standard input) as format says. Every column is left COLUMN_UNDECIDED. Malformed records
// (a field count other than the first record's, text after a closing quote) are reported as
// positioned errors and left out; a quoted field still open at the end of the file, a NUL
// byte, an empty file or a header without rows are reported and end the reading. Null when
// the file cannot be opened; otherwise the caller frees the table (free_table), and treats it
// as unusable when Error_count has grown.
[[nodiscard]] table_t *read_csv_table(const char *path, const csv_format_t *format);
