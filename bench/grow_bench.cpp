// Growing one rule, and fitting one class's rule list with the default options, on a generated
// noisy problem of 100000 examples with 10 continuous and 10 nominal attributes. Each growing
// step values every refinement of the rule on the examples it covers. Growing is timed again
// with dense continuous attributes, nearly every value distinct, whose searches over the
// rule's covered examples meet far more ranks than examples. The growing/pruning split every
// rule of noisy data starts from, on two classes and on a class per example. A whole model
// command on that problem, and on one whose every example is a class of its own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "core/random.h"
#include "core/symbols.h"
#include "core/vector.h"
#include "data/bags.h"
#include "data/example.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "learn/fit.h"
#include "learn/grow.h"
#include "learn/learner.h"
#include "learn/model.h"
#include "rules/grammar.h"
#include "rules/grammar_load.h"
#include "rules/refinement.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/description_length.h"
#include "stats/refinement_value.h"
#include "stats/sampling.h"
#include "stats/symbol_search.h"
#include "stats/threshold_search.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

// The generator the benchmark's data are drawn from.
static random_t Bench_random = new_random();

namespace {

constexpr int EXAMPLES = 100000;
constexpr int CONTINUOUS = 10, NOMINAL = 10, VALUES = 5;

// x0..x9 continuous, c0..c9 with values v0..v4, classes pos and neg (or k0, k1, ... up to
// classes of them); written to a temporary file so that the loader numbers everything as it
// does for a real run.
void load_bench_names(int classes) {
    std::string text = classes > 0 ? "" : "pos, neg.\n";
    for (int k = 0; k < classes; k++)
        text += (k > 0 ? ", k" : "k") + std::to_string(k) + (k + 1 == classes ? ".\n" : "");
    for (int a = 0; a < CONTINUOUS; a++) text += "x" + std::to_string(a) + ": continuous.\n";
    for (int a = 0; a < NOMINAL; a++) text += "c" + std::to_string(a) + ": v0, v1, v2, v3, v4.\n";
    char path[] = "/tmp/grow_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    close(fd);
    if (!load_names(path)) std::abort();
    unlink(path);
}

// pos when x0 <= 30 and c0 = v1, or x1 >= 80 and c1 = v2; then one class label in ten flipped.
// With own_classes, example i is instead of class ki, the only one of its class. The continuous
// values are hundredths from 0 to 100, or with dense of 10^7 steps.
vec_t *make_data(int examples = EXAMPLES, bool own_classes = false, bool dense = false) {
    set_default_settings();
    load_bench_names(own_classes ? examples : 0);
    seed_random(&Bench_random, 7);
    symbol_t *pos = intern_symbol("pos"), *neg = intern_symbol("neg");
    vec_t *data = new_vec(sizeof(example_t), examples);
    for (int i = 0; i < examples; i++) {
        example_t e = {.inst = new_vec(sizeof(aval_t), CONTINUOUS + NOMINAL),
                       .cls = {},
                       .weight = 1.0,
                       .natex_index = i};
        double x[CONTINUOUS];
        int c[NOMINAL];
        for (int a = 0; a < CONTINUOUS; a++) {
            x[a] = dense ? (next_random(&Bench_random) % 10000000) / 100000.0
                         : (next_random(&Bench_random) % 10000) / 100.0;
            aval_t v = {};
            v.kind = AV_NUMBER;
            v.u.num = x[a];
            vpush(e.inst, &v);
        }
        for (int a = 0; a < NOMINAL; a++) {
            c[a] = next_random(&Bench_random) % VALUES;
            aval_t v = {};
            v.kind = AV_SYMBOL;
            v.u.sym = *vref(symbol_t *, attr_def(CONTINUOUS + a)->values, c[a]);
            vpush(e.inst, &v);
        }
        bool positive = (x[0] <= 30 && c[0] == 1) || (x[1] >= 80 && c[1] == 2);
        if (next_random(&Bench_random) % 10 == 0) positive = !positive;
        symbol_t *cls = positive ? pos : neg;
        if (own_classes) cls = intern_symbol(("k" + std::to_string(i)).c_str());
        e.cls = symbol_atom(cls);
        vpush(data, &e);
    }
    cover_bag_number(examples - 1);
    attr_stats(data);
    rank_values(data);
    if (!load_grammar(&Process_grammar, "/nonexistent/grow_bench.gram", 1, data, &Settings)) std::abort();
    return data;
}

void free_data(vec_t *data) {
    for (int i = 0; i < vmax(data); i++) free_vec(vref(example_t, data, i)->inst);
    free_vec(data);
    forget_value_ranks();
    reset_grammar(&Process_grammar);
    reset_names();
    reset_bags();
}

// Argument 0: the threads the learner's walks split over; 1: dense continuous values.
void BM_grow_one_rule(benchmark::State &state) {
    vec_t *data = make_data(EXAMPLES, false, state.range(1) != 0);
    symbol_t *pos = intern_symbol("pos");
    vec_t *form = new_vec(sizeof(gsym_t), 8), *deriv = new_vec(sizeof(deriv_step_t), 8);
    settings_t settings = Settings;
    settings.Threads = static_cast<int>(state.range(0));
    learner_t learner = new_learner(&settings, &Process_grammar);
    int conditions = 0;
    for (auto _ : state) {
        start_form(pos, form);
        deriv->max = 0;
        refine_rule(&learner, form, deriv, pos, data, nullptr, nullptr, -1);
        conditions = num_conditions(form);
    }
    state.counters["conditions"] = conditions;
    state.SetItemsProcessed(state.iterations() * EXAMPLES);
    free_vec(form);
    free_vec(deriv);
    free_learner(&learner);
    free_data(data);
}
BENCHMARK(BM_grow_one_rule)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond);

