// Random numbers: the draws after start and after seeding, including the wrap of the state at
// 2^32 and the 15-bit cut of each draw, and generators that know nothing of each other.
#include "core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

static std::vector<int> draws(random_t *r, int n) {
    std::vector<int> out;
    for (int k = 0; k < n; k++) out.push_back(next_random(r));
    return out;
}

TEST(Random, FirstDrawsAfterStart) {
    random_t r = new_random();
    EXPECT_EQ(draws(&r, 3), (std::vector<int>{41, 18467, 6334}));
}

TEST(Random, SeedingReplacesTheState) {
    struct {
        uint32_t seed;
        std::vector<int> want;
    } cases[] = {
        {1, {41, 18467, 6334}},            // the start state
        {0, {38, 7719, 21238}},            // the increment alone: 2531011 >> 16 = 38
        {12345, {7584, 19164, 25795}},     // 12345 * 214013 + 2531011 = 2644521496 -> 40352 & 0x7fff
        {0xffffffffu, {35, 29739, 3374}},  // -214013 + 2531011 = 2316998 mod 2^32: the state wraps
    };
    random_t r = new_random();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seed);
        draws(&r, 5);  // whatever came before is forgotten
        seed_random(&r, c.seed);
        EXPECT_EQ(draws(&r, 3), c.want);
    }
}

// Two generators draw their own sequences, however their draws interleave.
TEST(Random, GeneratorsAreIndependent) {
    random_t a = new_random(), b = new_random();
    seed_random(&b, 12345);
    std::vector<int> from_a, from_b;
    for (int k = 0; k < 3; k++) {
        from_a.push_back(next_random(&a));
        from_b.push_back(next_random(&b));
    }
    EXPECT_EQ(from_a, (std::vector<int>{41, 18467, 6334}));
    EXPECT_EQ(from_b, (std::vector<int>{7584, 19164, 25795}));
}

// A batch of draws is the same numbers as the calls one by one, and leaves the same state.
TEST(Random, BatchDrawsAsOneByOne) {
    for (int count : {0, 1, 4, 7, 8, 301}) {
        SCOPED_TRACE(count);
        random_t a = new_random(), b = new_random();
        seed_random(&a, 987654321u);
        seed_random(&b, 987654321u);
        std::vector<int> batch(static_cast<size_t>(count) + 1, -1);
        next_randoms(&a, batch.data(), count);
        EXPECT_EQ(batch.back(), -1);  // nothing past the count
        batch.pop_back();
        EXPECT_EQ(batch, draws(&b, count));
        EXPECT_EQ(a.state, b.state);
    }
}
