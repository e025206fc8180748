// random.cpp -- the generator state.
#include "core/random.h"

// Steps one shared 32-bit state by wrapping unsigned arithmetic and returns bits 16..30.
static uint32_t Random_state = 1;

int next_random() {
    Random_state = Random_state * 214013u + 2531011u;
    return static_cast<int>((Random_state >> 16) & 0x7fff);
}

void seed_random(uint32_t seed) { Random_state = seed; }
