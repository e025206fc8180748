// The coverage test per operator and value kind, the counts and their bag-level twins, the
// ordered counts of a rule list, covered sets and soft counts.
#include "stats/coverage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/bags.h"
#include "data/names.h"
#include "rules/rule.h"
#include "stats/stats_fixture.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

using CoverageTest = StatsTest;
using CoverageDeathTest = StatsTest;

// Instances: colour size width tags shade.
const std::vector<const char *> Instances = {
    "0 pos : red 3 5 {a b} red",
    "1 pos : ? ? 2 ? blue",
    "2 neg : blue 5 5 {c} green",
    "3 neg : green 0 0 {} blue",
};

struct cover_case {
    const char *form;
    const char *want;  // one digit per instance
};
const cover_case Cover_cases[] = {
    {"", "1111"},
    {"colour=red", "1000"},
    {"colour!=red", "0011"},
    {"colour=?", "0100"},
    {"colour!=?", "1011"},
    {"colour=*", "1011"},
    {"width<=2", "0101"},
    {"size<=3", "1001"},
    {"size>=3", "1010"},
    {"size=3", "1000"},
    {"size!=3", "0011"},
    {"size<=width", "1011"},
    {"size>=width", "0011"},
    {"size=width", "0011"},
    {"size!=width", "1000"},
    {"colour=shade", "1000"},
    {"colour!=shade", "0011"},
    {"tags~a", "1000"},
    {"tags!~a", "0011"},
    {"tags=a", "1011"},
    {"tags!=a", "1011"},
    {"colour=[red blue]", "1010"},
    {"colour=[green]", "0001"},
    {"tags~[c a]", "1010"},  // the value's set shares a member with the condition's
    {"tags~[b]", "1000"},
    {"tags~[]", "0000"},
    {"colour~[red]", "0000"},  // a nominal value is no set
    {"colour=?, width<=1", "0000"},
    {"colour=?, width<=2", "0100"},
    {"body_conds, colour=red, cond", "1000"},
    {"colour=red, size>=4", "0000"},
    {"size=red", "0000"},  // a symbol constant is no number, not even 0
    {"size!=red", "1011"},
    {"size<=red", "0000"},
};

