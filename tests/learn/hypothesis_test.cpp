// The hypothesis: classification and the default rule, reordering, error rates, bag votes, the
// listing and the hypothesis file.
#include "learn/hypothesis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/scanner.h"
#include "data/names.h"
#include "learn/learn_fixture.h"
#include "rules/grammar.h"
#include "rules/rule.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

class HypothesisTest : public LearnTest {
  protected:
    concept_t *h = nullptr;
    void TearDown() override {
        if (h != nullptr) {
            free_hypothesis(h);
            safe_free(h);
        }
        LearnTest::TearDown();
    }
    // A hypothesis of these rules ("pos: colour=red" each), defaults set on d.
    void make(const std::vector<std::string> &rules, const vec_t *d) {
        h = new_hypothesis();
        for (const std::string &text : rules) {
            size_t colon = text.find(':');
            rule_t r = {};
            ASSERT_EQ(make_clean_rule(&L->refiner, intern_symbol(text.substr(0, colon).c_str()),
                                      form(text.c_str() + colon + 2), &r),
                      1);
            vpush(h->rules, &r);
        }
        set_default(&L->work, h, d);
    }
    std::string listing() {
        OutCapture out;
        print_hypothesis(nullptr, h);
        return out.text();
    }
    std::string file() {
        OutCapture out;
        write_hypothesis(Out, h);
        return out.text();
    }
};

const std::vector<const char *> Rows = {"0 pos : red 1 5 {} red",  "1 pos : red 2 5 {} red",
                                        "2 neg : blue 1 5 {} red", "3 neg : blue 7 5 {} red",
                                        "4 neg : red 8 5 {} red",  "5 neg : green 9 5 {} red"};

TEST_F(HypothesisTest, ListingAndFile) {
    vec_t *d = dataset(Rows);
    use_grammar(nullptr, d);
    make({"pos: colour=red, size<=2", "neg: size>=7"}, d);
    EXPECT_EQ(listing(),
              "pos :- colour=red, size<=2 (2/0).\n"
              "neg :- size>=7 (3/0).\n"
              "default neg (1/0).\n");
    EXPECT_EQ(file(),
              "pos 2 0 IF colour = red size <= 2 .\n"
              "neg 3 0 IF size >= 7 .\n"
              "neg 1 0 IF .\n"
              ".\n");
    EXPECT_EQ(hypothesis_size(h), 5);
    EXPECT_EQ(error_rate(h, d, nullptr), 0);
}

TEST_F(HypothesisTest, FileNumbersReadBackAsTheSameDoubles) {
    // Six digits would make 1234.5678 1234.57 and 1234567 1.23457e+06: the file gives as many
    // digits as its reader needs to get the very double back, the listing stays with "%g".
    vec_t *d = dataset(Rows);
    use_grammar(nullptr, d);
    make({"pos: colour=red, size<=2"}, d);
    rule_t *r = vref(rule_t, h->rules, 0);
    for (int j = 0; j < vmax(r->antec); j++) {
        gsym_t *g = vref(gsym_t, r->antec, j);
        if (g->nonterm == nullptr && g->value.sym == nullptr) g->value.num = 1234.5678;
    }
    r->p = 1234567;
    r->n = 0.5;
    h->default_p = 33.68000000000001;   // a bag-level midpoint
    h->default_n = 46.599999999999994;  // no text of 17 digits reads back as this one
    EXPECT_EQ(listing(), "pos :- colour=red, size<=1234.57 (1.23457e+06/0.5).\ndefault neg (33.68/46.6).\n");
    EXPECT_EQ(file(),
              "pos 1234567 0.5 IF colour = red size <= 1234.5678 .\n"
              "neg 33.68000000000001 46.599999999999994 IF .\n"
              ".\n");
}

TEST_F(HypothesisTest, DefaultRule) {
    vec_t *d = dataset(Rows);
    use_grammar(nullptr, d);
    // No rule: everything is the default's, the commonest class.
    make({}, d);
    EXPECT_EQ(listing(), "default neg (4/2).\n");
    EXPECT_EQ(file(), "neg 4 2 IF .\n.\n");
    EXPECT_DOUBLE_EQ(error_rate(h, d, nullptr), 2.0 / 6);
    free_hypothesis(h);
    safe_free(h);
    // What the rules leave is one of each class: the first class of Classes.
    make({"neg: colour=blue", "neg: size>=9"}, d);
    EXPECT_EQ(listing(), "neg :- colour=blue (2/0).\nneg :- size>=9 (1/0).\ndefault pos (2/1).\n");
    free_hypothesis(h);
    safe_free(h);
    // Everything covered: the first class, with nothing left to it; a rule covering only what an
    // earlier rule took counts nothing.
    make({"neg: size>=0", "pos: colour=red"}, d);
    EXPECT_EQ(listing(), "neg :- size>=0 (4/2).\npos :- colour=red (0/0).\ndefault pos (0/0).\n");
}

