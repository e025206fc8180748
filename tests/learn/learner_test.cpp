// The learner record: the settings that make learning draw random numbers, as
// learning_draws_random names them (cross-validation relies on it to learn folds apart), and two
// learners learning side by side on two threads.
#include "learn/learner.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "core/random.h"
#include "core/threads.h"
#include "data/value_ranks.h"
#include "learn/learn_fixture.h"
#include "learn/model.h"
#include "stats/description_length.h"
#include "support/out_capture.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

namespace {

struct option_case {
    const char *name;
    void (*set)(settings_t *s);
    bool differs;  // the draws change what this problem learns (not every draw does on every problem)
};

// Clean data is the base: noisy data always split at random. The description-length class order
// is left out: it hands the next run a class order of its own, and cross-validation keeps it
// serial for that reason.
const option_case Option_cases[] = {
    {"clean", [](settings_t *s) { s->Noisy = 0; }, false},
    {"noisy", [](settings_t *) {}, true},
    {"clean_subsample", [](settings_t *s) { s->Noisy = 0, s->Max_sample = 10; }, true},
    {"clean_subsample_of_all", [](settings_t *s) { s->Noisy = 0, s->Max_sample = 1000; }, false},
    {"clean_numerical_improvements", [](settings_t *s) { s->Noisy = 0, s->Improve_numerical = 1; }, true},
    {"clean_symbolic_improvements", [](settings_t *s) { s->Noisy = 0, s->Improve_symbolic = 1; }, false},
    {"clean_reordered", [](settings_t *s) { s->Noisy = 0, s->Reorder_rules = 1; }, false},
    {"clean_entropy_order", [](settings_t *s) { s->Noisy = 0, s->Class_order = ORDER_ENTROPY; }, false},
    {"clean_redundant_conditions", [](settings_t *s) { s->Noisy = 0, s->Redundant_literals = 2; }, false},
    {"clean_forced_refinement", [](settings_t *s) { s->Noisy = 0, s->Force_refinement = 3; }, false},
    {"clean_no_optimisation", [](settings_t *s) { s->Noisy = 0, s->Optimizations = 0; }, false},
    {"clean_bags", [](settings_t *s) { s->Noisy = 0, s->MIP = 1; }, false},
    {"clean_soft_bags", [](settings_t *s) { s->Noisy = 0, s->MIP = 1, s->MIP_error = 0.1; }, false},
    {"noisy_bags", [](settings_t *s) { s->MIP = 1; }, true},
};

class DrawsTest : public LearnTest, public ::testing::WithParamInterface<option_case> {
  protected:
    // What learning writes at trace level 3 and learns, from the generator seeded with seed, on
    // a fresh copy of the rows (learning reorders its data).
    std::string learned_from(const std::vector<const char *> &rows, uint32_t seed) {
        vec_t *d = dataset(rows);
        seed_random(&L->work.random, seed);
        OutCapture out;
        concept_t *h = learn_hypothesis(L, d);
        print_hypothesis(d, h);
        free_hypothesis(h);
        safe_free(h);
        return out.text();
    }
};

// 40 examples in 20 bags, pos mostly where colour is red or size small, with exceptions
// enough that rules are revised and pruned.
std::vector<const char *> mixed_rows() {
    static std::vector<std::string> rows;
    static std::vector<const char *> texts;
    if (texts.empty()) {
        static const char *const Colours[] = {"red", "green", "blue"};
        for (int i = 0; i < 40; i++) {
            const char *colour = Colours[(i * 7) % 3];
            int size = 1 + (i * 5) % 10;
            bool positive = (colour[0] == 'r' || size <= 3) != (i % 9 == 4);
            rows.push_back(std::to_string(i / 2) + (positive ? " pos" : " neg") + " : " + colour + " " +
                           std::to_string(size) + " " + std::to_string(i % 4) + " {} red");
        }
        for (const std::string &r : rows) texts.push_back(r.c_str());
    }
    return texts;
}

// What is learned, and every trace line with it, is the same from any random state exactly when
// learning_draws_random says so: a draw added to learning without its setting named there fails
// here, as would the cross-validation folds learned apart.
TEST_P(DrawsTest, LearningDependsOnTheRandomStateExactlyWhenItSaysSo) {
    GetParam().set(&Settings);
    Trace_level = 3;
    std::vector<const char *> rows = mixed_rows();
    vec_t *d = dataset(rows);
    use_grammar(nullptr, d);
    std::string one = learned_from(rows, 7), other = learned_from(rows, 12345);
    if (!learning_draws_random(&Settings, vmax(d)))
        EXPECT_EQ(one, other);
    else if (GetParam().differs)
        EXPECT_NE(one, other);
}

INSTANTIATE_TEST_SUITE_P(Options, DrawsTest, ::testing::ValuesIn(Option_cases),
                         [](const ::testing::TestParamInfo<option_case> &info) { return info.param.name; });

}  // namespace

