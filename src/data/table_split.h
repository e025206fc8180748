// table_split.h -- the stratified choice of the rows that become test data.
// The choice depends only on the table, the fraction and the seed: the draws come from the
// learner's own generator in a fixed order, so a seed gives the same split on every machine.
#pragma once
#include <cstdint>

#include "data/table.h"

// For each class (the distinct texts of column class_col, no cell of it missing), the
// floor(fraction * n + 0.5) of its n rows drawn at random, from a generator seeded with seed. Returns an
// owned array (safe_free) of one flag per row: 1 for a test row, 0 for a training row.
[[nodiscard]] int *split_table(const table_t *t, int class_col, double fraction, uint32_t seed);
