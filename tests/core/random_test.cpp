// Random numbers: the draws after start and after seeding, including the wrap of the state at
// 2^32 and the 15-bit cut of each draw.
#include "core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static std::vector<int> draws(int n) {
    std::vector<int> out;
    for (int k = 0; k < n; k++) out.push_back(next_random());
    return out;
}

using RandomDeathTest = ::testing::Test;

TEST(RandomDeathTest, FirstDrawsAfterStart) {
    // Other tests in this process draw and seed; the threadsafe style runs the statement in a
    // freshly started copy of this program, where the state is still the one it starts with.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<int> d = draws(3);
            std::fprintf(stderr, "draws %d %d %d\n", d[0], d[1], d[2]);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "draws 41 18467 6334\n");
    GTEST_FLAG_SET(death_test_style, style);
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seed);
        draws(5);  // whatever came before is forgotten
        seed_random(c.seed);
        EXPECT_EQ(draws(3), c.want);
    }
}