TEST_F(HypothesisTest, ErrorRatesOfEmptyData) {
    vec_t *d = dataset(Rows);
    use_grammar(nullptr, d);
    make({"pos: colour=red"}, d);
    EXPECT_EQ(error_rate(h, dataset({}), nullptr), 0);
    EXPECT_EQ(error_rate_MIP(h, dataset({})), 0);
}

TEST_F(HypothesisTest, NumberClassIsAlwaysAnError) {
    vec_t *d = dataset(Rows);
    use_grammar(nullptr, d);
    make({}, d);
    vec_t *odd = dataset({"0 neg : red 1 5 {} red", "1 3 : red 1 5 {} red"});
    vref(example_t, odd, 1)->cls = number_atom(3);
    EXPECT_DOUBLE_EQ(error_rate(h, odd, nullptr), 0.5);
}

// On a pool that splits every walk, the default rule's counts and the error rate are those of one
// thread, with weights of 1, other whole weights, and (back on one thread) a weight that is not.
TEST_F(HypothesisTest, SplitWalksGiveOneThreadsDefaultAndErrorRate) {
    std::vector<std::string> texts;
    for (int i = 0; i < 40; i++) {
        std::string row = Rows[i % Rows.size()];
        texts.push_back(std::to_string(i) + row.substr(row.find(' ')));
    }
    std::vector<const char *> rows;
    for (const std::string &t : texts) rows.push_back(t.c_str());
    thread_pool_t serial = L->work.pool, split = new_thread_pool(4);
    split.least_split = 1;
    for (double odd : {1.0, 3.0, 0.1}) {
        SCOPED_TRACE(odd);
        vec_t *d = dataset(rows);
        use_grammar(nullptr, d);
        for (int i = 0; i < vmax(d); i += 7) vref(example_t, d, i)->weight = odd;
        std::string listings[2];
        double errors[2];
        for (int side = 0; side < 2; side++) {
            L->work.pool = side == 0 ? serial : split;
            make({"neg: colour=blue", "pos: size<=8"}, d);
            listings[side] = listing();
            errors[side] = error_rate(h, d, &L->work);
            free_hypothesis(h);
            safe_free(h);
            h = nullptr;
        }
        EXPECT_EQ(listings[0], listings[1]);
        EXPECT_EQ(errors[0], errors[1]);
    }
    stop_thread_pool(&split);
    L->work.pool = serial;
}

TEST_F(HypothesisTest, ReorderingPutsTheRuleThatLeavesFewerErrorsFirst) {
    // size <= 8 first would take three negatives that colour = blue, first, classifies right.
    Trace_level = 1;
    vec_t *d = dataset(Rows);
    use_grammar(nullptr, d);
    make({"pos: size<=8", "neg: colour=blue"}, d);
    OutCapture out;
    reorder_hypothesis(&L->work, h, d);
    EXPECT_EQ(listing(), "neg :- colour=blue (2/0).\npos :- size<=8 (2/1).\ndefault neg (1/0).\n");
    EXPECT_EQ(out.text(),
              "--- Rule reordering ---\n"
              "// initial error rate = 0.5\n"
              "// final error rate after reordering = 0.166667\n");
}

TEST_F(HypothesisTest, BagErrorsAndVotes) {
    MIP = 1;
    // Bag 0 (pos) has a red instance; bag 1 (neg) none; bag 2 (neg) has one.
    vec_t *d = dataset({"0 pos : blue 1 5 {} red", "0 pos : red 1 5 {} red", "1 neg : blue 3 5 {} red",
                        "2 neg : red 4 5 {} red", "2 neg : green 4 5 {} red"});
    use_grammar(nullptr, d);
    make({"pos: colour=red"}, d);
    EXPECT_EQ(listing(), "pos :- colour=red (1/1).\ndefault neg (1/0).\n");
    EXPECT_DOUBLE_EQ(error_rate_MIP(h, d), 1.0 / 3);
    // Votes: bags 0 and 2 are voted pos by the one rule, bag 1 gets the default.
    double correct, wrong;
    vote_test_MIP(&L->work, h, d, &correct, &wrong);
    EXPECT_EQ(correct, 2);
    EXPECT_EQ(wrong, 1);
}

}  // namespace
