// dialog_units_test.cpp -- dialog units to pixels.
#include "dialog_units.h"

#include <gtest/gtest.h>

TEST(DialogUnits, ToPixels) {
    // 52 letters 312 pixels wide give a 6-pixel base; a 13-pixel font height.
    EXPECT_EQ(dialog_base_x(312), 6);
    EXPECT_EQ(dialog_base_x(337), 6);  // 6.48 a letter: the sum is cut to whole letter pairs
    EXPECT_EQ(dialog_base_x(338), 7);
    EXPECT_EQ(dlu_to_px_x(370, 6), 555);
    EXPECT_EQ(dlu_to_px_x(1, 6), 2);  // 1.5 rounds away from zero
    EXPECT_EQ(dlu_to_px_y(334, 13), 543);
    EXPECT_EQ(dlu_to_px_y(5, 13), 8);
    EXPECT_EQ(dlu_to_px_y(0, 13), 0);
}
