// table.cpp -- the table of cell texts shared by the CSV and ARFF readers and the writer.
// Cells are kept row after row in one vector, so a row is found by one multiplication and a
// million-row table costs one pointer per cell besides the texts.
#include "data/table.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/scanner.h"

// Holds a table as three vectors: column records, cell texts, and the starting line of each row,
// whose length is the row count. Columns are added first; a caller then pushes one cell per column
// onto the cells and calls table_end_row, which makes them count as a row. The two dropping
// functions compact the cells in place and keep cells, columns and row lines in step. For columns
// left undecided, table_decide_types runs number_text over the cells. Opening a file also sets the
// process-wide Scan_name and Scan_line.
FILE *open_table_file(const char *path) {
    FILE *file = open_input_file(path);
    Scan_name = path;
    Scan_line = 1;
    return file;
}

table_t *new_table() {
    table_t *t = static_cast<table_t *>(checked_calloc(1, sizeof(table_t)));
    t->columns = new_vec(sizeof(table_column_t), 8);
    t->cells = new_vec(sizeof(char *), 64);
    t->row_lines = new_vec(sizeof(int), 16);
    return t;
}

// Serves both the cells and a column's declared values; the latter are null for a column that
// declares none.
static void free_texts(vec_t *texts) {
    if (texts == nullptr) return;
    for (int i = 0; i < vmax(texts); i++) safe_free(*vref(char *, texts, i));
    free_vec(texts);
}

void free_table(table_t *t) {
    if (t == nullptr) return;
    for (int c = 0; c < vmax(t->columns); c++) {
        table_column_t *col = vref(table_column_t, t->columns, c);
        safe_free(col->name);
        free_texts(col->declared);
    }
    free_vec(t->columns);
    free_texts(t->cells);
    free_vec(t->row_lines);
    safe_free(t);
}

// A cell is found at row * columns + col, so a column added after the first cell would shift every
// position already filled.
int table_add_column(table_t *t, const char *name, int type, int line) {
    assert(vmax(t->cells) == 0 && "columns are added before the first row");
    table_column_t col = {.name = copy_text(name), .type = type, .declared = nullptr, .line = line};
    vpush(t->columns, &col);
    return vmax(t->columns) - 1;
}

void table_end_row(table_t *t, int line) {
    // The new row is not in row_lines yet, hence the + 1: with 2 rows ended in a 3-column table, 9
    // cells must be present.
    assert(vmax(t->cells) == (vmax(t->row_lines) + 1) * table_columns(t) && "one cell per column");
    vpush(t->row_lines, &line);
}

void table_drop_column(table_t *t, int col) {
    // Both counts are taken first, because the cell loop needs the old width after t->columns has
    // been replaced.
    int cols = table_columns(t), rows = table_rows(t);
    assert(col >= 0 && col < cols);
    table_column_t *gone = table_column(t, col);
    safe_free(gone->name);
    free_texts(gone->declared);
    // The kept records are copied whole, so their names and declared lists pass to the new vector
    // and only the old vector itself is freed.
    vec_t *columns = new_vec(sizeof(table_column_t), cols);
    for (int c = 0; c < cols; c++)
        if (c != col) vpush(columns, vref(table_column_t, t->columns, c));
    free_vec(t->columns);
    t->columns = columns;
    // The cells close up row by row, in place: each moves down by the cells dropped before it.
    char **cells = static_cast<char **>(t->cells->data);
    size_t to = 0;
    // With 3 columns, 2 rows and col 1, cells 1 and 4 are freed and cells 0, 2, 3, 5 move to 0 to
    // 3. One cell per row is then left over at the end.
    for (size_t i = 0; i < static_cast<size_t>(rows) * static_cast<size_t>(cols); i++) {
        if (static_cast<int>(i % static_cast<size_t>(cols)) == col)
            safe_free(cells[i]);
        else
            cells[to++] = cells[i];
    }
    vdrop(t->cells, rows);
}

