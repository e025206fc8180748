// table.h -- a table read from a CSV or ARFF file, before it becomes a names and a data file.
// The readers keep every cell as the text the file gave, so that a number is written out in
// the digits its author chose and a nominal value keeps its exact spelling; what the texts
// mean (a column's type, the symbols they become) is settled by the writer.
#pragma once
#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "core/vector.h"

// A column's type: the attribute type codes of names.h for the two kinds a table can hold.
enum { COLUMN_UNDECIDED = 0, COLUMN_NOMINAL = 1, COLUMN_NUMERIC = 2 };

struct table_column_t {
    char *name;       // owned; as the file gave it ("" when it gave none)
    int type;         // COLUMN_*; the CSV reader leaves COLUMN_UNDECIDED for table_decide_types
    vec_t *declared;  // char* (owned) of the values a nominal column declares, in order; or null
    int line;         // line of the header or declaration, for messages
};
static_assert(std::is_trivially_copyable_v<table_column_t>);

struct table_t {
    vec_t *columns;    // table_column_t, in file order
    vec_t *cells;      // char* (owned), row after row; null for a missing value
    vec_t *row_lines;  // int: the line on which each row starts
};
static_assert(std::is_trivially_copyable_v<table_t>);

// Longest number text number_text writes, terminator included.
constexpr size_t NUMBER_TEXT_MAX = 512;

// Opens the table file at path for reading (null when it cannot be, or is a directory) and
// points positioned errors at its first line: Scan_name is path, which must outlive the reading.
FILE *open_table_file(const char *path);
// An empty table (free with free_table).
[[nodiscard]] table_t *new_table();
// Frees the table, its columns and every cell text. Null is ignored.
void free_table(table_t *t);
// Appends a column with a copy of name; returns its number. Only before the first row.
int table_add_column(table_t *t, const char *name, int type, int line);
// Ends the row being built, which started on line `line`; it must hold one cell per column.
void table_end_row(table_t *t, int line);
// Leaves out column col: its cells, its name and its declared values.
void table_drop_column(table_t *t, int col);
// Leaves out every row whose cell in column col is missing; returns how many went.
int table_drop_rows_missing(table_t *t, int col);

int table_columns(const table_t *t);
int table_rows(const table_t *t);
table_column_t *table_column(const table_t *t, int col);
// Text of the cell, or null when missing.
const char *table_cell(const table_t *t, int row, int col);
// Line on which row starts.
int table_row_line(const table_t *t, int row);
// Number of the column called name, or -1.
int table_find_column(const table_t *t, const char *name);

// 1 when text reads as a finite number: an optional sign, digits with an optional fraction
// (or a fraction alone, as in .5), an optional exponent. The text is then written to out in
// the form the learner's scanner reads as the same numeral: "+" dropped, a leading "." given
// its 0, a "." with no digit after it dropped (1. -> 1, -.5 -> -0.5, +2.e3 -> 2e3). 0 otherwise.
// out (out_size >= NUMBER_TEXT_MAX) may be null; a longer numeral does not count as a number.
int number_text(const char *text, char *out, size_t out_size);
// Decides every COLUMN_UNDECIDED column: numeric when each of its known cells is a number
// (an empty column too), nominal otherwise.
void table_decide_types(table_t *t);
