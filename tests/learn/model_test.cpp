// The model command: class weights, the five class orderings with their traces and numbers,
// the rule lists of a hypothesis and the weights it leaves.
#include "learn/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/names.h"
#include "learn/fit.h"
#include "learn/learn_fixture.h"
#include "rules/rule.h"
#include "stats/description_length.h"
#include "stats/sampling.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

class ModelTest : public LearnTest {
  protected:
    void SetUp() override {
        LearnTest::SetUp();
        use_names(
            "A, B, C.\ncolour: red, green, blue.\nsize: continuous.\nwidth: continuous.\ntags: set.\n"
            "shade: red, green, blue.\n");
    }
    void TearDown() override {
        free_vec(L->work.class_freq);
        L->work.class_freq = nullptr;
        LearnTest::TearDown();
    }
    // The learner's classes in its order, each with its number and frequency.
    std::string classes() {
        std::string s;
        for (int i = 0; i < class_count(&L->work); i++) {
            const symbol_t *c = class_at(&L->work, i);
            s += std::string(c->name) + std::to_string(class_number(&L->work, c)) + "=" +
                 std::to_string(static_cast<int>(*vref(double, L->work.class_freq, i))) + " ";
        }
        return s;
    }
};

// Weights 30, 10 and 20 for A, B and C (one example each, weighted).
const std::vector<const char *> Weighted = {"0 A 30 : red 1 0 {} red", "1 B 10 : blue 2 0 {} red",
                                            "2 C 20 : green 3 0 {} red"};

struct order_case {
    int order;
    const char *want;   // classes with their numbers and frequencies
    const char *trace;  // at level 1
};
// For the given order the trace shows the positions 1, 2 and 3 as its figures, while Class_freq
// still holds 30, 10 and 20. ORDER_ENTROPY expects the same result and the same text.
const order_case Order_cases[] = {
    {ORDER_INCREASING, "B0=10 C1=20 A2=30 ",
     "// classes in increasing frequency order:\n// class B:\t10.000\n// class C:\t20.000\n// class "
     "A:\t30.000\n"},
    {ORDER_DECREASING, "A0=30 C1=20 B2=10 ",
     "// classes in decreasing frequency order:\n// class A:\t30.000\n// class C:\t20.000\n// class "
     "B:\t10.000\n"},
    {ORDER_GIVEN, "A0=30 B1=10 C2=20 ",
     "// classes in given order:\n// class A:\t1.000\n// class B:\t2.000\n// class C:\t3.000\n"},
    {ORDER_ENTROPY, "A0=30 B1=10 C2=20 ",
     "// classes in given order:\n// class A:\t1.000\n// class B:\t2.000\n// class C:\t3.000\n"},
};

TEST_F(ModelTest, ClassOrderings) {
    Trace_level = 1;
    for (const order_case &c : Order_cases) {
        SCOPED_TRACE(c.order);
        free_learner(L);  // each case starts from the names' class order
        use_names(
            "A, B, C.\ncolour: red, green, blue.\nsize: continuous.\nwidth: continuous.\ntags: set.\n"
            "shade: red, green, blue.\n");
        vec_t *d = dataset(Weighted);
        Class_order = c.order;
        class_frequencies(L, d);
        // Under entropy ordering no class comes first: the costs take shares among them all.
        EXPECT_EQ(L->work.shares_among_all_classes, c.order == ORDER_ENTROPY);
        OutCapture out;
        order_classes(L, d);
        EXPECT_EQ(classes(), c.want);
        EXPECT_EQ(out.text(), c.trace);
    }
    // Boosting's later iterations learn in the given order on a copy of the settings.
    settings_t later = Settings;
    later.Class_order = ORDER_GIVEN;
    L->settings = &later;
    class_frequencies(L, dataset(Weighted));
    EXPECT_EQ(L->work.shares_among_all_classes, 0);
    L->settings = &Settings;
}

// Following the order without learning, over a run of datasets whose ties keep the order
// the one before left, ends where ordering them for learning ends, and says nothing.
TEST_F(ModelTest, FollowingTheClassOrderIsOrderingWithoutAWord) {
    Trace_level = 2;
    FP_cost = 2;  // the loss-ratio warning of three classes is for learning only
    const std::vector<const char *> tied = {"0 A 10 : red 1 0 {} red", "1 B 10 : blue 2 0 {} red",
                                            "2 C 10 : green 3 0 {} red"};
    for (int order : {ORDER_INCREASING, ORDER_DECREASING, ORDER_GIVEN, ORDER_ENTROPY}) {
        SCOPED_TRACE(order);
        Class_order = order;
        std::string ordered, followed;
        for (int follow : {0, 1}) {
            use_names(
                "A, B, C.\ncolour: red, green, blue.\nsize: continuous.\nwidth: continuous.\ntags: set.\n"
                "shade: red, green, blue.\n");
            OutCapture out;
            for (const std::vector<const char *> *rows : {&Weighted, &tied}) {
                vec_t *d = dataset(*rows);
                if (follow) {
                    follow_class_order(L, d);
                } else {
                    class_frequencies(L, d);
                    order_classes(L, d);
                }
            }
            (follow ? followed : ordered) = classes();
            if (follow) EXPECT_EQ(out.text(), "");
        }
        EXPECT_EQ(followed, ordered);
    }
}

