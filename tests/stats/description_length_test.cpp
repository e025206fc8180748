// Subset and theory costs, the exceptions cost on both sides, deletion savings, compression
// gains and the description length of a rule list. Expected bits were worked out by hand from
// the cost formulas; the comments give the terms, S(n, k, p) being the subset cost.
#include "stats/description_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rules/grammar.h"
#include "stats/stats_fixture.h"
#include "support/process_settings.h"

namespace {

// N = 10 possible conditions; W->class_freq pos 6, neg 4 (pos is class 0, neg class 1).
class DescriptionLengthTest : public StatsTest {
  protected:
    int saved_num_conditions = 0;
    void SetUp() override {
        StatsTest::SetUp();
        ASSERT_EQ(pos->indx, 0);
        ASSERT_EQ(neg->indx, 1);
        saved_num_conditions = Num_conditions;
        Num_conditions = 10;
        set_class_freq(6, 4);
    }
    void TearDown() override {
        free_vec(W->class_freq);
        W->class_freq = nullptr;
        Num_conditions = saved_num_conditions;
        StatsTest::TearDown();
    }
    void set_class_freq(double pos_weight, double neg_weight) {
        take_classes(W);
        free_vec(W->class_freq);
        W->class_freq = new_vec(sizeof(double), 2);
        vpush(W->class_freq, &pos_weight);
        vpush(W->class_freq, &neg_weight);
    }
    // A list to place candidates at position 1 of, on Ten: the first rule gives its stored
    // counts, the second is the one a candidate stands for, the last two are counted.
    std::vector<rule_t> four_rules() {
        return {make_rule(pos, form("colour=green"), 2, 1), make_rule(pos, form("colour=blue"), 9, 9),
                make_rule(pos, form("size>=6"), 0, 0), make_rule(pos, form("colour=red"), 0, 0)};
    }
};
using DescriptionLengthDeathTest = DescriptionLengthTest;

vec_t rule_list(std::vector<rule_t> &rules) {
    return vec_t{.alloc = static_cast<int>(rules.size()),
                 .max = static_cast<int>(rules.size()),
                 .item_sz = sizeof(rule_t),
                 .data = rules.data()};
}

// Ten examples, one per bag: colour size width tags shade.
const std::vector<const char *> Ten = {
    "0 pos : red 1 1 ? red",   "1 pos : red 2 1 ? red",  "2 pos : green 3 1 ? red",
    "3 pos : green 4 1 ? red", "4 pos : blue 5 1 ? red", "5 neg : red 6 1 ? red",
    "6 neg : blue 7 1 ? red",  "7 neg : blue 8 1 ? red", "8 neg : green 9 1 ? red",
    "9 pos : blue 10 1 ? red",
};

TEST_F(DescriptionLengthTest, SubsetCostEdges) {
    struct {
        double n, k, p, want;
    } cases[] = {
        {10, 0, 0, 0},  // nothing marked at rate 0
        {4, 4, 1, 0},   // everything marked at rate 1
        {7, 7, 1, 0},
        {4, 2, 0.5, 4},                   // one bit per item
        {3, 0, 0.5, 3},                   // whatever k, at rate 1/2
        {10, 1, 0.1, 4.689955935892812},  // -log2 0.1 - 9 log2 0.9
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "S(" << c.n << ", " << c.k << ", " << c.p << ")");
        double bits = subset_cost(c.n, c.k, c.p);
        EXPECT_NEAR(bits, c.want, 1e-12);
        EXPECT_FALSE(std::signbit(bits)) << "a cost of nothing prints as -0";
    }
}

TEST_F(DescriptionLengthTest, TheoryCostMatchesTable) {
    struct {
        int num_conditions;
        const char *form;
        double want;
    } cases[] = {
        {10, "", 0},
        {10, "colour=red", 2.344978},
        {10, "colour=red, size<=3", 4.109640},
        {10, "colour=red, size<=3, width>=1, tags~a", 6.854753},
        {10, "body_conds, colour=red, cond", 2.344978},  // nonterminals are free
        {0, "", 0},                                      // no possible condition: k/N has no value
    };
    for (double factor : {1.0, 2.0}) {
        Theory_cost_factor = factor;  // -S 2 doubles every theory cost
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "S=" << factor << " N=" << c.num_conditions << " " << c.form);
            Num_conditions = c.num_conditions;
            double bits = theory_cost(W, form(c.form));
            EXPECT_NEAR(bits, factor * c.want, 1e-6);
            EXPECT_FALSE(std::signbit(bits));
        }
    }
}

