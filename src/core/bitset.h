// bitset.h -- sets of example positions, passed and returned by value.
// Every operation returns fresh bytes owned by the caller and leaves its operands alone.
#pragma once
#include <cstdio>
#include <type_traits>

struct bitset_t {
    unsigned char *bits;  // (sz + 7) / 8 bytes; member i is bit i % 8 of byte i / 8
    int sz;               // capacity: positions 0 .. sz-1
};
static_assert(std::is_trivially_copyable_v<bitset_t>);

[[nodiscard]] bitset_t new_bitset(int sz);                     // empty set of capacity sz
void free_bitset(bitset_t a);                                  // frees the bytes
void bitset_add(bitset_t a, int i);                            // adds member i (0 <= i < sz)
int bitset_has(bitset_t a, int i);                             // 1 when i is a member (0 <= i < sz)
[[nodiscard]] bitset_t bitset_and(bitset_t a, bitset_t b);     // sz = the smaller sz
[[nodiscard]] bitset_t bitset_or(bitset_t a, bitset_t b);      // sz = the larger sz
[[nodiscard]] bitset_t bitset_andnot(bitset_t a, bitset_t b);  // sz = a's sz
int bitset_count(bitset_t a);                                  // members among positions 0 .. sz-1
void bitset_print(FILE *stream, bitset_t a);                   // "[1,4]"; the empty set is "[]"