int table_drop_rows_missing(table_t *t, int col) {
    int cols = table_columns(t), rows = table_rows(t), kept = 0;
    assert(col >= 0 && col < cols);
    char **cells = static_cast<char **>(t->cells->data);
    int *lines = static_cast<int *>(t->row_lines->data);
    for (int r = 0; r < rows; r++) {
        char **row = cells + static_cast<size_t>(r) * static_cast<size_t>(cols);
        // Only null counts as missing; an empty text keeps its row.
        if (row[col] == nullptr) {
            for (int c = 0; c < cols; c++) safe_free(row[c]);
            continue;
        }
        // Moved down over the rows already left out; the texts change owner, not place.
        std::memmove(cells + static_cast<size_t>(kept) * static_cast<size_t>(cols), row,
                     static_cast<size_t>(cols) * sizeof(char *));
        // kept never exceeds r, so no row is overwritten before it has been read.
        lines[kept++] = lines[r];
    }
    vdrop(t->cells, (rows - kept) * cols);
    vdrop(t->row_lines, rows - kept);
    return rows - kept;
}

int table_columns(const table_t *t) { return vmax(t->columns); }
int table_rows(const table_t *t) { return vmax(t->row_lines); }

table_column_t *table_column(const table_t *t, int col) {
    // The record is writable even when reached through a const table.
    return const_cast<table_column_t *>(vref(table_column_t, t->columns, col));
}

const char *table_cell(const table_t *t, int row, int col) {
    assert(row >= 0 && row < table_rows(t) && col >= 0 && col < table_columns(t));
    return *vref(char *, t->cells, row *table_columns(t) + col);
}

int table_row_line(const table_t *t, int row) { return *vref(int, t->row_lines, row); }

// Case matters, and of several columns with the same name the first is found.
int table_find_column(const table_t *t, const char *name) {
    for (int c = 0; c < table_columns(t); c++)
        if (std::strcmp(table_column(t, c)->name, name) == 0) return c;
    return -1;
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One pass marks where the integer, fraction and exponent digits lie, and the output is put
// together from those pieces. The scan is stricter than strtod, which also takes hexadecimal,
// "inf" and "nan".
int number_text(const char *text, char *out, size_t out_size) {
    assert(out == nullptr || out_size >= NUMBER_TEXT_MAX);
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char *int_start = p;
    while (is_digit(*p)) p++;
    size_t int_len = static_cast<size_t>(p - int_start);
    const char *frac_start = p, *frac_end = p;
    if (*p == '.') {
        frac_start = ++p;
        while (is_digit(*p)) p++;
        frac_end = p;
    }
    size_t frac_len = static_cast<size_t>(frac_end - frac_start);
    // Turns away "", "+", "." and "e5", which have no digit before the exponent.
    if (int_len == 0 && frac_len == 0) return 0;
    const char *exp_start = p;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-') p++;
        if (!is_digit(*p)) return 0;
        while (is_digit(*p)) p++;
    }
    if (*p != '\0') return 0;
    // 1e999 would be infinite: as a nominal value it keeps its meaning for whoever reads it.
    if (!std::isfinite(std::strtod(text, nullptr))) return 0;
    size_t exp_len = static_cast<size_t>(p - exp_start);
    // For "-.5" this is 1 for the sign, 1 for the added 0 and 2 for ".5": 4 characters, "-0.5".
    size_t len =
        (negative ? 1 : 0) + (int_len > 0 ? int_len : 1) + (frac_len > 0 ? frac_len + 1 : 0) + exp_len;
    // Tested before the null check on out, so a check-only call gives the same verdict as one that
    // writes. At most 511 characters pass, leaving room for the terminator.
    if (len >= NUMBER_TEXT_MAX) return 0;
    if (out == nullptr) return 1;
    char *o = out;
    if (negative) *o++ = '-';
    if (int_len > 0) {
        std::memcpy(o, int_start, int_len);
        o += int_len;
    } else {
        *o++ = '0';
    }
    if (frac_len > 0) {
        *o++ = '.';
        std::memcpy(o, frac_start, frac_len);
        o += frac_len;
    }
    // The exponent is copied as written, its "+" included; without one, exp_len is 0 and only the
    // terminator is added.
    std::memcpy(o, exp_start, exp_len);
    o[exp_len] = '\0';
    return 1;
}

void table_decide_types(table_t *t) {
    int rows = table_rows(t);
    for (int c = 0; c < table_columns(t); c++) {
        table_column_t *col = table_column(t, c);
        if (col->type != COLUMN_UNDECIDED) continue;
        col->type = COLUMN_NUMERIC;
        for (int r = 0; r < rows; r++) {
            const char *cell = table_cell(t, r, c);
            // A missing cell has no say, but an empty text is not a number and makes the column
            // nominal.
            if (cell != nullptr && !number_text(cell, nullptr, 0)) {
                col->type = COLUMN_NOMINAL;
                break;
            }
        }
    }
}
