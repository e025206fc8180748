// value_ranks.h -- the order of each continuous attribute's values, worked out once.
// The threshold searches visit a view's values in ascending order many times per growing step.
// With every number value's rank among its attribute's distinct values stored beside it, a
// search over a large view counts its examples into one slot per rank instead of sorting
// them, and the ranks come from one sort per attribute when the training data are loaded.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/symbols.h"
#include "core/vector.h"
#include "data/example.h"

// Ranks every number value of dataset: equal values (-0 and +0 among them) share a rank, and
// ranks ascend with the values. Forgets the ranks of any earlier dataset. The attributes are
// ranked and coded on up to threads threads (0: the online cores) when the dataset is large
// enough to pay for them; the ranks and codes are the same on any number.
void rank_values(vec_t *dataset, int threads = 1);
// Distinct number values of attr in the ranked dataset (ranks run 0 .. count-1); 0 when attr
// has none or nothing is ranked.
int value_rank_count(int attr);
// Whether a search over examples of an attribute with ranks distinct values pays to count them
// into one slot per rank: the view must be large next to the distinct values.
inline bool ranks_pay(int examples, int ranks) { return ranks > 0 && examples >= ranks / 4; }
// 1 when dataset is the one rank_values last ranked, unchanged in size.
int values_ranked(const vec_t *dataset);
// Forgets the ranks and the codes (the values keep their hints, which the searches check).
void forget_value_ranks();
// forget_value_ranks when dataset is the ranked one, whatever its size now.
void forget_ranks_of(const vec_t *dataset);

// The ranked dataset's values as small codes, one column per attribute, one code per example
// (its row): a walk over a view reads a few bits per example and attribute instead of the
// example's values. Code 0 is a missing value; code c > 0 is rank c - 1 of a continuous
// attribute, whose value is column_value(c - 1), or the symbol symbol[c - 1] of an attribute whose
// known values are all value symbols. An attribute has no column when its values are of both
// kinds (or the dataset is too large for rows: value_code_row). Where -0 and +0 both occur they share
// the rank mixed_zero, whose value shows as +0: a search must not show it without telling
// which of the two its own order puts first. The codes are read unchecked: the ranked dataset's
// values stay as they were ranked until the ranks are forgotten.
struct value_column_t {
    const uint8_t *codes;     // the codes, bits each: one a byte or two bytes, else packed
    int bits;                 // the width of the largest code, 1 to MOST_CODE_BITS
    int count;                // distinct codes above 0
    const double *value;      // by rank, for a continuous attribute of up to 65535; else null
    symbol_t *const *symbol;  // for a symbolic one; else null
    int mixed_zero;           // the rank of -0 and +0 when both occur; else -1
    int attr;
    const uint8_t *rank_rows;  // a continuous attribute of more ranks: a row of each rank, packed
    int row_bits;              // row_bits each; else null
};
// The widest codes: as wide as the rows that number the examples.
constexpr int MOST_CODE_BITS = 25;
// The column of attr, false when it has none.
bool value_column(int attr, value_column_t *out);
// The code of row in a column whose codes are bits wide. A packed code is read as the four
// bytes from its first one (a code of 25 bits at an offset of 7 ends in the fourth), which
// the column holds for its last row too.
inline int packed_code(const uint8_t *codes, int bits, uint32_t row) {
    if (bits == 8) return codes[row];
    if (bits == 16) {
        uint16_t code;
        std::memcpy(&code, codes + 2 * static_cast<size_t>(row), sizeof code);
        return code;
    }
    size_t at = static_cast<size_t>(row) * static_cast<size_t>(bits);
    uint32_t word;
    std::memcpy(&word, codes + at / 8, sizeof word);
    return static_cast<int>(word >> (at % 8) & ((1u << bits) - 1));
}
// The value of rank in the column of a continuous attribute (value or rank_rows not null): from
// its table, or, for an attribute of more ranks, read from the example of a row of that rank
// (+0 for the rank of -0 and +0 both). A search over many ranks reads the values it shows only.
double column_value(const value_column_t *c, int rank);
// The code of row in column c.
inline int column_code(const value_column_t *c, int row) {
    return packed_code(c->codes, c->bits, static_cast<uint32_t>(row));
}
// The rank that -0 and +0 of continuous attr share when the ranked dataset has both, else -1
// (with or without a column).
int mixed_zero_rank(int attr);
// The rows of the ranked dataset's codes (0 when it has none): every row is below.
int value_rows();
// The row of e among the ranked dataset's codes, or -1 when e has none: an example of another
// dataset, or one whose row an earlier ranking gave (told apart for 63 rankings).
int value_code_row(const example_t *e);
