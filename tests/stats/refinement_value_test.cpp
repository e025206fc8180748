// The value of a refinement, the constants chosen for its wildcards, and the choice between a
// constant and a compared attribute.
#include "stats/refinement_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/bags.h"
#include "rules/refinement.h"
#include "stats/coverage.h"
#include "stats/information.h"
#include "stats/sampling.h"
#include "stats/stats_fixture.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

class RefinementValueTest : public GroupedStatsTest {
  protected:
    // The form in grammar form, as print_form writes it.
    static std::string printed(const vec_t *form) {
        OutCapture out;
        print_form(form);
        return out.text();
    }
    // refined valued over current on data, which stands for what current covers: I is the
    // information of data's class totals.
    double value(vec_t *refined, const vec_t *data, const char *current, int repeated = 0, int by_gain = 1) {
        vec_t view;
        dataset_view(&view, data);
        double P, N;
        count_class(pos, data, &P, &N);
        return refinement_value(W, refined, pos, &view, form(current),
                                score_basis_t{info(&Settings, P, N), by_gain}, nullptr, nullptr, repeated);
    }
};
using RefinementValueDeathTest = RefinementValueTest;

// Two reds of the class, one blue that is not.
const std::vector<const char *> Colours = {"0 pos : red 1 5 {} red", "1 pos : red 2 5 {} red",
                                           "2 neg : blue 3 1 {} red"};

TEST_F(RefinementValueTest, FixedConditionsAreCountedAsTheyStand) {
    vec_t *d = dataset(Colours);
    double I = info(&Settings, 2, 1);
    // Keeping every positive and no negative is worth p * I; keeping no positive nothing.
    EXPECT_DOUBLE_EQ(value(form("colour=red"), d, "cond"), 2 * I);
    EXPECT_EQ(value(form("colour=green"), d, "cond"), 0);
    EXPECT_DOUBLE_EQ(value(form("colour=red, size<=1"), d, "cond"), gain(&Settings, I, 1, 0));
    // Not by gain, as for a rule without negatives: refinements are worth the positives they keep.
    EXPECT_EQ(value(form("colour!=green"), d, "cond", 0, 0), 2);
}

TEST_F(RefinementValueTest, NoNewConditionIsWorthNothingAndSilent) {
    Trace_level = 4;
    vec_t *d = dataset(Colours);
    OutCapture out;
    EXPECT_EQ(value(form("cond_colour, cond"), d, "cond"), 0);       // expands nonterminals only
    EXPECT_EQ(value(form("colour=red"), d, "colour=red, cond"), 0);  // drops a nullable one
    EXPECT_EQ(out.text(), "");
}

TEST_F(RefinementValueTest, NewStretchIsWhatReplacedTheNonterminal) {
    // The conditions before and after the expanded nonterminal are the current rule's own.
    Trace_level = 3;
    vec_t *d = dataset(Colours);
    OutCapture out;
    value(form("colour=red, size<=1, cond, width>=5"), d, "colour=red, cond, width>=5");
    EXPECT_NE(out.text().find("gain of size<=1 = "), std::string::npos) << out.text();
}

TEST_F(RefinementValueTest, WildcardGetsTheBestSymbolWrittenIntoTheRefinement) {
    Trace_level = 4;
    vec_t *d = dataset(Colours);
    vec_t *refined = form("colour=red, cond, colour!=*");
    OutCapture out;
    double v = value(refined, d, "colour=red, cond");
    EXPECT_EQ(printed(refined), " colour=red cond colour!=blue");
    EXPECT_DOUBLE_EQ(v, 2 * info(&Settings, 2, 1));
    EXPECT_EQ(out.text(),
              "// wildcard values in  colour=red cond colour!='*'\n"
              "// ngain(red)=0 (covers  2/0)\n"
              "// ngain(blue)=0.830075 (covers  0/1)\n"
              "// wildcards set to  colour=red cond colour!=blue\n"
              "// (oldinfo=0.415037) gain of colour!=blue = 0.830075 (2/0)\n");
}

