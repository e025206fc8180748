// Boosting with a stand-in learner that always gives the same hypothesis: the messages, the
// abort, a perfect hypothesis, ties in the vote and the reweighting of bags.
#include "learn/boost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/bags.h"
#include "data/names.h"
#include "learn/learn_fixture.h"
#include "stats/sampling.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

concept_t *Given = nullptr;  // what the stand-in learner gives

void stand_in_learn(learner_t *L, vec_t *d) {
    reset_weights(d);  // as the model command leaves them
    L->hypothesis = Given;
}
double stand_in_error(learner_t *L, vec_t *d) {
    return MIP ? error_rate_MIP(L->hypothesis, d) : error_rate(L->hypothesis, d, &L->work);
}
const trainer_t Stand_in = {stand_in_learn, stand_in_error};

// The weight of the example of bag b whose colour is c (the data are reordered by learning).
double weight_of(const vec_t *d, int b, const char *c) {
    for (int i = 0; i < vmax(d); i++) {
        const example_t *e = vref(example_t, d, i);
        if (e->natex_index == b && std::string(example_value(e, COLOUR)->u.sym->name) == c) return e->weight;
    }
    ADD_FAILURE() << "no example " << b << " " << c;
    return 0;
}

class BoostTest : public LearnTest {
  protected:
    void TearDown() override {
        learner.hypothesis = nullptr;  // the test's own, not the learner's
        if (Given != nullptr) {
            free_hypothesis(Given);
            safe_free(Given);
        }
        Given = nullptr;
        LearnTest::TearDown();
    }
    // The stand-in's hypothesis: these rules of pos, defaults on d.
    void give(const std::vector<const char *> &rules, const vec_t *d) {
        Given = new_hypothesis();
        for (const char *text : rules) {
            rule_t r = {};
            ASSERT_EQ(make_clean_rule(&L->refiner, pos, form(text), &r), 1);
            vpush(Given->rules, &r);
        }
        set_default(&L->work, Given, d);
    }
};

// colour = red is pos but for one negative red among ten examples: epsilon 0.1.
const std::vector<const char *> Ten = {"0 pos : red 1 0 {} red",  "1 pos : red 1 0 {} red",
                                       "2 pos : red 1 0 {} red",  "3 pos : red 1 0 {} red",
                                       "4 neg : red 1 0 {} red",  "5 neg : blue 1 0 {} red",
                                       "6 neg : blue 1 0 {} red", "7 neg : blue 1 0 {} red",
                                       "8 neg : blue 1 0 {} red", "9 neg : green 1 0 {} red"};

TEST_F(BoostTest, OneIterationWithoutTestData) {
    vec_t *d = dataset(Ten);
    use_grammar(nullptr, d);
    give({"colour=red"}, d);
    OutCapture out;
    boost(L, 1, d, nullptr, &Stand_in);
    EXPECT_EQ(out.text(),
              "// weak hyp 1: train err = 10.00%// weak hyp 1: weight beta = 0.111\n"
              "// epsilon = 0.100\n"
              "Boost 1: train errors = 10.00%\n\n");
    // The nine examples decided right carry beta each, the wrong one 1; then all is scaled by
    // W0 / S = 10 / (9 beta): the right ones 10/9 each, the wrong one 10/(9 beta) = 10.
    EXPECT_NEAR(weight_of(d, 0, "red"), 10.0 / 9, 1e-12);
    EXPECT_NEAR(weight_of(d, 4, "red"), 10, 1e-12);
}

TEST_F(BoostTest, BelowLevelZeroOnlyTheErrorLinesAreWritten) {
    Trace_level = -1;
    vec_t *d = dataset(Ten);
    use_grammar(nullptr, d);
    give({"colour=red"}, d);
    OutCapture out;
    boost(L, 1, d, nullptr, &Stand_in);
    EXPECT_EQ(out.text(), "// epsilon = 0.100\nBoost 1: train errors = 10.00%\n\n");
}

TEST_F(BoostTest, AbortAtHalfTheExamplesWrong) {
    vec_t *d = dataset({"0 pos : red 1 0 {} red", "1 neg : red 1 0 {} red"});
    use_grammar(nullptr, d);
    give({"colour=red"}, d);
    vec_t *test = dataset({"2 pos : red 1 0 {} red"});
    OutCapture out;
    boost(L, 3, d, test, &Stand_in);
    EXPECT_EQ(out.text(),
              "// weak hyp 1: train+test err = 50.00% + 0.00%\n"
              "// weak hyp 1: weight beta = 1.000\n"
              "// aborting boost with epsilon>0.5 (0.500)\n");
}

TEST_F(BoostTest, PerfectHypothesisEndsTheLoopAndVotes) {
    vec_t *d = dataset({"0 pos : red 1 0 {} red", "1 neg : blue 1 0 {} red", "2 neg : blue 1 0 {} red"});
    use_grammar(nullptr, d);
    give({"colour=red"}, d);
    vec_t *test = dataset({"3 pos : red 1 0 {} red", "4 neg : red 1 0 {} red"});
    OutCapture out;
    boost(L, 5, d, test, &Stand_in);
    EXPECT_EQ(out.text(),
              "// weak hyp 1: train+test err = 0.00% + 50.00%\n"
              "// weak hyp 1: weight beta = 0.000\n"
              "// epsilon = 0.000\n"
              "Boost 1: train+test errors = 0.00% + 50.00%\n\n"
              "\nFinal boosted test error: 50.000%\n");
}

TEST_F(BoostTest, EqualVotesGoToTheLaterClass) {
    vec_t *d = dataset({"0 pos : red 1 0 {} red", "1 neg : blue 1 0 {} red"});
    use_grammar(nullptr, d);
    int classes = loaded_class_count();
    take_classes(&L->work);
    std::vector<double> votes(static_cast<size_t>((max_natex() + 1) * classes), 1.0);
    // Both units tie: neg, the class numbered later, wins both; pos is wrong.
    EXPECT_EQ(boost_vote_error(&L->work, nullptr, 0.5, d, votes.data()), 1);
}

TEST_F(BoostTest, BagsDecidedRightHaveEveryInstanceReweighted) {
    MIP = 1;
    // Bag 0 (pos) is covered through its second instance; bag 1 (neg) by none; bag 2 (neg) is
    // covered: one wrong bag of three.
    vec_t *d = dataset({"0 pos : blue 1 0 {} red", "0 pos : red 1 0 {} red", "1 neg : blue 1 0 {} red",
                        "2 neg : red 1 0 {} red"});
    use_grammar(nullptr, d);
    give({"colour=red"}, d);
    OutCapture out;
    boost(L, 1, d, nullptr, &Stand_in);
    double beta = (1.0 / 3) / (2.0 / 3);
    // S counts the deciding instances of the right bags: bag 0's red one and bag 1's only one.
    double factor = 3 / (2 * beta);
    EXPECT_NEAR(weight_of(d, 0, "blue"), beta * factor, 1e-12);
    EXPECT_NEAR(weight_of(d, 0, "red"), beta * factor, 1e-12);
    EXPECT_NEAR(weight_of(d, 1, "blue"), beta * factor, 1e-12);
    EXPECT_NEAR(weight_of(d, 2, "red"), factor, 1e-12);
}

}  // namespace
