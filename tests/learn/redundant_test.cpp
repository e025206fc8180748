// Redundant conditions: every positive kept, the fewest negatives left, stop-listed symbols
// and thresholds that exclude nothing.
#include "learn/redundant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/names.h"
#include "learn/learn_fixture.h"
#include "rules/rule.h"
#include "stats/information.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

class RedundantTest : public LearnTest {
  protected:
    void TearDown() override { LearnTest::TearDown(); }
    rule_t rule = {};
    // The rule of pos with these conditions, counted on d; d's attribute statistics computed.
    void make(const char *conditions, vec_t *d) {
        attr_stats(d);
        use_grammar(nullptr, d);
        rule_of(conditions);
        rule = rule_t{.inst_op = 0,
                      .inst_count = 0,
                      .cl = pos,
                      .antec = rule_form,
                      .p = 0,
                      .n = 0,
                      .hyp_p = 0,
                      .hyp_n = 0,
                      .deriv = rule_deriv};
    }
};

// colour = red covers both positives and three negatives; size <= 1 and width <= 5 each keep
// the positives and one of the negatives.
const std::vector<const char *> Rows = {"0 pos : red 1 5 {} red", "1 pos : red 1 5 {} red",
                                        "2 neg : red 1 9 {} red", "3 neg : red 2 5 {} red",
                                        "4 neg : blue 1 5 {} red"};

TEST_F(RedundantTest, KeepsEveryPositiveAndLeavesTheFewestNegatives) {
    Trace_level = 2;
    Redundant_literals = 1;
    vec_t *d = dataset(Rows);
    make("colour=red", d);
    OutCapture out;
    add_redundant_conditions(L, &rule, d);
    EXPECT_EQ(printed(rule.antec), " colour=red size<=1 body_conds");
    EXPECT_EQ(rule.p, 2);
    EXPECT_EQ(rule.n, 1);
    EXPECT_EQ(out.text(),
              "// 2 examples covered by rule\n"
              "// adding redundant conditions to (2/2):\n//  colour=red body_conds\n"
              "// refined to (2/1):  colour=red size<=1 body_conds\n");
}

// What the step adds to the rule colour=red, with room for so many conditions, on these rows.
struct redundant_case {
    const char *name;
    int literals;  // Redundant_literals
    std::vector<const char *> rows;
    const char *want;  // the rule's form afterwards
    int want_n;        // the negatives it covers afterwards
};

const redundant_case Redundant_cases[] = {
    // The first condition leaves one negative, the second none: a third is not looked for.
    {"stops_when_no_negative_is_left", 3, Rows, " colour=red size<=1 width<=5 body_conds", 0},
    // The rule covers no negative: its extra condition must keep its positives and exclude as
    // many of the data's other negatives as it can.
    {"pure_rule_is_judged_against_the_other_negatives",
     1,
     {"0 pos : red 1 5 {} red", "1 pos : red 1 5 {} red", "2 neg : blue 2 5 {} red"},
     " colour=red size<=1 body_conds",
     0},
    // Without negatives nothing is added.
    {"no_negatives_no_condition",
     1,
     {"0 pos : red 1 5 {} red", "1 pos : red 2 5 {} red"},
     " colour=red body_conds",
     0},
    // Only thresholds at the ends of size and width keep both positives, and they exclude
    // nothing; no shade is common to the positives.
    {"threshold_that_excludes_nothing_is_not_added",
     1,
     {"0 pos : red 1 5 {} red", "1 pos : red 3 5 {} green", "2 neg : red 2 5 {} red"},
     " colour=red body_conds",
     1},
};

TEST_F(RedundantTest, AddsWhatExcludesNegativesAndKeepsThePositives) {
    for (const redundant_case &c : Redundant_cases) {
        SCOPED_TRACE(c.name);
        Redundant_literals = c.literals;
        vec_t *d = dataset(c.rows);
        make("colour=red", d);
        add_redundant_conditions(L, &rule, d);
        EXPECT_EQ(printed(rule.antec), c.want);
        EXPECT_EQ(rule.n, c.want_n);
    }
}

TEST_F(RedundantTest, SymbolsTheFormUsesAreStopListed) {
    Trace_level = 3;
    vec_t *d = dataset({"0 pos : red 1 5 {} red", "1 pos : green 1 5 {} red", "2 neg : red 2 5 {} red"});
    make("colour=red", d);
    vec_t *f = form("colour=red, colour!=*");
    OutCapture out;
    symbol_t *s = choose_condition_symbol(L, vref(gsym_t, f, 1), pos, d, f);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "green");  // leaves out red, the positive of the rest
    EXPECT_EQ(out.text(), "// stop-listing red\n// ncvg(green)=1 (covers  1/0)\n");
}

}  // namespace
