// Improving the constant of one condition at a time, with a fixed random state.
#include "learn/improve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/random.h"
#include "data/bags.h"
#include "learn/learn_fixture.h"
#include "rules/grammar.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

using ImproveTest = LearnTest;
using ImproveDeathTest = LearnTest;

const std::vector<const char *> Sizes = {"0 pos : red 1 0 {} red", "1 pos : green 2 0 {} red",
                                         "2 pos : red 3 0 {} red", "3 neg : blue 5 0 {} red"};

// Sizes 1, 2 and 3 are positive and 5 is negative. With its constant opened up, the condition
// covers 3/1; a threshold of 3 keeps all three positives and drops the negative, so size<=1 (1/0)
// widens to size<=3 (3/0).
TEST_F(ImproveTest, ThresholdIsChosenAgainWithTheOtherConditionsFixed) {
    Trace_level = 2;
    Improve_numerical = 1;
    vec_t *d = dataset(Sizes);
    use_grammar(nullptr, d);
    rule_of("size<=1");
    OutCapture out;
    improve_antecedents(L, rule_form, pos, d);
    EXPECT_EQ(printed(rule_form), " size<=3 body_conds");
    EXPECT_EQ(out.text(),
              "// improving antecedents on :  size<=1 from rule  size<=1 body_conds (1/0)\n"
              "// generic rule :   size<='*' body_conds (3/1)\n"
              "// improved to (3/0):  size<=3 body_conds (gain = 0)\n");
}

TEST_F(ImproveTest, RejectedImprovementGivesTheConditionBack) {
    // Only one positive: the new threshold covers fewer than Min_coverage.
    Trace_level = 2;
    Improve_numerical = 1;
    vec_t *d = dataset({"0 pos : red 1 0 {} red", "1 neg : blue 5 0 {} red", "2 neg : blue 4 0 {} red"});
    use_grammar(nullptr, d);
    // This covers the positive at 1 and the negative at 4. The candidate size<=1 is purer at 1/0
    // yet is turned down, and the form must end exactly as it began.
    rule_of("size<=4.5");
    OutCapture out;
    improve_antecedents(L, rule_form, pos, d);
    EXPECT_EQ(printed(rule_form), " size<=4.5 body_conds");
    EXPECT_NE(out.text().find("// reject improvement (1/0)  size<=1 body_conds   (val="), std::string::npos)
        << out.text();
}

// The value red covers rows 0 and 2. Adding green gains the positive row 1 and still excludes
// blue, the colour of the one negative.
TEST_F(ImproveTest, SymbolSetReplacesTheValue) {
    Improve_symbolic = 1;
    vec_t *d = dataset(Sizes);
    use_grammar(nullptr, d);
    rule_of("colour=red");
    improve_antecedents(L, rule_form, pos, d);
    EXPECT_EQ(printed(rule_form), " colour=[red,green] body_conds");
    EXPECT_EQ(vmax(L->symbol_sets.sets), 1);  // the learner's, freed with it
}

TEST_F(ImproveTest, OneDrawPerPositionEvenWhenNothingQualifies) {
    vec_t *d = dataset(Sizes);
    use_grammar(nullptr, d);
    rule_of("colour=red, size<=1");
    std::string before = printed(rule_form);
    seed_random(&L->work.random, 1);
    improve_antecedents(L, rule_form, pos, d);
    EXPECT_EQ(printed(rule_form), before);
    // Three positions took the draws 41, 18467 and 6334.
    EXPECT_EQ(vmax(rule_form), 3);
    // Seeing the fourth number of seed 1 next shows that exactly three were used, so the
    // body_conds nonterminal takes a draw just as the two conditions do.
    EXPECT_EQ(next_random(&L->work.random), 26500);
}

TEST_F(ImproveDeathTest, VeryLongFormIsFatal) {
    vec_t *d = dataset(Sizes);
    use_grammar(nullptr, d);
    gsym_t g = *vref(gsym_t, form("size<=1"), 0);
    for (int i = 0; i < 1000; i++) vpush(rule_form, &g);
    // EXPECT_EXIT runs the block in a child process and matches that child's stderr, so Out is
    // pointed there; the parent's Out stays as it was.
    EXPECT_EXIT(
        {
            Out = stderr;
            improve_antecedents(L, rule_form, pos, d);
        },
        ::testing::ExitedWithCode(1), "fatal: wakile !!!!");
}

}  // namespace
