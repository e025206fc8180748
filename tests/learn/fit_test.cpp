// Fitting one class's rule list: the stop test, covering, revisions and replacements, the
// entropy class choice, soft bag counts and empty data.
#include "learn/fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/names.h"
#include "learn/learn_fixture.h"
#include "learn/simplify.h"
#include "rules/grammar.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/description_length.h"
#include "stats/later_cover.h"
#include "stats/sampling.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

class FitTest : public LearnTest {
  protected:
    vec_t *rules = nullptr;
    void TearDown() override {
        free_rule_list(rules);
        free_vec(L->work.class_freq);
        L->work.class_freq = nullptr;
        LearnTest::TearDown();
    }
    // The grammar (default when null) for d, and the class weights of d.
    void prepare(vec_t *d, const char *grammar = nullptr) {
        use_grammar(grammar, d);
        take_classes(&L->work);
        L->work.class_freq = new_vec(sizeof(double), 2);
        for (int k = 0; k < loaded_class_count(); k++) {
            double P, N;
            count_class(vref(atom_t, loaded_classes(), k)->sym, d, &P, &N);
            vpush(L->work.class_freq, &P);
        }
    }
    // A list holding one rule of pos with these conditions.
    void list_of(const char *conditions) {
        rules = new_vec(sizeof(rule_t), 4);
        rule_of(conditions);
        rule_t r = {};
        r.cl = pos;
        r.antec = new_vec(sizeof(gsym_t), 4);
        r.deriv = new_vec(sizeof(deriv_step_t), 4);
        vcopy(r.antec, rule_form);
        vcopy(r.deriv, rule_deriv);
        vpush(rules, &r);
    }
    std::string listing() {
        std::string s;
        for (int i = 0; i < vmax(rules); i++) {
            OutCapture out;
            print_rule(Out, vref(rule_t, rules, i));
            s += out.text() + "\n";
        }
        return s;
    }
};

// Red positives, a few blue and green negatives: one pure rule does it.
const std::vector<const char *> Red = {"0 pos : red 1 5 {} red",  "1 pos : red 2 5 {} red",
                                       "2 pos : red 3 5 {} red",  "3 pos : red 4 5 {} red",
                                       "4 neg : blue 1 5 {} red", "5 neg : green 2 5 {} red",
                                       "6 neg : blue 3 5 {} red", "7 neg : green 4 5 {} red"};

TEST_F(FitTest, CoveringStopsWhenNothingOfTheClassIsLeft) {
    Noisy = 0;
    Optimizations = 0;
    Trace_level = 1;
    vec_t *d = dataset(Red);
    prepare(d);
    OutCapture out;
    rules = fit_rules(L, d, pos, Optimizations);
    EXPECT_EQ(listing(), "pos :- colour=red (4/0).\n");
    EXPECT_EQ(out.text(),
              "// r1 added [m=4,v=1.000] pos :- colour=red (4/0).\n"
              "// current ruleset for pos\n"
              "//    pos :- colour=red (4/0).\n");
    EXPECT_EQ(vmax(d), 8);
}

struct reject_case {
    const char *what;
    const char *form;
    // Handed to reject_rule as they are, not counted from the data: colour=red covers 4/0 in Red,
    // yet one case claims 2/2.
    int p, n;
    double max_decompression;
    // Starting values of the two running figures that reject_rule updates through pointers.
    double accum_before, best_before;
    int want;
    const char *trace;  // at level 1; null for none
};
// The first two cases are rejected without a message. An error ratio of 2 / (2 + 2) = 0.5 is
// already too large. In the last case the sum starts 110 below the best where 64 is allowed, and
// the rule's own gain does not make up the difference.
const reject_case Reject_cases[] = {
    {"too few positives", "colour=red", 1, 0, 64, 0, 0, 1, ""},
    {"no condition", "body_conds", 4, 0, 64, 0, 0, 1, ""},
    {"accepted", "colour=red", 4, 0, 64, 0, 0, 0, ""},
    {"error ratio of exactly one half", "colour=red", 2, 2, 64, 0, 0, 1,
     "// rejected [error rate too large] colour=red\n"},
    {"fallen below the best", "colour=red", 4, 0, 64, -100, 10, 1,
     "// rejected [description length too large] colour=red\n"},
};

