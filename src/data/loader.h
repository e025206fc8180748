// loader.h -- reading data files into datasets, and writing examples back in the same syntax.
// A line is: [bag number ","] one field per attribute each followed by ",", the class,
// optionally ":" and a weight, then "."; line breaks have no meaning. Loading checks every
// example against Names (inferring the attributes when there is no names file) and registers
// the values and classes it meets, for the training and the test file alike.
#pragma once
#include <cstdio>

#include "core/symbols.h"
#include "core/vector.h"
#include "data/example.h"

// Reads the whole file at path (standard input when null) into a new dataset of example_t in
// file order, owned by the caller (free with free_dataset). Null, silently, when the file
// cannot be opened. Forbidden bags and examples with a wrong field count are left out. With
// bags (multiple-instance data, -m) every line starts with its bag number. The file's tokens
// are read on up to threads threads (0: the online cores); what is loaded and reported is the
// same on any number.
[[nodiscard]] vec_t *load_data(const char *path, int bags, int threads = 1);

// Checks e against Names: creates the attributes a1, a2 ... when there are none, infers the
// types still unknown, registers values and the class. 1 when e is kept, 0 when dropped.
int check_example(example_t *e);

// Frees the member vectors of e's set values (they become missing); inst itself stays.
void free_example_values(example_t *e);
// Frees every example's inst vector and set members, then the dataset. Null is ignored.
void free_dataset(vec_t *dataset);

// A value in data syntax: symbol, "%g" number, "?" when missing, set members separated by
// one blank, "???" for any other kind.
void write_value(FILE *stream, const aval_t *v);
// One data line, bag number first with bags; the weight is not written.
void write_example(FILE *stream, const example_t *e, int bags);
// Every example of dataset; "<null dataset>\n" for null.
void write_dataset(FILE *stream, const vec_t *dataset, int bags);
