// The pruning value of a rule, and simplification by generalisation on pruning data.
#include "learn/simplify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/value_ranks.h"
#include "learn/learn_fixture.h"
#include "rules/refinement.h"
#include "rules/rule.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

using SimplifyTest = LearnTest;

const std::vector<const char *> Prune = {"0 pos : red 1 0 {} red", "1 pos : blue 1 0 {} red",
                                         "2 pos : red 5 0 {} red", "3 neg : blue 5 0 {} red"};

struct value_case {
    const char *form;
    int inside;  // 1: the rule stands at position 0 of a one-rule list; 0: at its end
    double fp_cost, fn_cost;
    double want;
};
const value_case Value_cases[] = {
    // colour = red covers 2/0; at the end (p - n) / (p + n + 2) with unit costs.
    {"colour=red", 0, 1, 1, 2.0 / 4},
    {"size<=1", 0, 1, 1, 2.0 / 4},
    {"", 0, 1, 1, 2.0 / 6},
    // -L3: ((p+1) 0.5 - (n+1) 1.5) / (p 0.5 + (n+1) 1.5 + 1).
    {"", 0, 1.5, 0.5, (4 * 0.5 - 2 * 1.5) / (3 * 0.5 + 2 * 1.5 + 1)},
    // Inside the list: 1 - (covered wrongly FP + uncovered positives FN) / 4.
    {"colour=red", 1, 1, 1, 1 - 1.0 / 4},
    {"", 1, 1, 1, 1 - 1.0 / 4},
    {"size>=5", 1, 1.5, 0.5, 1 - (1.5 + 2 * 0.5) / 4},
};

TEST_F(SimplifyTest, RuleValueCases) {
    vec_t *d = dataset(Prune);
    use_grammar(nullptr, d);
    vec_t *one_rule = own(new_vec(sizeof(rule_t), 1));
    rule_t r = {};
    vpush(one_rule, &r);
    vec_t *no_rules = own(new_vec(sizeof(rule_t), 1));
    for (const value_case &c : Value_cases) {
        SCOPED_TRACE(c.form);
        FP_cost = c.fp_cost;
        FN_cost = c.fn_cost;
        EXPECT_DOUBLE_EQ(rule_value(L, form(c.form), pos, c.inside ? one_rule : no_rules, 0, d), c.want);
    }
    EXPECT_EQ(rule_value(L, form("colour=red"), pos, one_rule, 0, dataset({})), 0);  // no example
}

TEST_F(SimplifyTest, EqualValuesMoveToTheLaterGeneralisation) {
    // On a single positive every generalisation is as good as the rule: each round takes the
    // last one generated, down to the start form. The rebuilt rule's derivation starts with a
    // step that replays body_conds, which gives one round more.
    Trace_level = 2;
    vec_t *d = dataset({"0 pos : red 1 0 {} red"});
    use_grammar(nullptr, d);
    rule_of("colour=red, size<=3");
    vec_t *rules = own(new_vec(sizeof(rule_t), 1));
    OutCapture out;
    simplify_rule(L, rule_form, rule_deriv, pos, rules, 0, d);
    EXPECT_EQ(out.text(),
              "// simplifying with 1 examples\n"
              "// initial rule [1/0 val=0.333]:  colour=red size<=3 body_conds\n"
              "// simplified to [1/0 val=0.333]  colour=red body_conds\n"
              "// simplified to [1/0 val=0.333]  body_conds\n"
              "// simplified to [1/0 val=0.333]  body_conds\n"
              "// simplified to [1/0 val=0.333]  body\n"
              "// final rule [1/0 val=0.333]:  body\n");
}

TEST_F(SimplifyTest, KeepsWhatPruningDataSupports) {
    // Dropping size <= 3 gains a positive; dropping colour = red too would add the negative.
    Trace_level = 3;
    vec_t *d = dataset(Prune);
    use_grammar(nullptr, d);
    rule_of("colour=red, size<=3");
    vec_t *rules = own(new_vec(sizeof(rule_t), 1));
    OutCapture out;
    simplify_rule(L, rule_form, rule_deriv, pos, rules, 0, d);
    EXPECT_EQ(printed(rule_form), " colour=red body_conds");
    EXPECT_NE(out.text().find("// gen 3 [2/0 val=0.500]:  colour=red body_conds\n"), std::string::npos)
        << out.text();
}

