// sort.cpp -- Bentley-McIlroy quicksort (see sort.h), every step fixed, because the order of
// equal items must be the same on every machine and the tie-breaks rely on it. Items are exchanged four bytes
// at a time when base and size allow it; four-byte items keep the pivot in a word of its own.
#include "core/sort.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

typedef int32_t word_t;
constexpr size_t WORD_SZ = sizeof(word_t);

enum swap_kind { SWAP_ONE_WORD = 0, SWAP_WORDS = 1, SWAP_BYTES = 2 };

static swap_kind swap_kind_of(const char *base, size_t es) {
    if (reinterpret_cast<uintptr_t>(base) % WORD_SZ != 0 || es % WORD_SZ != 0) return SWAP_BYTES;
    return es == WORD_SZ ? SWAP_ONE_WORD : SWAP_WORDS;
}

// Exchanges n bytes at a and b (n a multiple of the word size unless kind is SWAP_BYTES).
static void swap_block(char *a, char *b, size_t n, swap_kind kind) {
    if (kind == SWAP_BYTES) {
        for (size_t k = 0; k < n; k++) {
            char t = a[k];
            a[k] = b[k];
            b[k] = t;
        }
        return;
    }
    for (size_t k = 0; k < n; k += WORD_SZ) {
        word_t x, y;
        std::memcpy(&x, a + k, WORD_SZ);
        std::memcpy(&y, b + k, WORD_SZ);
        std::memcpy(a + k, &y, WORD_SZ);
        std::memcpy(b + k, &x, WORD_SZ);
    }
}

// The comparison is a template parameter so that the plain and the context-taking entry points
// both call their comparator directly.
template <typename compare_t>
static char *median_of_three(char *x, char *y, char *z, compare_t cmp) {
    if (cmp(x, y) < 0) return cmp(y, z) < 0 ? y : cmp(x, z) < 0 ? z : x;
    return cmp(y, z) > 0 ? y : cmp(x, z) > 0 ? z : x;
}

template <typename compare_t>
static void sort_range(char *a, size_t n, size_t es, compare_t cmp) {
    swap_kind kind = swap_kind_of(a, es);
    if (n < 7) {
        for (char *pm = a + es; pm < a + n * es; pm += es)
            for (char *pl = pm; pl > a && cmp(pl - es, pl) > 0; pl -= es) swap_block(pl, pl - es, es, kind);
        return;
    }
    char *pm = a + (n / 2) * es;
    if (n > 7) {
        char *pl = a;
        char *pn = a + (n - 1) * es;
        if (n > 40) {
            size_t s = (n / 8) * es;
            pl = median_of_three(pl, pl + s, pl + 2 * s, cmp);
            pm = median_of_three(pm - s, pm, pm + s, cmp);
            pn = median_of_three(pn - 2 * s, pn - s, pn, cmp);
        }
        pm = median_of_three(pl, pm, pn, cmp);
    }
    // pv: the partition value, at the front or (one-word items) in a word of its own.
    word_t pivot_word;
    char *pv;
    if (kind != SWAP_ONE_WORD) {
        pv = a;
        swap_block(pv, pm, es, kind);
    } else {
        std::memcpy(&pivot_word, pm, WORD_SZ);
        pv = reinterpret_cast<char *>(&pivot_word);
    }
    // Split-end partition: [a, pa) equal, [pa, pb) less, (pc, pd] greater, (pd, end) equal.
    char *pa = a, *pb = a;
    char *pc = a + (n - 1) * es, *pd = pc;
    for (;;) {
        int r;
        while (pb <= pc && (r = cmp(pb, pv)) <= 0) {
            if (r == 0) {
                swap_block(pa, pb, es, kind);
                pa += es;
            }
            pb += es;
        }
        while (pb <= pc && (r = cmp(pc, pv)) >= 0) {
            if (r == 0) {
                swap_block(pc, pd, es, kind);
                pd -= es;
            }
            pc -= es;
        }
        if (pb > pc) break;
        swap_block(pb, pc, es, kind);
        pb += es;
        pc -= es;
    }
    // Bring the equal blocks from both ends into the middle.
    char *end = a + n * es;
    size_t s = static_cast<size_t>(pa - a) < static_cast<size_t>(pb - pa) ? static_cast<size_t>(pa - a)
                                                                          : static_cast<size_t>(pb - pa);
    if (s > 0) swap_block(a, pb - s, s, kind);
    size_t back = static_cast<size_t>(end - pd) - es;
    s = static_cast<size_t>(pd - pc) < back ? static_cast<size_t>(pd - pc) : back;
    if (s > 0) swap_block(pb, end - s, s, kind);
    if ((s = static_cast<size_t>(pb - pa)) > es) sort_range(a, s / es, es, cmp);
    if ((s = static_cast<size_t>(pd - pc)) > es) sort_range(end - s, s / es, es, cmp);
}

void sort_items(void *base, size_t count, size_t item_sz, compare_fn compare) {
    if (count < 2 || item_sz == 0) return;
    sort_range(static_cast<char *>(base), count, item_sz, compare);
}

void sort_items_with(void *base, size_t count, size_t item_sz, compare_with_fn compare, const void *context) {
    if (count < 2 || item_sz == 0) return;
    sort_range(static_cast<char *>(base), count, item_sz,
               [compare, context](const void *x, const void *y) { return compare(x, y, context); });
}

void sort_keys(uint32_t *key, uint32_t *other, size_t count, int key_bits) {
    constexpr int MOST_BITS = 11, LEAST_BITS = 4, DIGITS = 1 << MOST_BITS;
    constexpr int MOST_PASSES = (32 + LEAST_BITS - 1) / LEAST_BITS;
    assert(key_bits >= 1 && key_bits <= 32);
    if (count < 64) {
        std::sort(key, key + count);
        return;
    }
    // Digits of about the bits of the count: a pass's digit counts then cost about as much as
    // its keys, and a short sort takes more passes of fewer digits.
    const int wide = std::clamp(static_cast<int>(std::bit_width(count)) - 1, LEAST_BITS, MOST_BITS);
    const int passes = (key_bits + wide - 1) / wide, bits = (key_bits + passes - 1) / passes;
    const uint32_t mask = (1u << bits) - 1;
    uint32_t histogram[MOST_PASSES][DIGITS];
    for (int p = 0; p < passes; p++) std::memset(histogram[p], 0, (mask + 1) * sizeof histogram[p][0]);
    for (size_t i = 0; i < count; i++)
        for (int p = 0; p < passes; p++) histogram[p][key[i] >> (p * bits) & mask]++;
    uint32_t *from = key, *to = other;
    for (int p = 0; p < passes; p++) {
        uint32_t *slot = histogram[p], start = 0;
        for (uint32_t d = 0; d <= mask; d++) {
            uint32_t size = slot[d];
            slot[d] = start;
            start += size;
        }
        for (size_t i = 0; i < count; i++) to[slot[from[i] >> (p * bits) & mask]++] = from[i];
        std::swap(from, to);
    }
    if (from != key) std::memcpy(key, from, count * sizeof *key);
}
