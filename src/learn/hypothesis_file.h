// hypothesis_file.h -- reading a hypothesis file back into a concept_t, against the names.
// The file is what write_hypothesis writes: one line "<class> <p> <n> IF <conditions> ." a
// rule, the default rule (no conditions) last, then a line ".". A condition is three words,
// "<attribute> <operator> <value>", the value a number ("%g"), a value symbol, "?", another
// attribute, or a symbol set "[a,b]". Names stand there without quotes, so the words are the
// texts between blanks, and a name with a blank in it cannot be read back.
#pragma once

#include "learn/hypothesis.h"

// Reads the hypothesis file at path against the current Names and Classes (a names file must
// have been loaded). Every name must be one the names give: the classes of Classes, the
// attributes of Names, for a symbolic attribute whose values the names file lists one of those
// values, for a continuous one a number. The hypothesis is owned by the caller (free_hypothesis,
// then safe_free); its rules have counts as written, no derivation, and symbol sets that the
// hypothesis owns (free_hypothesis frees them). Null when the file cannot be opened (*opened 0, no message)
// or when it holds an error (*opened 1): each bad line is reported once, as "<file>:<line>: ...".
[[nodiscard]] concept_t *read_hypothesis_file(const char *path, int *opened);
// Frees a hypothesis from read_hypothesis_file, its symbol sets and the record itself; null is
// ignored.
void free_read_hypothesis(concept_t *h);
