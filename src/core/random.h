// random.h -- the one random source: a 32-bit linear congruential generator.
// Every random choice in the learner draws from it, in a fixed order, so that a run is
// repeatable; the state starts at 1 and changes only through draws and seed_random.
#pragma once
#include <cstdint>

// Next number, 0 .. 32767: x = x * 214013 + 2531011 (mod 2^32); return (x >> 16) & 0x7fff.
// After start (or seed_random(1)) the first three draws are 41, 18467, 6334.
int next_random();
// Replaces the state by seed.
void seed_random(uint32_t seed);