// The rule list of pos with the default options: noisy data, two optimisation passes.
void BM_fit_rules(benchmark::State &state) {
    vec_t *data = make_data();
    learner_t learner = new_learner(&Settings, &Process_grammar);
    learner.work.class_freq = new_vec(sizeof(double), 2);
    for (int k = 0; k < loaded_class_count(); k++) {
        double P, N;
        count_class(vref(atom_t, loaded_classes(), k)->sym, data, &P, &N);
        vpush(learner.work.class_freq, &P);
    }
    symbol_t *pos = intern_symbol("pos");
    int rules_learned = 0;
    for (auto _ : state) {
        vec_t *rules = fit_rules(&learner, data, pos, Settings.Optimizations);
        rules_learned = vmax(rules);
        free_rule_list(rules);
    }
    state.counters["rules"] = rules_learned;
    free_learner(&learner);
    free_data(data);
}
BENCHMARK(BM_fit_rules)->Unit(benchmark::kMillisecond)->Iterations(1);

// One growing/pruning split of n examples per iteration (the argument), each of its own class
// or of pos and neg (the second argument 1 or 0), as split_grow_prune_counting makes it for a
// class of the first example: the fold shuffle of every example left and the class's totals on
// the growing part.
void BM_split_grow_prune(benchmark::State &state) {
    int n = static_cast<int>(state.range(0));
    vec_t *data = make_data(n, state.range(1) != 0);
    learner_t learner = new_learner(&Settings, &Process_grammar);
    const symbol_t *cls = vref(example_t, data, 0)->cls.sym;
    double p = 0, total = 0;
    for (auto _ : state) {
        vec_t grow, prune;
        split_grow_prune_counting(&learner.work, data, 3, cls, &grow, &prune, &p, &total);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * n);
    free_learner(&learner);
    free_data(data);
}
BENCHMARK(BM_split_grow_prune)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A whole model command (class weights, order, every class's rule list, the default) on n
// examples, the run a single learning run times, on threads threads; with own_classes, every
// example its own class.
void learn_whole(benchmark::State &state, bool own_classes, int threads) {
    int n = static_cast<int>(state.range(0));
    vec_t *data = make_data(n, own_classes);
    settings_t settings = Settings;
    settings.Threads = threads;
    learner_t learner = new_learner(&settings, &Process_grammar);
    int rules = 0;
    for (auto _ : state) {
        concept_t *h = learn_hypothesis(&learner, data);
        rules = vmax(h->rules);
        free_hypothesis(h);
        safe_free(h);
    }
    state.counters["rules"] = rules;
    state.SetItemsProcessed(state.iterations() * n);
    free_learner(&learner);
    free_data(data);
}

// The second argument: the threads.
void BM_learn_hypothesis(benchmark::State &state) {
    learn_whole(state, false, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_learn_hypothesis)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({100000, 4})
    ->Args({100000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Each class but the default gets a covering pass and two optimisation passes over all the
// examples, and none gets a rule.
void BM_learn_many_classes(benchmark::State &state) { learn_whole(state, true, Settings.Threads); }
BENCHMARK(BM_learn_many_classes)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
