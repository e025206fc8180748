// info and gain in the default and the alternative measures.
#include "stats/information.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "support/process_settings.h"

namespace {

struct measure_case {
    int my_entropy;
    double I, p, n;
    double info, gain;
};
const measure_case Measure_cases[] = {
    {0, 2, 10, 0, 0, 20},  // no negatives: no information
    {0, 2, 1, 2, 1, 1},    // log2(4 / 2)
    {0, 3, 0, 5, 0, 0},    // no positives: nothing, no gain
    {0, 1, 4, 4, std::log2(9.0 / 5), 4 * (1 - std::log2(9.0 / 5))},
    {0, 1, 0.5, 0, 0, 0.5},                 // fractional weights
    {1, 2, 10, 0, 1.0 / 11, 2 - 1.0 / 11},  // 1 / (p + 1)
    {1, 5, 1, 2, 3, 2},                     // n + 1, gain without a factor p
    {1, 1, 0, 0, 1, 0},
};

TEST(Information, MeasuresMatchTable) {
    for (const measure_case &c : Measure_cases) {
        SCOPED_TRACE(::testing::Message()
                     << "y=" << c.my_entropy << " I=" << c.I << " p=" << c.p << " n=" << c.n);
        set_default_settings();
        My_entropy = c.my_entropy;
        EXPECT_DOUBLE_EQ(info(&Settings, c.p, c.n), c.info);
        EXPECT_DOUBLE_EQ(gain(&Settings, c.I, c.p, c.n), c.gain);
    }
    set_default_settings();
}

TEST(Information, Log2BitsCountsNoPositiveArgumentAsZero) {
    EXPECT_DOUBLE_EQ(log2_bits(8), 3);
    EXPECT_DOUBLE_EQ(log2_bits(0.25), -2);
    EXPECT_EQ(log2_bits(0), 0);
    EXPECT_EQ(log2_bits(-1), 0);
    EXPECT_EQ(log2_bits(NAN), 0);
}

TEST(Information, GainCeilingBoundsEveryCandidateOfItsBox) {
    // Boxes of whole (p, n) of every size a sweep's blocks cover, at small and large counts,
    // against gains of both signs: no candidate's gain (its exact bits) may exceed the ceiling,
    // the corners included, where a bound that took the wrong end of either range fails.
    set_default_settings();
    uint64_t state = 12345;
    auto next = [&](uint64_t below) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>((state >> 33) % below);
    };
    for (double I : {-1.0, 0.0, 0.05, 0.9, 3.0, 40.0})
        for (double scale : {1.0, 1e3, 1e6})
            for (int box = 0; box < 60; box++) {
                double p_low = box % 5 == 0 ? 0 : next(static_cast<uint64_t>(scale * 2) + 1);
                double p_high = p_low + next(box % 3 == 0 ? 2 : 300);
                double n_low = box % 7 == 0 ? 0 : next(static_cast<uint64_t>(scale * 3) + 1);
                double ceiling = gain_ceiling(I, p_low, p_high, n_low);
                SCOPED_TRACE(::testing::Message() << "I=" << I << " p " << p_low << ".." << p_high
                                                  << " n>=" << n_low << " ceiling " << ceiling);
                for (double p = p_low; p <= p_high; p++)
                    for (double n : {n_low, n_low + 1, n_low + 17, n_low + scale})
                        ASSERT_LE(gain(&Settings, I, p, n), ceiling) << "p=" << p << " n=" << n;
                // Near enough to be of use: a box of one candidate is bounded closely.
                double one = gain(&Settings, I, p_low, n_low);
                EXPECT_LE(gain_ceiling(I, p_low, p_low, n_low) - one,
                          1e-9 * ((1 + p_low) * (64 + std::fabs(I)) + std::fabs(one)));
            }
}

}  // namespace