namespace {

// Two learners of one process, each with settings, a generator and data of its own, learn side by
// side on two threads and write what each writes alone: nothing a run changes is shared.
class SideBySideTest : public LearnTest {
  protected:
    // What a learner on these settings writes (the learning trace and the hypothesis) when it
    // learns from a copy of the rows with its generator seeded with seed. The datasets are
    // made before any thread starts: making one registers its values and classes.
    static std::string learn_alone(const settings_t *settings, vec_t *data, uint32_t seed) {
        learner_t learner = new_learner(settings, &Process_grammar);
        seed_random(&learner.work.random, seed);
        OutCapture out;
        concept_t *h = learn_hypothesis(&learner, data);
        print_hypothesis(data, h);
        free_hypothesis(h);
        safe_free(h);
        free_learner(&learner);
        return out.text();
    }
};

TEST_F(SideBySideTest, TwoLearnersOnTwoThreadsWriteWhatEachWritesAlone) {
    std::vector<const char *> rows = mixed_rows();
    vec_t *grammar_data = dataset(rows);
    use_grammar(nullptr, grammar_data);
    // Noisy data in increasing class order against clean data in the given order with numerical
    // improvements and reordered rules: different draws, class orders, traces and rules.
    settings_t noisy = default_settings(), clean = default_settings();
    noisy.Trace_level = 2;
    clean.Trace_level = 3;
    clean.Noisy = 0;
    clean.Class_order = ORDER_GIVEN;
    clean.Improve_numerical = 1;
    clean.Reorder_rules = 1;
    std::string noisy_alone = learn_alone(&noisy, dataset(rows), 11);
    std::string clean_alone = learn_alone(&clean, dataset(rows), 12);
    ASSERT_NE(noisy_alone, clean_alone);
    for (int round = 0; round < 3; round++) {
        vec_t *noisy_data = dataset(rows), *clean_data = dataset(rows);
        std::string noisy_side, clean_side;
        std::thread a([&] { noisy_side = learn_alone(&noisy, noisy_data, 11); });
        std::thread b([&] { clean_side = learn_alone(&clean, clean_data, 12); });
        a.join();
        b.join();
        EXPECT_EQ(noisy_side, noisy_alone) << "round " << round;
        EXPECT_EQ(clean_side, clean_alone) << "round " << round;
    }
}

// Learning with its walks split over threads (every walk split, down to one example) writes what
// one thread writes, traces included, on ranked data with codes and on data without ranks.
TEST_F(SideBySideTest, ThreadsLearnWhatOneThreadLearns) {
    // Single instances, numbered one after the other as the loader numbers them.
    static std::vector<std::string> numbered;
    std::vector<const char *> rows;
    for (const char *r : numbered.empty() ? mixed_rows() : std::vector<const char *>{}) {
        std::string text = r;
        numbered.push_back(std::to_string(numbered.size()) + text.substr(text.find(' ')));
    }
    for (const std::string &r : numbered) rows.push_back(r.c_str());
    use_grammar(nullptr, dataset(rows));
    settings_t noisy = default_settings(), clean = default_settings();
    noisy.Trace_level = 3;
    clean.Trace_level = 2;
    clean.Noisy = 0;
    clean.Improve_numerical = 1;
    clean.Reorder_rules = 1;
    for (const settings_t *base : {&noisy, &clean})
        for (int ranked = 0; ranked < 2; ranked++) {
            std::string one;
            for (int threads : {1, 2, 3, 8}) {
                settings_t s = *base;
                s.Threads = threads;
                vec_t *d = dataset(rows);
                if (ranked) rank_values(d);
                learner_t learner = new_learner(&s, &Process_grammar);
                learner.work.pool.least_split = 1;
                seed_random(&learner.work.random, 5);
                OutCapture out;
                concept_t *h = learn_hypothesis(&learner, d);
                print_hypothesis(d, h);
                free_hypothesis(h);
                safe_free(h);
                free_learner(&learner);
                forget_value_ranks();
                if (threads == 1)
                    one = out.text();
                else
                    EXPECT_EQ(out.text(), one) << threads << " threads, ranked " << ranked;
            }
        }
}

}  // namespace
