// Growing one rule: the refinement chosen at each step, the stop tests, levels, the categories
// of Hazard, growing that unfolds nonterminals without end, and the working samples.
#include "learn/grow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/names.h"
#include "learn/learn_fixture.h"
#include "rules/grammar.h"
#include "rules/refinement.h"
#include "rules/rule.h"
#include "support/out_capture.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

namespace {

using GrowTest = LearnTest;

// Red is what the positives share; size and width say nothing.
const std::vector<const char *> Red_pure = {"0 pos : red 5 5 {} red", "1 neg : blue 5 5 {} red",
                                            "2 pos : red 5 5 {} red", "3 neg : green 5 5 {} red",
                                            "4 pos : red 5 5 {} red", "5 neg : blue 5 5 {} red"};

TEST_F(GrowTest, PureRuleInOneStep) {
    Trace_level = 2;
    vec_t *d = dataset(Red_pure);
    use_grammar(nullptr, d);
    OutCapture out;
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, -1);
    EXPECT_EQ(printed(rule_form), " colour=red body_conds");
    EXPECT_EQ(out.text(),
              "// refining:   body\n"
              "refine:: p=3,n=3\n"
              "refine::nb natexs = 6\n"
              "// refined to (3/0):  colour=red body_conds\n");
    EXPECT_EQ(vmax(d), 6);  // the view narrows; the data keeps its examples
}

TEST_F(GrowTest, StopTests) {
    // p_new below Min_coverage stops whatever else; below the top level nothing else does; at
    // the top level a refinement that removes no negative needs room under -f.
    struct stop_case {
        int min_coverage, max_level, force;
        int c, L, p_new, n_old, n_new;
        int want;
    };
    const stop_case cases[] = {
        {4, 0, 0, 1, 0, 3, 3, 0, 1}, {1, 0, 0, 1, 0, 3, 3, 0, 0}, {1, 2, 0, 5, 1, 3, 3, 3, 0},
        {1, 0, 0, 1, 0, 3, 3, 3, 1}, {1, 0, 1, 1, 0, 3, 3, 3, 0}, {1, 0, 1, 2, 0, 3, 3, 3, 1},
    };
    for (const stop_case &c : cases) {
        Min_coverage = c.min_coverage;
        Max_rule_level = c.max_level;
        Force_refinement = c.force;
        EXPECT_EQ(stop_refining(L, c.c, c.L, 9, c.n_old, c.p_new, c.n_new), c.want)
            << c.min_coverage << " " << c.max_level << " " << c.force << " " << c.c;
    }
}

TEST_F(GrowTest, MinCoverageStopsAndLeavesTheRule) {
    Trace_level = 2;
    Min_coverage = 4;
    vec_t *d = dataset(Red_pure);
    use_grammar(nullptr, d);
    OutCapture out;
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, -1);
    EXPECT_EQ(printed(rule_form), " body");
    EXPECT_NE(out.text().find("// stopped refining (3/0)  colour=red body_conds\n"), std::string::npos)
        << out.text();
}

TEST_F(GrowTest, ForcedRefinementTakesConditionsThatRemoveNoNegative) {
    // Nothing separates the classes: without -f growing stops at the first condition; with -f2
    // it takes colour = red, and then closes the form (dropping body_conds is worth as much as
    // any condition and comes first), which leaves nothing to refine.
    const std::vector<const char *> rows = {"0 pos : red 5 5 {} red", "1 neg : red 5 5 {} red",
                                            "2 pos : red 5 5 {} red", "3 neg : red 5 5 {} red"};
    vec_t *d = dataset(rows);
    use_grammar(nullptr, d);
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, -1);
    EXPECT_EQ(num_conditions(rule_form), 0);
    Force_refinement = 2;
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, -1);
    EXPECT_EQ(printed(rule_form), " colour=red");
}

