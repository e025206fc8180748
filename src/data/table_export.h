// table_export.h -- a table written as a names file and data files that the learner reads back
// as the same table. Every class, attribute name and value gets the text under which the
// learner will know it: the cell's own text where that reads back as the same symbol, else a
// new text, with a warning that says why. A text is renamed when it is a word the learner's
// files or grammar reserve, when it would be a symbol of two kinds (a class that is also a
// value, an attribute named like a class, an attribute x beside a symbol cond_x), or when the
// learner cannot read it back (a single quote, a line break, more than 511 characters).
#pragma once
#include <cstdio>
#include <type_traits>

#include "core/vector.h"
#include "data/table.h"

struct table_plan_t {
    int class_col;  // the column whose values are the classes
    vec_t *names;   // char* (owned): the name written for each column (the class column's is "")
    vec_t *values;  // vec_t* per column: char* (owned) texts of its values in order; null when numeric
    int *ids;       // rows x columns: the position of each nominal cell in its column's values, -1 else
};
static_assert(std::is_trivially_copyable_v<table_plan_t>);

// Chooses the texts of every class, attribute and value of t (every column's type decided,
// no class cell missing); values keep the order in which the column declares them (ARFF) or
// in which they are first seen. Renamings are reported as warnings. Free with free_table_plan.
[[nodiscard]] table_plan_t *plan_table(const table_t *t, int class_col);
void free_table_plan(table_plan_t *p);
// The names file: the class line, then one declaration per attribute column in table order.
void write_names_file(FILE *stream, const table_t *t, const table_plan_t *p);
// One data line per row in table order, of the rows whose part[row] is `which` (every row
// when part is null): the attribute values, the class, ".". Numbers keep their digits.
void write_data_file(FILE *stream, const table_t *t, const table_plan_t *p, const int *part, int which);
