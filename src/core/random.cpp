// random.cpp -- drawing from a generator state.
#include "core/random.h"

constexpr uint32_t MULTIPLIER = 214013u, INCREMENT = 2531011u;

// One step of the generator, and the number a state gives.
static uint32_t next_state(uint32_t x) { return x * MULTIPLIER + INCREMENT; }
static int drawn_from(uint32_t x) { return static_cast<int>((x >> 16) & 0x7fff); }

// Four steps in one: x -> x a^4 + c (a^3 + a^2 + a + 1), mod 2^32.
constexpr uint32_t MULTIPLIER_4 = MULTIPLIER * MULTIPLIER * MULTIPLIER * MULTIPLIER;
constexpr uint32_t INCREMENT_4 =
    INCREMENT * (MULTIPLIER * MULTIPLIER * MULTIPLIER + MULTIPLIER * MULTIPLIER + MULTIPLIER + 1u);

int next_random(random_t *r) {
    r->state = next_state(r->state);
    return drawn_from(r->state);
}

// Four states a step apart, each moved four steps at a time: four short chains of
// multiplications instead of one long one.
void next_randoms(random_t *r, int *out, int count) {
    uint32_t state = r->state;
    int i = 0;
    if (count >= 4) {
        uint32_t s[4];
        s[0] = next_state(state);
        for (int k = 1; k < 4; k++) s[k] = next_state(s[k - 1]);
        for (;; i += 4) {
            for (int k = 0; k < 4; k++) out[i + k] = drawn_from(s[k]);
            if (i + 8 > count) break;
            for (int k = 0; k < 4; k++) s[k] = s[k] * MULTIPLIER_4 + INCREMENT_4;
        }
        state = s[3];
        i += 4;
    }
    for (; i < count; i++) {
        state = next_state(state);
        out[i] = drawn_from(state);
    }
    r->state = state;
}

void seed_random(random_t *r, uint32_t seed) { r->state = seed; }