TEST_F(FitTest, RejectRuleCases) {
    Trace_level = 1;
    vec_t *d = dataset(Red);
    prepare(d);
    vec_t *empty = own(new_vec(sizeof(rule_t), 1));
    for (const reject_case &c : Reject_cases) {
        SCOPED_TRACE(c.what);
        Max_decompression = c.max_decompression;
        double accum = c.accum_before, best = c.best_before;
        OutCapture out;
        EXPECT_EQ(reject_rule(L, form(c.form), pos, c.p, c.n, empty, d, &accum, &best), c.want);
        EXPECT_EQ(out.text(), c.trace);
    }
}

TEST_F(FitTest, CompressionAccumulatesAndBestFollowsIt) {
    Trace_level = 2;
    vec_t *d = dataset(Red);
    prepare(d);
    vec_t *empty = own(new_vec(sizeof(rule_t), 1));
    double accum = 1, best = 2;
    OutCapture out;
    reject_rule(L, form("colour=red"), pos, 4, 0, empty, d, &accum, &best);
    double g = compression_gain(&L->work, form("colour=red"), pos, empty, 0, d);
    EXPECT_DOUBLE_EQ(accum, 1 + g);
    EXPECT_DOUBLE_EQ(best, std::max(2.0, 1 + g));
    char want[100];
    std::snprintf(want, sizeof want, "// final rule compression is %g (best %g)\n", accum, best);
    EXPECT_EQ(out.text(), want);
}

// The three ends of a revision on clean data: the old rule kept, revised or replaced.
struct revision_case {
    const char *name;
    std::vector<const char *> rows;
    const char *old_rule;
    int improve_numerical;
    const char *listing;  // the list after the pass; null: only rule 1's positives are checked
    const char *choice;   // the start of the trace line that names the choice
};
const revision_case Revision_cases[] = {
    // An old rule as good as any other stays.
    {"kept", Red, "colour=red", 0, "pos :- colour=red (4/0).\n", "// r1 retained [m=4,c="},
    // The old threshold size <= 2 leaves two positives out; improving it gives size <= 4, the
    // rule grown from scratch too: a tie between them goes to the revision.
    {"revised",
     {"0 pos : red 1 5 {} red", "1 pos : blue 2 5 {} red", "2 pos : red 3 5 {} red",
      "3 pos : blue 4 5 {} red", "4 neg : red 6 5 {} red", "5 neg : blue 7 5 {} red",
      "6 neg : red 8 5 {} red", "7 neg : blue 9 5 {} red"},
     "size<=2",
     1,
     "pos :- size<=4 (4/0).\n",
     "// r1 revised [m=4,c="},
    // A poor old rule gives way to the rule grown from scratch.
    {"replaced", Red, "size<=2", 0, nullptr, "// r1 replaced [m="},
};

TEST_F(FitTest, RevisionKeepsImprovesOrReplacesTheOldRule) {
    for (const revision_case &c : Revision_cases) {
        SCOPED_TRACE(c.name);
        set_default_settings();
        Noisy = 0;
        Trace_level = 1;
        Improve_numerical = c.improve_numerical;
        free_rule_list(rules);
        rules = nullptr;
        vec_t *d = dataset(c.rows);
        prepare(d);
        list_of(c.old_rule);
        OutCapture out;
        fit_pass(L, d, pos, rules);
        if (c.listing != nullptr)
            EXPECT_EQ(listing(), c.listing);
        else
            EXPECT_EQ(vref(rule_t, rules, 0)->p, 4);
        EXPECT_NE(out.text().find(c.choice), std::string::npos) << out.text();
        free_vec(L->work.class_freq);
        L->work.class_freq = nullptr;
    }
}

