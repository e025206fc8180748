// value_ranks.h -- the order of each continuous attribute's values, worked out once.
// The threshold searches visit a view's values in ascending order many times per growing step.
// With every number value's rank among its attribute's distinct values stored beside it, a
// search over a large view counts its examples into one slot per rank instead of sorting
// them, and the ranks come from one sort per attribute when the training data are loaded.
#pragma once
#include "core/vector.h"

// Ranks every number value of dataset: equal values (-0 and +0 among them) share a rank, and
// ranks ascend with the values. Forgets the ranks of any earlier dataset.
void rank_values(vec_t *dataset);
// Distinct number values of attr in the ranked dataset (ranks run 0 .. count-1); 0 when attr
// has none or nothing is ranked.
int value_rank_count(int attr);
// Whether a search over examples of an attribute with ranks distinct values pays to count them
// into one slot per rank: the view must be large next to the distinct values.
inline bool ranks_pay(int examples, int ranks) { return ranks > 0 && examples >= ranks / 4; }
// 1 when dataset is the one rank_values last ranked, unchanged in size.
int values_ranked(const vec_t *dataset);
// Forgets the ranks (the values keep their hints, which the searches check).
void forget_value_ranks();
