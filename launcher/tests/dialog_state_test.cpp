// dialog_state_test.cpp -- the limits "Quit" checks and the mappings behind the lists and
// sliders.
#include "dialog_state.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

// Each test gets freshly initialised state, and TearDown releases whatever text the test left in
// it.
class DialogState : public ::testing::Test {
  protected:
    launcher_state_t s;
    void SetUp() override { init_launcher_state(&s); }
    void TearDown() override { free_launcher_state(&s); }
};

TEST_F(DialogState, QuitLengthLimits) {
    std::string text(OUTPUT_TEXT_LIMIT, 'a');
    text_append(&s.output_text, text.c_str());
    EXPECT_EQ(quit_length_problem(&s), 0);
    text_append(&s.output_text, "b");
    // The result is the limit that was exceeded, not the text's length; exactly the limit still
    // passes and gives 0.
    EXPECT_EQ(quit_length_problem(&s), OUTPUT_TEXT_LIMIT);
    // Emptied first, so that only the extra parameters are over their limit in the next check.
    text_clear(&s.output_text);
    set_state_text(&s.extra_parameters, std::string(EXTRA_PARAMETERS_LIMIT + 1, 'x').c_str());
    EXPECT_EQ(quit_length_problem(&s), EXTRA_PARAMETERS_LIMIT);
    // Characters, not bytes: 1000 two-byte letters fit.
    std::string accents;
    for (int i = 0; i < EXTRA_PARAMETERS_LIMIT; i++) accents += "\xc3\xa9";
    set_state_text(&s.extra_parameters, accents.c_str());
    EXPECT_EQ(quit_length_problem(&s), 0);
}

TEST(DialogMapping, ListValues) {
    // Indexes 8, 9 and 10 all give 30: the values stop growing there.
    const int want[] = {0, 1, 2, 3, 4, 5, 10, 20, 30, 30, 30};
    for (int i = 0; i < static_cast<int>(std::size(want)); i++) EXPECT_EQ(list_value(i), want[i]) << i;
}

TEST(DialogMapping, SliderConversions) {
    EXPECT_EQ(simplify_from_slider(100, 0, 100), 2.0);
    EXPECT_EQ(simplify_from_slider(25, 0, 100), 0.5);
    // Position counts from the minimum: (15 - 10) / (20 - 10) * 2 = 1.0.
    EXPECT_EQ(simplify_from_slider(15, 10, 20), 1.0);
    EXPECT_EQ(hazard_from_slider(100, 0, 100), 100);
    // 3 * 100 / 7 is 42.86, hence 42.
    EXPECT_EQ(hazard_from_slider(3, 0, 7), 42);  // integer division truncates
    // A quarter of the way along: 10 + (30 - 10) / 4 = 15.
    EXPECT_EQ(simplify_slider_default(10, 30), 15);
}