TEST_F(FitTest, OptimisationInstallsNoRuleWithoutConditions) {
    // pos is the majority and no attribute tells the classes apart well, so pruning often takes
    // a candidate back to no condition at all, which would then cover everything the earlier
    // rules leave: every later rule and the default would decide nothing.
    std::vector<std::string> lines;
    const char *colours[] = {"red", "green", "blue"};
    for (int k = 0; k < 60; k++)
        lines.push_back(std::to_string(k) + (k % 4 == 3 ? " neg : " : " pos : ") + colours[(k * 7 / 3) % 3] +
                        " " + std::to_string((k * 37) % 10 + 1) + " " + std::to_string((k * 13) % 7) +
                        " {} red");
    std::vector<const char *> texts;
    for (const std::string &l : lines) texts.push_back(l.c_str());
    vec_t *d = dataset(texts);
    prepare(d);
    Trace_level = 2;
    OutCapture out;
    rules = fit_rules(L, d, pos, Optimizations);
    for (int i = 0; i < vmax(rules); i++)
        EXPECT_GT(num_conditions(vref(rule_t, rules, i)->antec), 0) << listing() << out.text();
    // The condition-less revision is still offered, at no gain.
    EXPECT_NE(out.text().find(" rev=-inf new="), std::string::npos) << out.text();
}

// Optimisation passes read the later rules' coverage from a cache by serial number, which data
// whose serial numbers repeat turn off: the same rows learn the same rules and trace either way.
TEST_F(FitTest, PassesLearnTheSameWithTheCoverageCacheAndWithout) {
    struct setting_case {
        const char *name;
        int noisy, reorder, entropy;
    };
    const setting_case Cases[] = {
        {"clean", 0, 0, 0}, {"noisy", 1, 0, 0}, {"reordered", 0, 1, 0}, {"entropy", 0, 0, 1}};
    const char *colours[] = {"red", "green", "blue"};
    for (const setting_case &c : Cases) {
        SCOPED_TRACE(c.name);
        std::string runs[2];
        for (int repeated = 0; repeated <= 1; repeated++) {
            std::vector<std::string> lines;
            for (int k = 0; k < 150; k++) {
                int serial = repeated && k == 149 ? 0 : k;
                lines.push_back(std::to_string(serial) + ((k * 11) % 5 < 2 ? " neg " : " pos ") +
                                std::to_string(0.5 + k % 3 * 0.25) + " : " + colours[(k * 7 / 3) % 3] + " " +
                                std::to_string((k * 37) % 10 + 1) + " " + std::to_string((k * 13) % 7) +
                                " {} red");
            }
            std::vector<const char *> texts;
            for (const std::string &l : lines) texts.push_back(l.c_str());
            vec_t *d = dataset(texts);
            set_default_settings();
            Noisy = c.noisy;
            Reorder_rules = c.reorder;
            if (c.entropy) Class_order = ORDER_ENTROPY;
            Trace_level = 2;
            free_vec(L->work.class_freq);
            prepare(d);
            seed_random(&L->work.random, 1);
            free_rule_list(rules);
            OutCapture out;
            rules = fit_rules(L, d, c.entropy ? nullptr : pos, 2);
            // The trace counts the distinct serial numbers; everything else must agree.
            std::string text = out.text(), kept;
            for (size_t at = 0, end; at < text.size(); at = end + 1) {
                end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                if (text.compare(at, 17, "refine::nb natexs") != 0) kept += text.substr(at, end + 1 - at);
            }
            runs[repeated] = kept + listing();
            EXPECT_EQ(later_cover_firsts(&L->work.later_cover) == nullptr, repeated == 1);
        }
        EXPECT_EQ(runs[0], runs[1]);
        EXPECT_NE(runs[0].find("optimizing rules ---pass 2 of 2"), std::string::npos);
    }
}

