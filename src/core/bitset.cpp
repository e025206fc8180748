// bitset.cpp -- byte-wise set algebra. Counting skips zero bytes: covered sets are sparse.
#include "core/bitset.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "core/memory.h"

// Packs eight positions to a byte, rounding the last byte up, and combines sets a byte at a time
// into a newly allocated result. Operands may differ in capacity: a position beyond the shorter
// one counts as absent from it. Counting and printing ignore bits at or past sz.
static int byte_count(int sz) { return (sz + 7) / 8; }

bitset_t new_bitset(int sz) {
    assert(sz >= 0);
    bitset_t a = {
        .bits = static_cast<unsigned char *>(checked_calloc(static_cast<size_t>(byte_count(sz)), 1)),
        .sz = sz};
    return a;
}

void free_bitset(bitset_t a) { safe_free(a.bits); }

void bitset_add(bitset_t a, int i) {
    assert(i >= 0 && i < a.sz);
    // Position 10 is bit 2 of byte 1, so the mask is 4.
    a.bits[i / 8] = static_cast<unsigned char>(a.bits[i / 8] | (1u << (i % 8)));
}

int bitset_has(bitset_t a, int i) {
    assert(i >= 0 && i < a.sz);
    return (a.bits[i / 8] >> (i % 8)) & 1;
}

bitset_t bitset_and(bitset_t a, bitset_t b) {
    bitset_t r = new_bitset(a.sz < b.sz ? a.sz : b.sz);
    // Positions past the smaller capacity cannot be in both sets, so no tail is handled.
    for (int k = 0; k < byte_count(r.sz); k++) r.bits[k] = a.bits[k] & b.bits[k];
    return r;
}

bitset_t bitset_or(bitset_t a, bitset_t b) {
    const bitset_t &longer = a.sz >= b.sz ? a : b;
    int common = byte_count(a.sz < b.sz ? a.sz : b.sz);
    bitset_t r = new_bitset(longer.sz);
    for (int k = 0; k < common; k++) r.bits[k] = a.bits[k] | b.bits[k];
    // For capacities 10 and 30, bytes 0 and 1 are combined and bytes 2 and 3 come from the longer
    // set alone; reading them from the shorter would run off its end.
    for (int k = common; k < byte_count(r.sz); k++) r.bits[k] = longer.bits[k];
    return r;
}

bitset_t bitset_andnot(bitset_t a, bitset_t b) {
    bitset_t r = new_bitset(a.sz);
    int common = byte_count(a.sz < b.sz ? a.sz : b.sz);
    for (int k = 0; k < common; k++) r.bits[k] = static_cast<unsigned char>(a.bits[k] & ~b.bits[k]);
    // b has no bytes here, so nothing is taken away from a.
    for (int k = common; k < byte_count(r.sz); k++) r.bits[k] = a.bits[k];
    return r;
}

int bitset_count(bitset_t a) {
    int n = 0;
    // With sz 10 there is one full byte, and the mask for the next is 3, keeping positions 8 and
    // 9.
    int full = a.sz / 8;
    for (int k = 0; k < full; k++)
        if (a.bits[k] != 0) n += std::popcount(static_cast<unsigned>(a.bits[k]));
    // Bits past sz in the last byte are not members, whatever they hold.
    if (a.sz % 8 != 0) n += std::popcount(static_cast<unsigned>(a.bits[full] & ((1u << (a.sz % 8)) - 1)));
    return n;
}

void bitset_print(FILE *stream, bitset_t a) {
    std::fputc('[', stream);
    const char *sep = "";
    for (int k = 0; k < byte_count(a.sz); k++) {
        if (a.bits[k] == 0) continue;
        for (int j = 0; j < 8 && 8 * k + j < a.sz; j++)
            if ((a.bits[k] >> j) & 1) {
                std::fprintf(stream, "%s%d", sep, 8 * k + j);
                // Set only after a member is written, so no comma leads the list.
                sep = ",";
            }
    }
    std::fputc(']', stream);
}