TEST_F(DescriptionLengthTest, ExceptionsCostByHand) {
    struct {
        const char *what;
        double freq_pos, freq_neg;
        int reorder;
        double fp_cost, fn_cost;
        int cls;  // 0 pos, 1 neg
        double cov, uncov, fp, fn;
        double want;
        int entropy;  // entropy class ordering
    } cases[] = {
        // r = 6/10, E = 2: S(8, 1, 0.6*2/8) + log2 11 + S(2, 1, 1/2)
        {"covered side larger", 6, 4, 0, 1, 1, 0, 8, 2, 1, 1, 9.837654},
        // r = 6/10, E = 3: S(8, 2, 0.4*3/8) + log2 11 + S(2, 1, 1/2)
        {"uncovered side larger", 6, 4, 0, 1, 1, 0, 2, 8, 1, 2, 12.340154},
        // Ties go to the covered side: S(5, 1, 0.6*2/5) + log2 11 + S(5, 1, 1/5)
        {"equal sides", 6, 4, 0, 1, 1, 0, 5, 5, 1, 1, 10.711680},
        // S(5, 1, 0.6*1/5) + log2 6
        {"nothing uncovered", 6, 4, 0, 1, 1, 0, 5, 0, 1, 0, 6.381554},
        // S(4, 1, 0.4*1/4) + log2 5
        {"nothing covered", 6, 4, 0, 1, 1, 0, 0, 4, 0, 1, 6.099865},
        // r = 4/10 among all classes: S(8, 2, 0.6*3/8) + log2 11 + S(2, 1, 1/2)
        {"reordering counts every class", 6, 4, 1, 1, 1, 1, 2, 8, 1, 2, 11.969829},
        // Entropy ordering handles no class first: as with reordering, not r = 4/4 for the last
        {"entropy ordering counts every class", 6, 4, 0, 1, 1, 1, 2, 8, 1, 2, 11.969829, 1},
        // r = 4/4: the predicted rate is 0, so S(8, fn, 0) = 0 whatever fn; log2 11 + S(2, 1, 1/2)
        {"last class, fn 2", 6, 4, 0, 1, 1, 1, 2, 8, 1, 2, 5.459432},
        {"last class, fn 5", 6, 4, 0, 1, 1, 1, 2, 8, 1, 5, 5.459432},
        // -L 3, E = 0.5 + 1.5: S(8, 1.5, 0.6*2/8) + log2 13 + S(4, 0.5, 1/4)
        {"weighted errors", 6, 4, 0, 1.5, 0.5, 0, 8, 4, 1, 1, 11.782544},
        // No weight from neg on: no share, no predicted rate; log2 11 + S(2, 1, 1/2)
        {"classes without weight, uncovered larger", 6, 0, 0, 1, 1, 1, 2, 8, 1, 2, 5.459432},
        {"classes without weight, covered larger", 6, 0, 0, 1, 1, 1, 8, 2, 1, 1, 5.459432},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        set_class_freq(c.freq_pos, c.freq_neg);
        Reorder_rules = c.reorder;
        W->shares_among_all_classes = c.entropy;
        FP_cost = c.fp_cost;
        FN_cost = c.fn_cost;
        EXPECT_NEAR(exceptions_cost(W, c.cls == 0 ? pos : neg, c.cov, c.uncov, c.fp, c.fn), c.want, 1e-6);
    }
}

TEST_F(DescriptionLengthDeathTest, ExceptionsCostNeedsExamples) {
    EXPECT_DEATH(exceptions_cost(W, pos, 0, 0, 0, 0), "Assertion `cov>0 \\|\\| uncov>0' failed");
}