// Whole weights known in advance let the passes count class totals once, take the start
// form's count from the split and skip the scan for negative weights: the traces (quiet, and
// with every growing step's counts), the rules, the order the data are left in and the
// generator must be those of the walks.
TEST_F(FitTest, PassesLearnTheSameWhenTheWeightsAreKnownWhole) {
    const char *colours[] = {"red", "green", "blue"};
    for (int noisy_and_trace : {1, 2, 11, 12}) {
        int noisy = noisy_and_trace / 10, trace = noisy_and_trace % 10;
        SCOPED_TRACE(noisy_and_trace);
        std::string runs[2];
        std::vector<int> orders[2];
        uint32_t states[2] = {};
        for (int known = 0; known <= 1; known++) {
            std::vector<std::string> lines;
            for (int k = 0; k < 150; k++)
                lines.push_back(std::to_string(k) + ((k * 11) % 5 < 2 ? " neg " : " pos ") +
                                std::to_string(1 + k % 3) + " : " + colours[(k * 7 / 3) % 3] + " " +
                                std::to_string((k * 37) % 10 + 1) + " " + std::to_string((k * 13) % 7) +
                                " {} red");
            std::vector<const char *> texts;
            for (const std::string &l : lines) texts.push_back(l.c_str());
            vec_t *d = dataset(texts);
            set_default_settings();
            Noisy = noisy;
            Min_coverage = 4;  // steps short of it must stop
            Trace_level = trace;
            free_vec(L->work.class_freq);
            prepare(d);
            seed_random(&L->work.random, 1);
            L->whole_first = known ? d->data : nullptr;
            L->whole_count = known ? vmax(d) : 0;
            free_rule_list(rules);
            OutCapture out;
            rules = fit_rules(L, d, pos, 2);
            runs[known] = out.text() + listing();
            for (int i = 0; i < vmax(d); i++) orders[known].push_back(vref(example_t, d, i)->natex_index);
            states[known] = L->work.random.state;
            L->whole_first = nullptr;
            L->whole_count = 0;
        }
        EXPECT_EQ(runs[0], runs[1]);
        EXPECT_EQ(orders[0], orders[1]);
        EXPECT_EQ(states[0], states[1]);
        EXPECT_NE(runs[0].find("optimizing rules ---pass 2 of 2"), std::string::npos);
    }
}

// Bags: a later rule of the class covers a positive instance of every bag, so that the view
// the revision is judged on holds nothing. Its description lengths once stopped the learner on
// an assertion (cov>0 || uncov>0); with nothing to judge on, the old rule stays.
TEST_F(FitTest, RevisionWithNothingLeftToJudgeKeepsTheOldRule) {
    MIP = 1;
    Noisy = 0;
    Trace_level = 1;
    vec_t *d = dataset({"0 pos : red 1 5 {} red", "0 neg : blue 1 5 {} red", "1 neg : green 2 5 {} red",
                        "1 pos : red 2 5 {} red"});
    prepare(d);
    list_of("size<=1");
    rule_t later = *vref(rule_t, rules, 0);
    later.antec = new_vec(sizeof(gsym_t), 4);
    later.deriv = new_vec(sizeof(deriv_step_t), 4);
    rule_of("colour=red");
    vcopy(later.antec, rule_form);
    vcopy(later.deriv, rule_deriv);
    vpush(rules, &later);
    OutCapture out;
    fit_pass(L, d, pos, rules);
    EXPECT_NE(out.text().find("// r1 retained [m="), std::string::npos) << out.text();
    MIP = 0;
}

TEST_F(FitTest, RuleCoveringNothingIsSkipped) {
    Noisy = 0;
    Trace_level = 1;
    vec_t *d = dataset(Red);
    prepare(d);
    list_of("size>=7");
    OutCapture out;
    fit_pass(L, d, pos, rules);
    EXPECT_EQ(out.text().substr(0, 58), "// r1 skipped [null coverage] pos :- size>=7 (0/0).\n// r2 ");
    EXPECT_EQ(vref(rule_t, rules, 0)->p, 0);
    EXPECT_EQ(vref(rule_t, rules, 0)->n, 0);
}

