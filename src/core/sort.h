// sort.h -- the program's one sort routine.
// The order in which it leaves items that compare equal is observable through the learner's
// tie-breaks, so every sort in the learner goes through this one routine.
#pragma once
#include <cstddef>

typedef int (*compare_fn)(const void *x, const void *y);  // negative, zero or positive

// Sorts count items of item_sz bytes at base in place, by the quicksort of Bentley and McIlroy,
// "Engineering a Sort Function", Software--Practice and Experience 23(11), 1993: insertion sort
// below 7 items, median of three (pseudo-median of nine above 40 items), split-end partitioning.
// Below 7 items equal items keep their order; above that their order is the algorithm's.
void sort_items(void *base, size_t count, size_t item_sz, compare_fn compare);
