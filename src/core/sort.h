// sort.h -- the program's one sort routine.
// The order in which it leaves items that compare equal is observable through the learner's
// tie-breaks, so every sort in the learner goes through this one routine.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

typedef int (*compare_fn)(const void *x, const void *y);  // negative, zero or positive
// A comparison that needs more than the two items (the data the items are judged on).
typedef int (*compare_with_fn)(const void *x, const void *y, const void *context);

// Sorts count items of item_sz bytes at base in place, by the quicksort of Bentley and McIlroy,
// "Engineering a Sort Function", Software--Practice and Experience 23(11), 1993: insertion sort
// below 7 items, median of three (pseudo-median of nine above 40 items), split-end partitioning.
// Below 7 items equal items keep their order; above that their order is the algorithm's.
void sort_items(void *base, size_t count, size_t item_sz, compare_fn compare);
// The same sort, in the same order, with context handed to every comparison.
void sort_items_with(void *base, size_t count, size_t item_sz, compare_with_fn compare, const void *context);

// Sorts count keys below 2^key_bits ascending, other room for count keys (equal keys are one
// key, so no order of them shows): an LSD radix sort whose digits have about the bits of the
// count (4 to 11), in as few passes as the keys then take. For keys of small codes, where a
// comparison sort would take several times longer.
void sort_keys(uint32_t *key, uint32_t *other, size_t count, int key_bits);

// The bits of x as an unsigned number in the order of the doubles: negative values flipped
// whole, others with the sign bit set. -0 takes the key of +0, which it equals, so a sort by
// key keeps the two in the order a stable sort by value would. For the radix sorts, where the
// order of equal items is free or kept by the sort's stability.
inline uint64_t double_order_key(double x) {
    uint64_t bits = std::bit_cast<uint64_t>(x == 0 ? 0.0 : x);
    return (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}
