// random.cpp -- drawing from a generator state.
#include "core/random.h"

int next_random(random_t *r) {
    r->state = r->state * 214013u + 2531011u;
    return static_cast<int>((r->state >> 16) & 0x7fff);
}

void seed_random(random_t *r, uint32_t seed) { r->state = seed; }
