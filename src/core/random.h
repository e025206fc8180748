// random.h -- the random source: a 32-bit linear congruential generator.
// Every random choice draws from a generator state that its owner keeps (a learner's work
// record, the import's split), in a fixed order, so that a run is repeatable: a state starts
// at 1 and changes only through draws and seed_random.
#pragma once
#include <cstdint>
#include <type_traits>

struct random_t {
    uint32_t state;
};
static_assert(std::is_trivially_copyable_v<random_t>);

// A generator at its start (the state 1).
constexpr random_t new_random() { return random_t{1}; }
// Next number, 0 .. 32767: x = x * 214013 + 2531011 (mod 2^32); return (x >> 16) & 0x7fff.
// After start (or seed_random(r, 1)) the first three draws are 41, 18467, 6334.
int next_random(random_t *r);
// The next count numbers of next_random into out[0 .. count), in order; r is left as count
// calls leave it. For a walk that draws many in a row: the state stays in a register.
void next_randoms(random_t *r, int *out, int count);
// Replaces the state by seed.
void seed_random(random_t *r, uint32_t seed);