TEST_F(GrowTest, MaxConditionsEndsGrowing) {
    // colour = red, size <= 1 and width <= 5 each drop one of three negatives.
    const std::vector<const char *> rows = {"0 pos : red 1 5 {} red", "1 pos : red 1 5 {} red",
                                            "2 neg : red 2 5 {} red", "3 neg : blue 1 5 {} red",
                                            "4 neg : red 1 9 {} red"};
    vec_t *d = dataset(rows);
    use_grammar(nullptr, d);
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, 1);
    EXPECT_EQ(printed(rule_form), " colour=red body_conds");
    start_form(pos, rule_form);
    rule_deriv->max = 0;
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, -1);
    EXPECT_EQ(printed(rule_form), " colour=red size<=1 width<=5 body_conds");
}

TEST_F(GrowTest, HigherLevelsRunWhenTheLowerOffersNothing) {
    // body's only rule is at level 1: level 0 has no refinement at all.
    vec_t *d = dataset(Red_pure);
    use_grammar("!body --> cond_colour, body_conds.\n", d);
    ASSERT_EQ(Max_rule_level, 1);
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, -1);
    EXPECT_EQ(printed(rule_form), " colour=red body_conds");
}

TEST_F(GrowTest, HazardDiscountsTheNonDiscreteCategory) {
    // colour = red and size <= 1.5 both make the rule pure, with the same score: a tie goes to
    // the discrete category. Size loses its discreteness with its fractional values.
    const std::vector<const char *> rows = {"0 pos : red 1.5 0 {} red", "1 neg : blue 2.5 0 {} red",
                                            "2 pos : red 0.5 0 {} red"};
    vec_t *d = dataset(rows);
    attr_def(SIZE)->discrete = 0;
    use_grammar("body --> cond_size | cond_colour.\n", d);
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, -1);
    EXPECT_EQ(printed(rule_form), " colour=red");
    // Only the non-discrete condition is pure: without a discount it wins, with a large one not.
    const std::vector<const char *> split = {"0 pos : red 1.5 0 {} red", "1 neg : red 2.5 0 {} red",
                                             "2 pos : blue 0.5 0 {} red"};
    vec_t *e = dataset(split);
    start_form(pos, rule_form);
    rule_deriv->max = 0;
    refine_rule(L, rule_form, rule_deriv, pos, e, nullptr, nullptr, -1);
    EXPECT_EQ(printed(rule_form), " size<=1.5");
    Hazard = 1000;
    start_form(pos, rule_form);
    rule_deriv->max = 0;
    refine_rule(L, rule_form, rule_deriv, pos, e, nullptr, nullptr, -1);
    EXPECT_NE(printed(rule_form), " size<=1.5");
}

TEST_F(GrowTest, UnfoldingWithoutProgressEnds) {
    // Every refinement is worth the same here, and the first one generated always unfolds a
    // once more: without a limit the form would grow for ever.
    Trace_level = 2;
    const std::vector<const char *> rows = {"0 pos : red 5 5 {} red", "1 neg : red 5 5 {} red"};
    vec_t *d = dataset(rows);
    use_grammar("body --> a.\na --> a, b.\na --> .\nb --> cond_colour.\n", d);
    OutCapture out;
    refine_rule(L, rule_form, rule_deriv, pos, d, nullptr, nullptr, -1);
    EXPECT_EQ(num_conditions(rule_form), 0);
    EXPECT_LE(vmax(rule_form), Num_nonterminals + 2);
    EXPECT_NE(out.text().find("// stopped refining (1/1) "), std::string::npos) << out.text();
}

