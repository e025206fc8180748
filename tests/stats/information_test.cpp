// info and gain in the default and the alternative measures.
#include "stats/information.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