TEST_F(CoverageTest, CoversMatchesTable) {
    vec_t *d = dataset(Instances);
    for (const cover_case &c : Cover_cases) {
        SCOPED_TRACE(c.form);
        vec_t *f = form(c.form);
        std::string got;
        for (int i = 0; i < vmax(d); i++) got += covers_instance(f, vref(example_t, d, i)->inst) ? '1' : '0';
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(CoverageTest, FirstFailingConditionEndsTheTest) {
    // The second condition would stop the program if it were looked at.
    vec_t *d = dataset(Instances);
    EXPECT_EQ(covers_instance(form("colour=green, colour!=[red]"), vref(example_t, d, 0)->inst), 0);
}

TEST_F(CoverageDeathTest, SymbolSetNeedsEquality) {
    vec_t *d = dataset(Instances);
    vec_t *f = form("colour!=[red]");
    EXPECT_EXIT(
        {
            Out = stderr;
            covers_instance(f, vref(example_t, d, 0)->inst);
        },
        ::testing::ExitedWithCode(1), "fatal: sorry, OPEQ is the only possible operator with symbol_sets");
}

std::string set_text(bitset_t s) {
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    bitset_print(f, s);
    std::fclose(f);
    std::string result(text);
    std::free(text);
    free_bitset(s);
    return result;
}

// Bags: 0 covered; 1 of three instances, the second the only covered one; 2 uncovered
// negative; 3 uncovered positive of weight 0.5; 4 covered first by a negative of weight 3.
const std::vector<const char *> Bags = {
    "0 pos : red 1 1 ? red",       "1 pos : green 1 1 ? red", "1 pos : red 1 1 ? red",
    "1 pos : blue 1 1 ? red",      "2 neg : blue 1 1 ? red",  "2 neg : green 1 1 ? red",
    "3 pos 0.5 : green 1 1 ? red", "4 neg 3 : red 1 1 ? red", "4 pos : red 1 1 ? red",
};

// Every class's weight in one walk is each class's own count, single instances and bags alike.
TEST_F(CoverageTest, ClassWeightsInOneWalkAreTheCountsOfEachClass) {
    vec_t *d = dataset(Bags);
    for (int mip : {0, 1}) {
        SCOPED_TRACE(mip);
        MIP = mip;
        double weights[2] = {-1, -1};
        class_weights(d, mip, weights);
        for (int k = 0; k < 2; k++) {
            double p, n;
            count_class_by_mode(W, vref(atom_t, loaded_classes(), k)->sym, d, &p, &n);
            EXPECT_EQ(weights[k], p);
        }
    }
    MIP = 0;
}

TEST_F(CoverageTest, BagCountsByHand) {
    vec_t *d = dataset(Bags);
    vec_t *red = form("colour=red");
    double p, n;
    count_class(pos, d, &p, &n);
    EXPECT_EQ(p, 5.5);
    EXPECT_EQ(n, 5);
    count_class_MIP(pos, d, &p, &n);  // by first instances
    EXPECT_EQ(p, 2.5);
    EXPECT_EQ(n, 4);

    totals t;
    count_coverage(red, pos, d, &t.covered, &t.uncovered, &t.wrong, &t.uncovered_target);
    expect_totals(t, {6, 4.5, 3, 2.5});
    // Bag 1 first counts as uncovered, then moves to covered with its second instance.
    count_coverage_MIP(red, pos, d, &t.covered, &t.uncovered, &t.wrong, &t.uncovered_target);
    expect_totals(t, {5, 1.5, 3, 0.5});
    count_pn_MIP(red, pos, d, &p, &n);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(n, 3);

    bitset_t ps, ns;
    MIP = 1;
    covered_sets(W, red, pos, d, &ps, &ns);
    EXPECT_EQ(ps.sz, max_natex() + 1);
    EXPECT_EQ(set_text(ps), "[0,1]");
    EXPECT_EQ(set_text(ns), "[4]");
    MIP = 0;
    covered_sets(W, red, pos, d, &ps, &ns);
    EXPECT_EQ(ps.sz, vmax(d));
    EXPECT_EQ(set_text(ps), "[0,2,8]");
    EXPECT_EQ(set_text(ns), "[7]");
}

TEST_F(CoverageTest, BagWalksPassOverDecidedBags) {
    vec_t *d = dataset(Bags);
    // The instance after bag 1's covered one would stop the program if it were looked at.
    vref(example_t, d, 3)->inst = nullptr;
    vec_t *red = form("colour=red");
    totals t;
    count_coverage_MIP(red, pos, d, &t.covered, &t.uncovered, &t.wrong, &t.uncovered_target);
    expect_totals(t, {5, 1.5, 3, 0.5});
    bitset_t ps, ns;
    MIP = 1;
    covered_sets(W, red, pos, d, &ps, &ns);
    EXPECT_EQ(set_text(ps), "[0,1]");
    free_bitset(ns);
    rule_t rules[1] = {make_rule(pos, form("size<=9"), 0, 0)};
    vec_t list = {.alloc = 1, .max = 1, .item_sz = sizeof(rule_t), .data = rules};
    count_ruleset_MIP(nullptr, red, -1, pos, &list, d, &t.covered, &t.uncovered, &t.wrong,
                      &t.uncovered_target);
    EXPECT_EQ(t.covered, 6.5);  // every bag: 1 + 1 + 1 + 0.5 + 3
}

// With one instance per bag the twins count the same, whatever the weights.
TEST_F(CoverageTest, TwinsAgreeOnSingleInstanceBags) {
    vec_t *d = dataset({
        "0 pos 2 : red 1 4 {a} red",
        "1 neg : green 2 3 {b} blue",
        "2 pos 0.25 : ? 3 2 ? green",
        "3 neg 4 : blue ? 1 {a c} red",
        "4 pos : red 5 5 {} blue",
        "5 neg 1.5 : green 6 ? {c} green",
    });
    for (const char *text : {"", "colour=red", "size<=3", "size<=width", "tags~a", "colour=?",
                             "colour!=blue, width>=2", "colour=[red green]"}) {
        SCOPED_TRACE(text);
        vec_t *f = form(text);
        totals one, bag;
        count_coverage(f, pos, d, &one.covered, &one.uncovered, &one.wrong, &one.uncovered_target);
        count_coverage_MIP(f, pos, d, &bag.covered, &bag.uncovered, &bag.wrong, &bag.uncovered_target);
        expect_totals(bag, one);
        double p1, n1, p2, n2;
        count_pn(f, neg, d, &p1, &n1);
        count_pn_MIP(f, neg, d, &p2, &n2);
        EXPECT_DOUBLE_EQ(p1, p2);
        EXPECT_DOUBLE_EQ(n1, n2);
        bitset_t ps1, ns1, ps2, ns2;
        MIP = 0;
        covered_sets(W, f, pos, d, &ps1, &ns1);
        MIP = 1;
        covered_sets(W, f, pos, d, &ps2, &ns2);
        MIP = 0;
        EXPECT_EQ(set_text(ps1), set_text(ps2));
        EXPECT_EQ(set_text(ns1), set_text(ns2));
    }
    double p1, n1, p2, n2;
    count_class(neg, d, &p1, &n1);
    count_class_MIP(neg, d, &p2, &n2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(n1, n2);
}

// Rules: r0 stored 4/1 (never looked at), r1 the candidate's place, r2 size<=3 for pos,
// r3 colour=green for neg. The counts of r1..r3 start as garbage.
class RulesetTest : public StatsTest {
  protected:
    rule_t rules[4];
    vec_t list = {.alloc = 4, .max = 4, .item_sz = sizeof(rule_t), .data = rules};
    vec_t *data = nullptr;
    void SetUp() override {
        StatsTest::SetUp();
        const char *forms[4] = {"colour=red", "colour=blue", "size<=3", "colour=green"};
        symbol_t *classes[4] = {pos, neg, pos, neg};
        for (int i = 0; i < 4; i++) rules[i] = make_rule(classes[i], form(forms[i]), 9, 9);
        rules[0].p = 4;
        rules[0].n = 1;
        data = dataset({
            "0 pos : red 1 0 ? red",
            "1 neg : red 5 0 ? red",
            "2 pos : green 2 0 ? red",
            "3 neg 2 : green 6 0 ? red",
            "4 pos : blue 3 0 ? red",
            "5 neg : blue 7 0 ? red",
            "6 pos : ? 4 0 ? red",
            "7 pos : green 8 0 ? red",
        });
    }
    void expect_counts(int r, double p, double n) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rules[r].p, p);
        EXPECT_EQ(rules[r].n, n);
    }
};

TEST_F(RulesetTest, CandidateInTheMiddle) {
    vec_t *candidate = form("colour=red");
    for (int mip = 0; mip <= 1; mip++) {
        SCOPED_TRACE(mip);
        totals t;
        if (mip)
            count_ruleset_MIP(nullptr, candidate, 1, pos, &list, data, &t.covered, &t.uncovered, &t.wrong,
                              &t.uncovered_target);
        else
            count_ruleset(W, candidate, 1, pos, &list, data, &t.covered, &t.uncovered, &t.wrong,
                          &t.uncovered_target);
        // 5 and 1 stored; the candidate takes 0 and 1; r2 2 and 4; r3 3 and 7; 5 and 6 left.
        expect_totals(t, {12, 2, 3, 1});
        expect_counts(0, 4, 1);
        expect_counts(1, 9, 9);
        expect_counts(2, 2, 0);
        expect_counts(3, 2, 1);
        rules[2].p = rules[3].n = 9;
    }
}

TEST_F(RulesetTest, NoCandidateRecountsEveryRule) {
    for (int mip = 0; mip <= 1; mip++) {
        SCOPED_TRACE(mip);
        totals t;
        if (mip)
            count_ruleset_MIP(nullptr, nullptr, -1, pos, &list, data, &t.covered, &t.uncovered, &t.wrong,
                              &t.uncovered_target);
        else
            count_ruleset(W, nullptr, -1, pos, &list, data, &t.covered, &t.uncovered, &t.wrong,
                          &t.uncovered_target);
        expect_totals(t, {8, 1, 3, 1});
        expect_counts(0, 1, 1);
        expect_counts(1, 1, 1);
        expect_counts(2, 1, 0);
        expect_counts(3, 2, 1);
    }
}

TEST_F(CoverageTest, RulesetOverBagsByHand) {
    vec_t *d = dataset(Bags);
    rule_t rules[2] = {make_rule(pos, form("colour=green"), 7, 7), make_rule(pos, form("colour=red"), 9, 9)};
    vec_t list = {.alloc = 2, .max = 2, .item_sz = sizeof(rule_t), .data = rules};
    totals t;
    // The candidate colour=blue takes bags 1 (by its third instance) and 2; the red rule
    // then takes 0 and 4 (by its negative of weight 3); bag 3 stays uncovered.
    count_ruleset_MIP(nullptr, form("colour=blue"), 0, pos, &list, d, &t.covered, &t.uncovered, &t.wrong,
                      &t.uncovered_target);
    expect_totals(t, {6, 0.5, 4, 0.5});
    EXPECT_EQ(rules[0].p, 7);  // the candidate's place: neither counted nor recounted
    EXPECT_EQ(rules[1].p, 1);
    EXPECT_EQ(rules[1].n, 3);
}

// Before any bag exists (Max_natex -1) there is nothing to count, and the first call must not
// zero buffers it has not got. Defined before SoftCountsByHand, which would create them.
TEST_F(CoverageTest, SoftCountsWithoutBags) {
    vec_t *d = dataset({});
    ASSERT_EQ(max_natex(), -1);
    state_array_t earlier_pos = ALLOC_STATE_ARRAY(d), earlier_neg = ALLOC_STATE_ARRAY(d);
    MIP_error = 0.5;
    double p = -1, n = -1;
    soft_count_MIP(W, nullptr, pos, d, earlier_pos, earlier_neg, &p, &n);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(n, 0);
    FREE_STATE_ARRAY(earlier_neg);
    FREE_STATE_ARRAY(earlier_pos);
}

TEST_F(CoverageTest, SoftCountsByHand) {
    vec_t *d = dataset({
        "0 pos 7 : red 1 1 ? red",
        "0 pos : red 1 1 ? red",
        "1 pos : red 1 1 ? red",
        "1 neg : red 1 1 ? red",
        "1 pos : green 1 1 ? red",
        "2 neg : green 1 1 ? red",
        "3 pos : red 1 1 ? red",
    });
    vec_t *red = form("colour=red");
    state_array_t earlier_pos = ALLOC_STATE_ARRAY(d), earlier_neg = ALLOC_STATE_ARRAY(d);
    // Counting twice accumulates.
    count_natex_instances(red, pos, d, earlier_pos, earlier_neg);
    count_natex_instances(red, pos, d, earlier_pos, earlier_neg);
    EXPECT_EQ(std::vector<unsigned>(earlier_pos.flags, earlier_pos.flags + 4),
              (std::vector<unsigned>{4, 2, 0, 2}));
    EXPECT_EQ(std::vector<unsigned>(earlier_neg.flags, earlier_neg.flags + 4),
              (std::vector<unsigned>{0, 2, 0, 0}));
    // Earlier covered: positives 1 in bag 0, 2 in bag 3; negatives 2 in bag 1.
    FILL_STATE_ARRAY(earlier_pos, 0);
    earlier_pos.flags[0] = 1;
    earlier_pos.flags[3] = 2;
    earlier_neg.flags[1] = 2;
    struct soft_case {
        const char *form;
        double E, p, n;
    };
    const soft_case cases[] = {
        // New positives 2, 1, -, 1 and negatives -, 1, -, -:
        // p = (.5 - .5^3) + (1 - .5) + (.25 - .5^3), n = .5^2 - .5^3.
        {"colour=red", 0.5, 1.0, 0.125},
        // Only a bag with new and no earlier instances counts, and it counts 1.
        {"colour=red", 0.0, 1.0, 0.0},
        // Every instance: new positives 2, 2, -, 1, negatives -, 1, 1, -.
        {nullptr, 0.5, 0.375 + 0.75 + 0.125, 0.125 + 0.5},
        {nullptr, 0.0, 1.0, 1.0},
    };
    for (const soft_case &c : cases) {
        SCOPED_TRACE(std::string(c.form ? c.form : "(none)") + " E=" + std::to_string(c.E));
        MIP_error = c.E;
        double p = -1, n = -1;
        soft_count_MIP(W, c.form ? red : nullptr, pos, d, earlier_pos, earlier_neg, &p, &n);
        EXPECT_DOUBLE_EQ(p, c.p);
        EXPECT_DOUBLE_EQ(n, c.n);
    }
    FREE_STATE_ARRAY(earlier_neg);
    FREE_STATE_ARRAY(earlier_pos);
}

}  // namespace