TEST_F(FitTest, EntropyOrderingTiesGoToTheFirstClass) {
    // Red for pos and blue for neg make equally good trial rules.
    Trace_level = 1;
    Class_order = ORDER_ENTROPY;
    vec_t *d = dataset({"0 pos : red 1 5 {} red", "1 pos : red 2 5 {} red", "2 neg : blue 1 5 {} red",
                        "3 neg : blue 2 5 {} red"});
    prepare(d);
    OutCapture out;
    EXPECT_EQ(choose_best_class(L, d, 5), pos);
    std::string text = out.text();
    EXPECT_EQ(text.substr(0, text.find(" ?")), "---choose class pos");
    EXPECT_NE(text.find("---choose best class : pos ,with gain "), std::string::npos) << text;
}

TEST_F(FitTest, EmptyTrainingSetLearnsNothing) {
    vec_t *d = dataset({});
    prepare(d);
    rules = fit_rules(L, d, pos, Optimizations);
    EXPECT_EQ(vmax(rules), 0);
    Class_order = ORDER_ENTROPY;
    vec_t *more = fit_rules(L, d, nullptr, Optimizations);
    EXPECT_EQ(vmax(more), 0);
    free_vec(more);
}

TEST_F(FitTest, SoftBagCounts) {
    // Bags 0 and 1 have a red positive among other instances; -E0.5 counts them softly.
    MIP = 1;
    MIP_error = 0.5;
    Noisy = 0;
    vec_t *d = dataset({"0 pos : red 1 5 {} red", "0 pos : blue 1 5 {} red", "1 pos : red 2 5 {} red",
                        "1 pos : green 2 5 {} red", "2 neg : blue 3 5 {} red", "3 neg : green 4 5 {} red",
                        "4 neg : blue 1 5 {} red", "5 pos : red 2 5 {} red"});
    prepare(d);
    Min_coverage = 1;
    rules = fit_rules(L, d, pos, Optimizations);
    ASSERT_GE(vmax(rules), 1);
    EXPECT_EQ(listing().substr(0, 19), "pos :- colour=red (");
}

TEST_F(FitTest, SoftBagCountsJudgeOnWholeBags) {
    // The value traced for an added rule is judged on what the earlier rules leave, whole bags
    // taken out: not on a set built instance by instance, whose storage the rebuilt working set
    // has permuted since.
    MIP = 1;
    MIP_error = 0.3;
    Trace_level = 1;
    Min_coverage = 1;
    // Bags of pos hold one red instance, or one of size 9; those of neg neither.
    const char *const kinds[3][3] = {
        {"red 2", "green 3", "blue 4"}, {"green 2", "blue 9", "green 5"}, {"green 1", "blue 3", "green 6"}};
    std::vector<std::string> lines;
    for (int bag = 0; bag < 24; bag++)
        for (int k = 0; k < 3; k++)
            lines.push_back(std::to_string(bag) + (bag % 3 == 2 ? " neg : " : " pos : ") + kinds[bag % 3][k] +
                            " " + std::to_string(bag % 4) + " {} red");
    std::vector<const char *> texts;
    for (const std::string &l : lines) texts.push_back(l.c_str());
    vec_t *d = dataset(texts);
    prepare(d);
    rules = new_vec(sizeof(rule_t), 4);
    OutCapture out;
    fit_pass(L, d, pos, rules);
    std::string text = out.text();
    ASSERT_GE(vmax(rules), 2) << text;
    size_t at = text.find("// r2 added [m=");
    ASSERT_NE(at, std::string::npos) << text;
    int m = 0;
    double traced = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "// r2 added [m=%d,v=%lf]", &m, &traced), 2);
    // What the first rule leaves, as whole bags.
    vec_t left;
    dataset_view(&left, d);
    remove_covered(&L->work, vref(rule_t, rules, 0)->antec, &left);
    double want = rule_value(L, vref(rule_t, rules, 1)->antec, pos, rules, 1, &left);
    EXPECT_NEAR(traced, want, 0.0005) << text;
}

}  // namespace