TEST_F(GrowTest, RuleCompleteAndLastConditionDiscrete) {
    vec_t *d = dataset(Red_pure);
    use_grammar(nullptr, d);
    EXPECT_EQ(rule_complete(&Process_grammar, form("colour=red, body_conds"), 0), 1);
    EXPECT_EQ(rule_complete(&Process_grammar, form("colour=red, body_conds"), 1), 0);
    EXPECT_EQ(rule_complete(&Process_grammar, form("colour=red, cond"), 0), 0);  // cond derives no empty form
    EXPECT_EQ(last_condition_discrete(form("size<=1, colour=red, body_conds")), 1);
    EXPECT_EQ(last_condition_discrete(form("colour=red, tags~a")), 0);
    EXPECT_EQ(last_condition_discrete(form("body_conds")), 0);
    EXPECT_EQ(has_duplicate_test(form("size<=1, colour=red, size<=4")), 1);
    EXPECT_EQ(has_duplicate_test(form("size<=1, size>=4")), 0);
    EXPECT_EQ(has_duplicate_test(form("colour!=red, colour!=blue")), 0);
}

TEST_F(GrowTest, WorkingSample) {
    // Five examples, two positive; -M3 draws three, unless no positive is there to draw.
    const std::vector<const char *> rows = {"0 pos : red 1 0 {} red", "1 neg : red 2 0 {} red",
                                            "2 neg : red 3 0 {} red", "3 pos : red 4 0 {} red",
                                            "4 neg : red 5 0 {} red"};
    vec_t *d = dataset(rows);
    vec_t *holder = nullptr;
    EXPECT_EQ(draw_working_sample(L, pos, d, &holder), d);  // no -M
    Max_sample = 3;
    vec_t *s = draw_working_sample(L, pos, d, &holder);
    ASSERT_EQ(s, holder);
    EXPECT_EQ(vmax(s), 3);
    EXPECT_EQ(draw_working_sample(L, intern_symbol("other"), d, &holder), d);
    MIP = 1;
    EXPECT_EQ(draw_working_sample(L, intern_symbol("other"), d, &holder), d);
    Max_sample = 5;
    EXPECT_EQ(draw_working_sample(L, pos, d, &holder), d);  // not more than -M
    free_vec(holder);
}

TEST_F(GrowTest, BagCountersGiveSoftStartingCounts) {
    // E = 0.5, nothing covered before: bag 0 (two positives) counts 0.75, bags 1 and 2 (one
    // negative each) 0.5. The chosen refinement is then counted by plain bags.
    Trace_level = 2;
    MIP = 1;
    MIP_error = 0.5;
    const std::vector<const char *> rows = {"0 pos : red 1 0 {} red", "0 pos : blue 1 0 {} red",
                                            "1 neg : blue 1 0 {} red", "2 neg : blue 1 0 {} red"};
    vec_t *d = dataset(rows);
    Min_coverage = 1;
    use_grammar(nullptr, d);
    state_array_t pos_counts = ALLOC_STATE_ARRAY(d), neg_counts = ALLOC_STATE_ARRAY(d);
    OutCapture out;
    refine_rule(L, rule_form, rule_deriv, pos, d, &pos_counts, &neg_counts, -1);
    EXPECT_EQ(out.text(),
              "// refining:   body\nrefine:: p=0,n=1\nrefine::nb natexs = 3\n"
              "// refined to (1/0):  colour=red body_conds\n");
    EXPECT_EQ(printed(rule_form), " colour=red body_conds");
    FREE_STATE_ARRAY(pos_counts);
    FREE_STATE_ARRAY(neg_counts);
}

TEST_F(GrowTest, SoftCountsBelowOneNegativeMakeTheRuleComplete) {
    // n = 0.5 truncates to 0: the start form, whose nonterminals derive nothing, is complete.
    MIP = 1;
    MIP_error = 0.5;
    const std::vector<const char *> rows = {"0 pos : red 1 0 {} red", "1 neg : blue 1 0 {} red"};
    vec_t *d = dataset(rows);
    use_grammar(nullptr, d);
    state_array_t pos_counts = ALLOC_STATE_ARRAY(d), neg_counts = ALLOC_STATE_ARRAY(d);
    refine_rule(L, rule_form, rule_deriv, pos, d, &pos_counts, &neg_counts, -1);
    EXPECT_EQ(printed(rule_form), " body");
    FREE_STATE_ARRAY(pos_counts);
    FREE_STATE_ARRAY(neg_counts);
}

}  // namespace
