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

// Keys 2 * rank + bit (a rank and a class, say) grouped by counting, in place of sort_keys, for
// keys that fill a large share of their ranks: a bit per key for the keys met, and a list of
// the keys met again. The bits of a large set of keys fit a near cache, nearly distinct keys
// make a short list, and nothing is kept per rank beyond the bits. The owner gives the bits,
// counter_words of them for the ranks, all clear (and finds them clear again after
// collect_counted), and room for as many repeats as keys.
struct key_counter_t {
    uint64_t *met;    // bit k % 64 of word k / 64: key k was met
    uint32_t *again;  // the keys met before, in the order met
    size_t agains;
};
// Ranks per bit word: ranges of whole words can be counted by separate threads.
constexpr uint32_t COUNTER_WORD_RANKS = 32;
inline size_t counter_words(size_t ranks) { return (ranks + COUNTER_WORD_RANKS - 1) / COUNTER_WORD_RANKS; }

inline void count_key(key_counter_t *c, uint32_t key) {
    uint64_t bit = uint64_t{1} << (key % 64);
    uint64_t *met = &c->met[key / 64];
    if ((*met & bit) == 0)
        *met |= bit;
    else
        c->again[c->agains++] = key;
}

// Calls visit(rank, zeros, ones) for every rank counted in words first_word .. end_word-1, in
// ascending order, with the keys of that rank whose bit is 0 and 1; leaves those words clear.
// The repeats are sorted first (keys below 2^key_bits, other room for as many).
template <typename visit_t>
void collect_counted(key_counter_t *c, uint32_t *other, int key_bits, size_t first_word, size_t end_word,
                     visit_t visit) {
    constexpr uint64_t EVEN = 0x5555555555555555;
    sort_keys(c->again, other, c->agains, key_bits);
    const uint32_t *again = c->again, *agains_end = c->again + c->agains;
    uint64_t *const bits = c->met;
    c->agains = 0;
    for (size_t w = first_word; w < end_word; w++) {
        uint64_t met = bits[w];
        if (met == 0) continue;
        bits[w] = 0;
        const uint32_t base = static_cast<uint32_t>(w * COUNTER_WORD_RANKS);
        // The even bit of each rank met: its key with bit 0.
        for (uint64_t ranks = (met | met >> 1) & EVEN; ranks != 0; ranks &= ranks - 1) {
            int at = std::countr_zero(ranks);
            uint32_t zeros = static_cast<uint32_t>(met >> at & 1),
                     ones = static_cast<uint32_t>(met >> (at + 1) & 1);
            uint32_t rank = base + static_cast<uint32_t>(at / 2);
            for (; again < agains_end && *again >> 1 == rank; again++) {
                ones += *again & 1;
                zeros += ~*again & 1;
            }
            visit(rank, zeros, ones);
        }
    }
}

// Whether keys keys over ranks ranks are grouped faster by counting than by sort_keys: the
// counter's words are scanned whole, a sort makes a few passes over the keys.
inline bool counting_pays(size_t keys, size_t ranks) { return keys >= 1024 && keys * 32 >= ranks; }

// The bits of x as an unsigned number in the order of the doubles: negative values flipped
// whole, others with the sign bit set. -0 takes the key of +0, which it equals, so a sort by
// key keeps the two in the order a stable sort by value would. For the radix sorts, where the
// order of equal items is free or kept by the sort's stability.
inline uint64_t double_order_key(double x) {
    uint64_t bits = std::bit_cast<uint64_t>(x == 0 ? 0.0 : x);
    return (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}