// The constants set_wildcards chooses for a refinement on these rows, and what it then covers.
struct wildcard_case {
    const char *name;
    std::vector<const char *> rows;
    const char *refined;
    const char *want;  // the refinement with its constants
    double want_p, want_n;
};

const wildcard_case Wildcard_cases[] = {
    // size <= 2 keeps 1, 1 and 2; on those width >= 5 drops the negative. On the whole data the
    // best width would have been 5 too, but with a negative left: the second sees the first's.
    {"two_wildcards_are_valued_in_turn",
     {"0 pos : red 1 5 {} red", "1 neg : red 1 1 {} red", "2 pos : red 2 5 {} red", "3 neg : red 9 9 {} red"},
     "size<=*, width>=*",
     " size<=2 width>=5",
     2,
     0},
    // Among the reds only, size <= 1 keeps the positive; over all, size <= 2 would keep both.
    {"fixed_conditions_narrow_before_the_wildcards_are_valued",
     {"0 pos : red 1 0 {} red", "1 neg : red 2 0 {} red", "2 pos : blue 2 0 {} red"},
     "size<=*, colour=red",
     " size<=1 colour=red",
     1,
     0},
};

TEST_F(RefinementValueTest, WildcardsAreSetOnWhatTheRestOfTheRefinementCovers) {
    for (const wildcard_case &c : Wildcard_cases) {
        SCOPED_TRACE(c.name);
        vec_t *d = dataset(c.rows);
        vec_t *refined = form(c.refined);
        vec_t view;
        dataset_view(&view, d);
        double p, n;
        set_wildcards(W, refined, pos, &view, score_basis_t{0, 0}, nullptr, nullptr, 0, &p, &n);
        EXPECT_EQ(printed(refined), c.want);
        EXPECT_EQ(p, c.want_p);
        EXPECT_EQ(n, c.want_n);
        EXPECT_EQ(vmax(d), static_cast<int>(c.rows.size()));  // the narrowing happens on views
    }
}

TEST_F(RefinementValueTest, RepeatedTestWithoutComparedAttributeGetsNothing) {
    vec_t *d = dataset(Colours);
    vec_t *refined = form("size<=3, size<=*");
    EXPECT_EQ(value(refined, d, "size<=3, cond", 1), 0);
    EXPECT_EQ(printed(refined), " size<=3 size<=0");  // the empty constant: the number 0
    My_entropy = 1;
    double I = info(&Settings, 2, 1);
    EXPECT_DOUBLE_EQ(value(form("size<=3, size<=*"), d, "size<=3, cond", 1), I - 1);
}

struct constant_case {
    const char *what;
    std::vector<const char *> data;
    int repeated;
    const char *want;  // the printed condition
    double p, n;
};
// size <= * with Attribute_comparison, gain against info(2, 1). In the first data size <= 2
// and size <= width both keep the two positives alone: the threshold stays. In the second no
// threshold separates the classes, but size <= width does.
const constant_case Constant_cases[] = {
    {"tie keeps the threshold",
     {"0 pos : red 1 2 {} red", "1 pos : red 2 3 {} red", "2 neg : red 3 1 {} red"},
     0,
     " size<=2",
     2,
     0},
    {"strictly better attribute",
     {"0 pos : red 1 2 {} red", "1 pos : red 3 4 {} red", "2 neg : red 2 1 {} red"},
     0,
     " size<=width",
     2,
     0},
    {"repeated test takes the attribute",
     {"0 pos : red 1 2 {} red", "1 pos : red 2 3 {} red", "2 neg : red 3 1 {} red"},
     1,
     " size<=width",
     2,
     0},
};