TEST_F(ModelTest, ClassFrequencyTraceAndLossRatioWarning) {
    Trace_level = 2;
    FP_cost = 1.5;
    FN_cost = 0.5;
    vec_t *d = dataset(Weighted);
    class_frequencies(L, d);
    OutCapture out;
    order_classes(L, d);
    std::string text = out.text();
    EXPECT_NE(
        text.find("// class frequencies:\n// class 0 (B): 10\n// class 1 (C): 20\n// class 2 (A): 30\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("warning: loss ratio (-L) only supported for 2-class problems!\n"),
              std::string::npos);
}

TEST_F(ModelTest, DescriptionLengthOrderEstimatesWithoutOptimisation) {
    Trace_level = 1;
    Class_order = ORDER_MDL;
    Optimizations = 2;
    vec_t *d = dataset(Weighted);
    use_grammar(nullptr, d);
    class_frequencies(L, d);
    OutCapture out;
    order_classes(L, d);
    EXPECT_EQ(Optimizations, 2);
    std::string text = out.text();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "// estimating cost of rules for class A\n");
    EXPECT_NE(text.find("// classes in description length order:\n"), std::string::npos);
}

TEST_F(ModelTest, LearningResetsWeightsAndLeavesTheLastClassToTheDefault) {
    // B (red) and C (blue) are learned in that order; A, the commonest, is the default.
    vec_t *d = dataset({"0 A 5 : green 1 0 {} red", "1 A : green 2 0 {} red", "2 A : green 3 0 {} red",
                        "3 A : green 4 0 {} red", "4 A : green 5 0 {} red", "5 B : red 1 0 {} red",
                        "6 B : red 2 0 {} red", "7 C : blue 1 0 {} red", "8 C : blue 2 0 {} red",
                        "9 C : blue 3 0 {} red"});
    use_grammar(nullptr, d);
    concept_t *h = learn_hypothesis(L, d);
    OutCapture out;
    print_hypothesis(d, h);
    EXPECT_EQ(out.text(), "B :- colour=red (2/0).\nC :- colour=blue (3/0).\ndefault A (5/0).\n");
    for (int i = 0; i < vmax(d); i++) EXPECT_EQ(vref(example_t, d, i)->weight, 1.0);
    free_hypothesis(h);
    safe_free(h);
}

// Sixty classes of one to five examples each, their sizes near a value of their own: many
// classes are too small for a rule, which growing then refuses without valuing the step at a
// quiet trace. Learning must not depend on the trace, so the quiet and the traced run of each
// case must learn the same rules and leave the data in the same order and the generator in the
// same state (what later classes, folds and boosting iterations start from).
class ManyClassesTest : public ModelTest {
  protected:
    static constexpr int CLASSES = 60;
    std::vector<std::string> lines;
    std::vector<const char *> texts;
    void SetUp() override {
        ModelTest::SetUp();
        std::string names;
        // Forty more classes that no example has.
        for (int k = 0; k < CLASSES + 40; k++) names += (k > 0 ? ", k" : "k") + std::to_string(k);
        use_names((names + ".\ncolour: red, green, blue.\nsize: continuous.\nwidth: continuous.\ntags: set.\n"
                           "shade: red, green, blue.\n")
                      .c_str());
        static const char *const Colours[] = {"red", "green", "blue"};
        unsigned state = 5;
        auto draw = [&state](unsigned m) { return (state = state * 1103515245u + 12345u) / 65536u % m; };
        for (int k = 0; k < CLASSES; k++)
            for (int i = 0, size = k * 7 % 5 + 1; i < size; i++) {
                const char *weight = draw(4) == 0 ? " 0.5" : "";
                lines.push_back(std::to_string(lines.size()) + " k" + std::to_string(k) + weight + " : " +
                                Colours[draw(5) < 3 ? k % 3 : draw(3)] + " " +
                                std::to_string(k * 10 + draw(9)) + " " + std::to_string(draw(50)) + " {} " +
                                Colours[draw(3)]);
            }
        for (const std::string &l : lines) texts.push_back(l.c_str());
    }
    // The hypothesis learned at this trace level on a fresh copy of the data and a fresh learner,
    // then the data's order and the generator's state.
    std::string learn_at(int trace_level, const char *grammar) {
        vec_t *d = dataset(texts);
        use_grammar(grammar, d);
        Settings.Trace_level = trace_level;
        learner_t fresh = new_learner(&Settings, &Process_grammar);
        std::string result;
        {
            OutCapture trace;
            concept_t *h = learn_hypothesis(&fresh, d);
            OutCapture out;
            print_hypothesis(d, h);
            result = out.text();
            free_hypothesis(h);
            safe_free(h);
        }
        for (int b : bag_numbers(d)) result += " " + std::to_string(b);
        result += " random " + std::to_string(fresh.work.random.state);
        free_learner(&fresh);
        reset_grammar(&Process_grammar);
        return result;
    }
};

