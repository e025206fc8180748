// random.cpp -- drawing from a generator state.
#include "core/random.h"

// One step of the generator, and the number a state gives.
static uint32_t next_state(uint32_t x) { return x * 214013u + 2531011u; }
static int drawn_from(uint32_t x) { return static_cast<int>((x >> 16) & 0x7fff); }

int next_random(random_t *r) {
    r->state = next_state(r->state);
    return drawn_from(r->state);
}

void next_randoms(random_t *r, int *out, int count) {
    uint32_t state = r->state;
    for (int i = 0; i < count; i++) {
        state = next_state(state);
        out[i] = drawn_from(state);
    }
    r->state = state;
}

void seed_random(random_t *r, uint32_t seed) { r->state = seed; }
