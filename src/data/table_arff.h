// table_arff.h -- reading an ARFF table (attribute-relation file) into a table of cell texts.
// The header declares the columns: "@relation name", then "@attribute name type" with the type
// numeric, real or integer (a numeric column), string (a nominal column whose values come from
// the data) or {v1, v2, ...} (a nominal column with those values in that order); "@data" starts
// the rows, one a line, values separated by ",". Keywords and types are read in any case;
// names and values may be quoted with ' or " (backslash escapes \\ \' \" \n \t \r inside);
// "%" starts a comment outside quotes; "?" is a missing value.
#pragma once

#include "data/table.h"

// Reads the ARFF file at path. Every column's type is decided (a nominal column lists its
// declared values, none for string). Malformed lines are reported as positioned errors; a row
// with the wrong number of values, an undeclared nominal value or a number that is not one is
// reported and left out, and a sparse row, a date or relational attribute or a header that
// cannot be read is reported and ends the reading. Null when the file cannot be opened;
// otherwise the caller frees the table (free_table), and treats it as unusable when
// Error_count has grown.
[[nodiscard]] table_t *read_arff_table(const char *path);