TEST_F(RefinementValueTest, ConstantOrComparedAttribute) {
    Attribute_comparison = 1;
    for (const constant_case &c : Constant_cases) {
        SCOPED_TRACE(c.what);
        vec_t *d = dataset(c.data);
        vec_t *f = form("size<=*");
        double p, n;
        vec_t view;
        dataset_view(&view, d);
        vref(gsym_t, f, 0)->value =
            best_constant(W, vref(gsym_t, f, 0), pos, &view, score_basis_t{info(&Settings, 2, 1), 1}, nullptr,
                          nullptr, c.repeated, &p, &n);
        EXPECT_EQ(printed(f), c.want);
        EXPECT_EQ(p, c.p);
        EXPECT_EQ(n, c.n);
    }
}

TEST_F(RefinementValueTest, ComparedAttributeTrace) {
    Attribute_comparison = 1;
    Trace_level = 3;
    vec_t *d = dataset(Constant_cases[1].data);
    vec_t view;
    dataset_view(&view, d);
    double p, n;
    OutCapture out;
    best_constant(W, vref(gsym_t, form("size<=*"), 0), pos, &view, score_basis_t{info(&Settings, 2, 1), 1},
                  nullptr, nullptr, 0, &p, &n);
    EXPECT_EQ(out.text(), "(oldinfo=0.415037) gain of size<=width = 0.830075 (2/0)\n");
}

TEST_F(RefinementValueTest, BagModesChooseTheirThresholdSearch) {
    MIP = 1;
    // Bag 0 holds 1 and 2, bag 1 holds 3: the bag-level search puts the threshold between 1 and 2;
    // with soft counts (E = 0.5) and counters the second instance of bag 0 is worth covering.
    vec_t *d = dataset({"0 pos : red 1 0 {} red", "0 pos : red 2 0 {} red", "1 neg : red 3 0 {} red"});
    vec_t view;
    dataset_view(&view, d);
    double p, n;
    EXPECT_EQ(best_constant(W, vref(gsym_t, form("size<=*"), 0), pos, &view, score_basis_t{0, 0}, nullptr,
                            nullptr, 0, &p, &n)
                  .num,
              1.5);
    state_array_t pos_counts = ALLOC_STATE_ARRAY(d), neg_counts = ALLOC_STATE_ARRAY(d);
    MIP_error = 0.5;
    EXPECT_EQ(best_constant(W, vref(gsym_t, form("size<=*"), 0), pos, &view, score_basis_t{0, 0}, &pos_counts,
                            &neg_counts, 0, &p, &n)
                  .num,
              2);
    EXPECT_EQ(p, 0.75);
    // Fixed conditions are counted by bags.
    EXPECT_EQ(refinement_value(W, form("size<=2"), pos, &view, form("cond"), score_basis_t{0, 0}, nullptr,
                               nullptr, 0),
              1);
    FREE_STATE_ARRAY(pos_counts);
    FREE_STATE_ARRAY(neg_counts);
}

TEST_F(RefinementValueDeathTest, FatalStops) {
    vec_t *d = dataset(Colours);
    vec_t *two = form("size<=*, width>=*");
    EXPECT_EXIT(
        {
            Out = stderr;
            MIP = 1;
            vec_t view;
            dataset_view(&view, d);
            state_array_t counts = ALLOC_STATE_ARRAY(d);
            double p = 0;
            double n = 0;
            set_wildcards(W, two, pos, &view, score_basis_t{0, 1}, &counts, &counts, 0, &p, &n);
        },
        ::testing::ExitedWithCode(1), "fatal:  je ne gere pas le cas difficile !!!");
    // The grammar reader never makes one; the record is written by hand.
    gsym_t no_operator = *vref(gsym_t, form("colour=*"), 0);
    no_operator.op = OP_NONE;
    EXPECT_EXIT(
        {
            Out = stderr;
            vec_t view;
            dataset_view(&view, d);
            double p = 0;
            double n = 0;
            best_constant(W, &no_operator, pos, &view, score_basis_t{0, 1}, nullptr, nullptr, 0, &p, &n);
        },
        ::testing::ExitedWithCode(1), "fatal: unimplemented use of '\\?' in grammar");
}

}  // namespace