TEST_F(DescriptionLengthTest, DeletionSavingByHand) {
    struct {
        const char *what;
        double fp_cost, fn_cost;
        int cls;  // of the rule: 0 pos, 1 neg
        double p, n;
        totals before;
        int deleted;
        double saving;
        totals after;
    } cases[] = {
        {"good rule kept", 1, 1, 0, 2, 1, {3, 3, 1, 3}, 0, 0, {3, 3, 1, 3}},
        // The same counts costed for class neg (r = 1) save bits.
        {"rule's own class", 1, 1, 1, 2, 1, {3, 3, 1, 3}, 1, 1.929940, {0, 6, 0, 5}},
        // Ratio 1.5 / 2.5 under -L 3: deleted although it costs bits.
        {"weighted ratio decides", 1.5, 0.5, 0, 2, 1, {3, 3, 1, 3}, 1, -1.949708, {0, 6, 0, 5}},
        {"ratio of exactly 1/2 deletes", 1, 1, 0, 1, 1, {3, 3, 2, 3}, 1, -3.679700, {1, 5, 1, 4}},
        {"saving alone deletes", 1, 1, 0, 5, 0, {15, 3, 5, 3}, 1, 3.413800, {10, 8, 5, 8}},
        {"covering nothing saves its theory", 1, 1, 0, 0, 0, {3, 3, 1, 3}, 1, 2.344978, {3, 3, 1, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FP_cost = c.fp_cost;
        FN_cost = c.fn_cost;
        rule_t r = make_rule(c.cls == 0 ? pos : neg, form("colour=red"), c.p, c.n);
        totals t = c.before;
        double saving = -99;
        EXPECT_EQ(deletion_saving(W, &r, &t.covered, &t.uncovered, &t.wrong, &t.uncovered_target, &saving),
                  c.deleted);
        EXPECT_NEAR(saving, c.saving, 1e-6);
        expect_totals(t, c.after);
    }
}

// Ten such examples in six bags, with classes and weights that differ within a bag, stored
// out of bag order.
const std::vector<const char *> Ten_in_bags = {
    "0 pos : red 1 1 ? red",   "2 pos : green 3 1 ? red",   "0 pos 2 : blue 5 1 ? red",
    "5 neg : blue 7 1 ? red",  "2 neg 0.5 : red 6 1 ? red", "7 neg : blue 8 1 ? red",
    "1 pos : red 2 1 ? red",   "5 neg 3 : green 9 1 ? red", "7 pos 0.25 : blue 10 1 ? red",
    "3 pos : green 4 1 ? red",
};

TEST_F(DescriptionLengthTest, LaterDeletionsSumOnRunningTotals) {
    vec_t *d = dataset(Ten);
    std::vector<rule_t> rules = four_rules();
    vec_t list = rule_list(rules);
    totals t;
    double savings = later_deletion_savings(W, nullptr, pos, &list, 1, d, &t.covered, &t.uncovered, &t.wrong,
                                            &t.uncovered_target);
    // Counted: 3 stored + size>=6 (1/4) + colour=red (2/0) covered, 5 wrong, 3 positives left.
    // size>=6 goes by its ratio 4/5 although deleting it costs 0.913262 bits; colour=red,
    // judged on the totals without size>=6, stays.
    EXPECT_NEAR(savings, -0.913262, 1e-6);
    expect_totals(t, {5, 8, 1, 4});
    ASSERT_EQ(vmax(&list), 4);
    EXPECT_EQ(rules[0].p, 2);
    EXPECT_EQ(rules[1].p, 9);
    EXPECT_EQ(rules[2].p, 1);
    EXPECT_EQ(rules[2].n, 4);
    EXPECT_EQ(rules[3].p, 2);
    EXPECT_EQ(rules[3].n, 0);
}

TEST_F(DescriptionLengthTest, CompressionGainInsideTheList) {
    vec_t *d = dataset(Ten);
    std::vector<rule_t> rules = four_rules();
    vec_t list = rule_list(rules);
    // Without the candidate, as above: X(5, 8, 1, 4) = 17.077145 with savings -0.913262.
    // With colour=red (2/1) at 1: size>=6 takes 1/3 and goes by its ratio (-1.147691), the
    // red rule is left covering nothing and goes (2.344978), X(6, 7, 2, 4) = 17.311575.
    // Gain: (17.077145 + 0.913262) - (2.344978 + 17.311575 - 1.197286).
    EXPECT_NEAR(compression_gain(W, form("colour=red"), pos, &list, 1, d), -0.468860, 1e-6);
    EXPECT_EQ(rules[2].n, 3);  // counted last with the candidate in place
}

TEST_F(DescriptionLengthTest, GainsTogetherAreTheGainsInTurn) {
    // The revision choice asks for three gains at once: they and the counts the later rules are
    // left with must be those of three calls in turn, at every position and for either class,
    // for examples and for bags.
    const vec_t *forms[] = {form("colour=red"), form("size>=3, colour=blue"), form("colour=green")};
    for (int mip : {0, 1}) {
        MIP = mip;
        vec_t *d = dataset(mip ? Ten_in_bags : Ten);
        for (int a = 0; a <= 4; a++) {
            for (symbol_t *second : {pos, neg}) {
                SCOPED_TRACE(testing::Message()
                             << "bags " << mip << ", position " << a << ", second class " << second->name);
                const symbol_t *classes[] = {pos, second, second};
                std::vector<rule_t> one_by_one = four_rules(), together = four_rules();
                vec_t list1 = rule_list(one_by_one), list2 = rule_list(together);
                double want[3], got[3];
                for (int q = 0; q < 3; q++) want[q] = compression_gain(W, forms[q], classes[q], &list1, a, d);
                compression_gains(W, 3, forms, classes, &list2, a, d, nullptr, nullptr, got);
                for (int q = 0; q < 3; q++) EXPECT_EQ(got[q], want[q]) << "gain " << q;
                for (size_t j = 0; j < one_by_one.size(); j++) {
                    EXPECT_EQ(together[j].p, one_by_one[j].p) << "rule " << j;
                    EXPECT_EQ(together[j].n, one_by_one[j].n) << "rule " << j;
                }
            }
        }
    }
}

TEST_F(DescriptionLengthTest, CompressionGainAtTheEnd) {
    // The examples a rule list of one rule (3/1 stored) has left.
    vec_t *d = dataset({"0 pos : red 1 1 ? red", "1 pos : red 2 1 ? red", "4 pos : blue 5 1 ? red",
                        "5 neg : red 6 1 ? red", "6 neg : blue 7 1 ? red", "9 pos : blue 10 1 ? red"});
    std::vector<rule_t> rules = {make_rule(pos, form("colour=green"), 3, 1)};
    vec_t list = rule_list(rules);
    vec_t *red = form("colour=red");
    totals t0, t1;
    EXPECT_EQ(later_deletion_savings(W, nullptr, pos, &list, 1, d, &t0.covered, &t0.uncovered, &t0.wrong,
                                     &t0.uncovered_target),
              0);
    expect_totals(t0, {4, 6, 1, 4});  // every example of the data uncovered
    EXPECT_EQ(later_deletion_savings(W, red, pos, &list, 1, d, &t1.covered, &t1.uncovered, &t1.wrong,
                                     &t1.uncovered_target),
              0);
    expect_totals(t1, {7, 3, 2, 2});
    // X(4, 6, 1, 4) - (T(colour=red) + X(7, 3, 2, 2)) = 14.214319 - (2.344978 + 12.331565)
    EXPECT_NEAR(compression_gain(W, red, pos, &list, 1, d), -0.462224, 1e-6);
    EXPECT_EQ(rules[0].p, 3);
    EXPECT_EQ(rules[0].n, 1);
}

TEST_F(DescriptionLengthTest, RulesetDlenRecountsEveryRule) {
    vec_t *d = dataset(Ten);
    std::vector<rule_t> rules = {make_rule(pos, form("colour=red"), 99, 99),
                                 make_rule(pos, form("colour=blue, size>=5"), 99, 99)};
    vec_t list = rule_list(rules);
    // colour=red takes 0, 1, 5 (2/1); the blue rule 4, 6, 7, 9 (2/2); 2, 3 and 8 are left.
    // X(7, 3, 3, 2) + T(1 condition) + T(2 conditions).
    EXPECT_NEAR(ruleset_dlen(W, pos, &list, d), 19.565535, 1e-6);
    EXPECT_EQ(rules[0].p, 2);
    EXPECT_EQ(rules[0].n, 1);
    EXPECT_EQ(rules[1].p, 2);
    EXPECT_EQ(rules[1].n, 2);
    // -S 2 doubles the theory part only: + 2.344978 + 4.109640.
    Theory_cost_factor = 2;
    EXPECT_NEAR(ruleset_dlen(W, pos, &list, d), 26.020153, 1e-6);
    // Without examples (the class order by description length on an empty training file)
    // only the theory is coded: it stopped the run before.
    Theory_cost_factor = 1;
    EXPECT_NEAR(ruleset_dlen(W, pos, &list, dataset({})), 2.344978 + 4.109640, 1e-6);
}

TEST_F(DescriptionLengthTest, RulesetDlenCountsBagsUnderMIP) {
    vec_t *d = dataset({"0 pos : red 1 1 ? red", "0 pos : green 1 1 ? red", "1 neg : blue 1 1 ? red",
                        "2 pos : green 1 1 ? red", "3 neg : red 1 1 ? red", "3 neg : red 1 1 ? red"});
    std::vector<rule_t> rules = {make_rule(pos, form("colour=red"), 0, 0)};
    vec_t list = rule_list(rules);
    // Instances: X(3, 3, 2, 2) + T(1), colour=red 1/2.
    EXPECT_NEAR(ruleset_dlen(W, pos, &list, d), 10.873005, 1e-6);
    EXPECT_EQ(rules[0].n, 2);
    // Bags 0 and 3 covered, 1 and 2 not: X(2, 2, 1, 1) + T(1), colour=red 1/1.
    MIP = 1;
    EXPECT_NEAR(ruleset_dlen(W, pos, &list, d), 8.725800, 1e-6);
    EXPECT_EQ(rules[0].p, 1);
    EXPECT_EQ(rules[0].n, 1);
}

}  // namespace
