// table_csv.h -- reading a CSV table (RFC 4180) into a table of cell texts.
// Fields are separated by ","; a field in double quotes may hold commas, line breaks and
// doubled quotes; records end with LF, CRLF or CR. Blanks around a field that is not quoted
// are not part of it, and empty lines are skipped. Missing cells are the empty field, "?",
// "NA" and "NaN" (a quoted "?" or "NA" is a text, a quoted "" is missing).
#pragma once

#include "data/table.h"

// Reads the CSV file at path. With header, the first record names the columns; without, the
// columns are called a1, a2, ... . Every column is left COLUMN_UNDECIDED. Malformed records
// (a field count other than the first record's, text after a closing quote) are reported as
// positioned errors and left out; a quoted field still open at the end of the file, a NUL
// byte, an empty file or a header without rows are reported and end the reading. Null when
// the file cannot be opened; otherwise the caller frees the table (free_table), and treats it
// as unusable when Error_count has grown.
[[nodiscard]] table_t *read_csv_table(const char *path, int header);
