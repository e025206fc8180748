// example.h -- the example record and its attribute values.
// A dataset is a vec_t of example_t in file order; it owns each example's inst vector (and
// the member vectors of set values), while symbols are shared by everyone.
#pragma once
#include <cassert>
#include <cstddef>
#include <type_traits>

#include "core/symbols.h"
#include "core/vector.h"

// Value kinds: the same codes as the attribute types of names.h.
enum { AV_MISSING = 0, AV_SYMBOL = 1, AV_NUMBER = 2, AV_SET = 3 };

struct aval_t {
    int kind;  // AV_*
    // AV_NUMBER: the value's place among the distinct values of its attribute in the ranked
    // dataset (data/value_ranks.h). Only a hint for the threshold searches, which check it as
    // they use it: a value that was never ranked holds 0, and a search that finds the ranks
    // out of step with the values falls back to sorting.
    int rank;
    union {
        symbol_t *sym;  // AV_SYMBOL
        double num;     // AV_NUMBER
        vec_t *set;     // AV_SET: symbol_t* members, owned by the value
    } u;
};
static_assert(std::is_trivially_copyable_v<aval_t>);

struct example_t {
    vec_t *inst;      // aval_t, one per attribute in Names order
    atom_t cls;       // the class (a number atom only when the file gives a number)
    double weight;    // 1.0 unless the line gives one
    int natex_index;  // bag number (in single-instance mode, the example's serial number)
    int row;          // 0, or its place among the ranked dataset's value codes with the
                      // number of the ranking that gave it (data/value_ranks.h, value_code_row)
};
static_assert(std::is_trivially_copyable_v<example_t>);

// Value of attribute attr of example e.
inline aval_t *example_value(const example_t *e, int attr) { return vref(aval_t, e->inst, attr); }

// The examples of dataset as an array, for the loops that visit every one of them.
inline const example_t *dataset_examples(const vec_t *dataset) {
    assert(dataset != nullptr && dataset->item_sz == static_cast<int>(sizeof(example_t)));
    return static_cast<const example_t *>(dataset->data);
}
// Value of attribute attr of e read in place: inst always holds aval_t, so the searches that
// read one value of every example skip the item-size check of example_value.
inline const aval_t *read_value(const example_t *e, int attr) {
    assert(attr >= 0 && attr < e->inst->max);
    return static_cast<const aval_t *>(e->inst->data) + attr;
}

// Asks for the values of the example that a walk over e[0 .. count) reaches a few steps after
// e[i], and for its inst header further ahead: the values lie two pointers away from the
// example, where the hardware cannot guess them. bytes of values are asked for (at least one
// cache line).
inline void prefetch_ahead(const example_t *e, int i, int count, size_t bytes = 1) {
    if (i + 16 < count) __builtin_prefetch(e[i + 16].inst);
    if (i + 8 < count) {
        const char *values = static_cast<const char *>(e[i + 8].inst->data);
        for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(values + b);
    }
}