struct quiet_case {
    const char *name;
    void (*set)(settings_t *);
    const char *grammar;  // null: the default grammar
};
const quiet_case Quiet_cases[] = {
    {"noisy", [](settings_t *) {}, nullptr},
    {"clean", [](settings_t *s) { s->Noisy = 0; }, nullptr},
    {"reordered", [](settings_t *s) { s->Reorder_rules = 1; }, nullptr},
    {"three examples a rule", [](settings_t *s) { s->Min_coverage = 3; }, nullptr},
    {"subsampled", [](settings_t *s) { s->Max_sample = 20; }, nullptr},
    {"description length order", [](settings_t *s) { s->Class_order = ORDER_MDL; }, nullptr},
    {"entropy order", [](settings_t *s) { s->Class_order = ORDER_ENTROPY; }, nullptr},
    // Refinements that add a fixed test with a wildcard, or two wildcards, narrow the view as
    // they are valued, and reorder its storage.
    {"fixed test and wildcard", [](settings_t *) {},
     "body --> shade = red, cond_size | cond_colour | cond_width.\n"},
    {"two wildcards", [](settings_t *) {}, "body --> size >= *, size <= * | cond_colour.\n"},
};

std::string rules_text(const vec_t *rules) {
    OutCapture out;
    for (int i = 0; i < vmax(rules); i++) {
        print_rule(Out, vref(rule_t, rules, i));
        std::fputs("\n", Out);
    }
    return out.text();
}

// A class with no example left is learnt on no data: the rules and the generator's state must
// be those of passes over every example left, class after class, each class's rules taking away
// what they cover (forty classes have no example at all, others lose theirs to the rules of
// classes before them).
TEST_F(ManyClassesTest, AClassWithNoExampleLeftLearnsAsOnAllThatIsLeft) {
    vec_t *d = dataset(texts);
    use_grammar(nullptr, d);
    learner_t fresh = new_learner(&Settings, &Process_grammar);
    std::string want;
    {
        OutCapture quiet;
        class_frequencies(&fresh, d);
        order_classes(&fresh, d);
        reset_weights(d);
        vec_t left;
        dataset_view(&left, d);
        for (int k = 0; k + 1 < class_count(&fresh.work); k++) {
            vec_t *list = fit_rules(&fresh, &left, class_at(&fresh.work, k), Settings.Optimizations);
            want += rules_text(list);
            for (int i = 0; i < vmax(list); i++)
                remove_covered(&fresh.work, vref(rule_t, list, i)->antec, &left);
            free_rule_list(list);
        }
    }
    want += "random " + std::to_string(fresh.work.random.state);
    free_learner(&fresh);
    reset_grammar(&Process_grammar);

    d = dataset(texts);
    use_grammar(nullptr, d);
    fresh = new_learner(&Settings, &Process_grammar);
    concept_t *h = learn_hypothesis(&fresh, d);
    std::string got = rules_text(h->rules) + "random " + std::to_string(fresh.work.random.state);
    EXPECT_EQ(got, want);
    EXPECT_NE(got.find(":-"), std::string::npos);
    free_hypothesis(h);
    safe_free(h);
    free_learner(&fresh);
}

TEST_F(ManyClassesTest, LearningIsTheSameQuietOrTraced) {
    for (const quiet_case &c : Quiet_cases) {
        SCOPED_TRACE(c.name);
        set_default_settings();
        c.set(&Settings);
        std::string quiet = learn_at(0, c.grammar);
        EXPECT_NE(quiet.find(":-"), std::string::npos) << "some class gets a rule";
        EXPECT_EQ(learn_at(2, c.grammar), quiet);
    }
}

}  // namespace