// Generalisations that cut a stretch from the middle of the rule as well as its end, with
// missing values on every attribute, at the end of the list and inside it: the one walk over
// the sample values each as its own count does.
class GeneralisationWalkTest : public LearnTest {
  protected:
    // ranked: the sample has value codes, and a copy without them values alike.
    void expect_values_as_own_counts(const std::vector<const char *> &rows, bool ranked = false) {
        vec_t *d = dataset(rows);
        use_grammar(
            "body --> looks, bounds, marks .\n"
            "looks --> . | cond_colour .\n"
            "bounds --> . | size <= * | size >= *, width <= * .\n"
            "marks --> . | tags ~ * .\n",
            d);
        vec_t *plain = nullptr;
        if (ranked) {
            rank_values(d);
            plain = own(new_vec(sizeof(example_t), vmax(d)));
            vcopy(plain, d);
            for (int i = 0; i < vmax(plain); i++) vref(example_t, plain, i)->row = 0;
        }
        vec_t *one_rule = own(new_vec(sizeof(rule_t), 1));
        rule_t r = {};
        vpush(one_rule, &r);
        vec_t *no_rules = own(new_vec(sizeof(rule_t), 1));
        for (const char *conditions : {"colour=red, size<=4, tags~a", "colour=red, tags~b", "size<=4, tags~a",
                                       "colour=blue, size<=2"}) {
            SCOPED_TRACE(conditions);
            rule_of(conditions);
            generalize_rule(&L->refiner, pos, rule_form, rule_deriv);
            ASSERT_GT(num_generalizations(&L->refiner), 1) << conditions;
            for (vec_t *rules : {no_rules, one_rule}) {
                int gens = num_generalizations(&L->refiner);
                std::vector<double> values(static_cast<size_t>(gens) + 1);
                if (MIP)
                    generalization_values_MIP(L, rule_form, pos, rules, 0, d, values.data());
                else
                    generalization_values(L, rule_form, pos, rules, 0, d, values.data());
                for (int j = 0; j < gens; j++)
                    EXPECT_EQ(values[static_cast<size_t>(j)],
                              rule_value(L, generalization(&L->refiner, j), pos, rules, 0, d))
                        << conditions << ": generalisation " << printed(generalization(&L->refiner, j));
                EXPECT_EQ(values[static_cast<size_t>(gens)], rule_value(L, rule_form, pos, rules, 0, d))
                    << conditions << ": the rule itself";
                if (plain != nullptr) {
                    std::vector<double> plain_values(values.size());
                    if (MIP)
                        generalization_values_MIP(L, rule_form, pos, rules, 0, plain, plain_values.data());
                    else
                        generalization_values(L, rule_form, pos, rules, 0, plain, plain_values.data());
                    EXPECT_EQ(values, plain_values) << conditions;
                }
            }
        }
    }
};

// Missing values on every attribute; the bags' instances differ in class and weight, stored out
// of bag order.
const std::vector<const char *> Walk_examples = {
    "0 pos : red 1 0 {a} red",    "1 pos : blue 1 4 {b} red", "2 pos : red 5 2 {} red",
    "3 neg : blue 5 0 {a b} red", "4 neg : ? 2 9 {a} red",    "5 pos 2 : red ? 1 {a} red",
    "6 neg : red 3 ? {b} red",    "7 pos : green 2 3 ? red",  "8 neg 0.5 : red 2 3 {a} red"};
const std::vector<const char *> Walk_bags = {
    "0 pos : red 1 0 {a} red",    "3 pos : blue 1 4 {b} red",     "0 pos 2 : red 5 2 {} red",
    "3 neg : blue 5 0 {a b} red", "4 neg : ? 2 9 {a} red",        "5 pos 2 : red ? 1 {a} red",
    "4 neg 3 : red 3 ? {b} red",  "5 neg 0.25 : green 2 3 ? red", "0 neg 0.5 : red 2 3 {a} red"};

TEST_F(GeneralisationWalkTest, OfExamples) { expect_values_as_own_counts(Walk_examples); }

TEST_F(GeneralisationWalkTest, OfBags) {
    MIP = 1;
    expect_values_as_own_counts(Walk_bags);
}

// Three times the bags, long enough a walk for the value codes.
TEST_F(GeneralisationWalkTest, OfRankedBags) {
    MIP = 1;
    std::vector<std::string> texts;
    for (int copy = 0; copy < 3; copy++)
        for (const char *row : Walk_bags) {
            std::string text = row;
            texts.push_back(std::to_string(std::stoi(text) + 6 * copy) + text.substr(text.find(' ')));
        }
    std::vector<const char *> rows;
    for (const std::string &t : texts) rows.push_back(t.c_str());
    expect_values_as_own_counts(rows, true);
}

TEST_F(SimplifyTest, BagLevelSampleTrace) {
    Trace_level = 2;
    MIP = 1;
    vec_t *d = dataset({"3 pos : red 1 0 {} red", "1 neg : blue 1 0 {} red", "3 pos : red 2 0 {} red"});
    use_grammar(nullptr, d);
    rule_of("colour=red");
    vec_t *rules = own(new_vec(sizeof(rule_t), 1));
    OutCapture out;
    simplify_rule(L, rule_form, rule_deriv, pos, rules, 0, d);
    EXPECT_EQ(out.text().substr(0, out.text().find("// initial")),
              "// working sample is : (3,1)\n// simplifying with 2 examples\n");
}

}  // namespace
