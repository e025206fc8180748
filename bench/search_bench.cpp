// The threshold and symbol searches on 100000 generated examples, once as single instances and
// once as bags of four: the searches every wildcard candidate of every growing step costs, alone
// and as a growing step's held view gathers them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/random.h"
#include "core/symbols.h"
#include "core/threads.h"
#include "core/vector.h"
#include "data/bags.h"
#include "data/example.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "rules/grammar.h"
#include "stats/information.h"
#include "stats/symbol_search.h"
#include "stats/threshold_search.h"
#include "stats/view_statistics.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

// The generator the benchmark's data are drawn from.
static random_t Bench_random = new_random();

namespace {

constexpr int INSTANCES = 100000;
constexpr int BAG_SIZE = 4;

enum { COLOUR = 0, SIZE = 1 };

struct bench_data {
    vec_t *dataset = nullptr;
    symbol_t *target = nullptr;
    gsym_t threshold_cond, symbol_cond;
};

// A names file of a colour with twelve values and a continuous size, loaded from a temporary
// file, so that the value symbols are numbered as the loader numbers them.
void load_bench_names() {
    char path[] = "/tmp/search_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    std::string text =
        "pos, neg.\ncolour: c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11.\nsize: continuous.\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    close(fd);
    if (!load_names(path)) std::abort();
    unlink(path);
}

// Colour one of twelve symbols, size a real with about 30000 distinct values (or, distinct,
// nearly every one distinct); class pos for a third of the instances (of the bags when one_class
// is set: a bag's instances then share it). bag_size 1 makes every example its own bag.
bench_data make_data(int bag_size, bool distinct = false, bool one_class = false) {
    bench_data d;
    set_default_settings();
    load_bench_names();
    seed_random(&Bench_random, 1);
    d.target = intern_symbol("pos");
    symbol_t *other = intern_symbol("neg");
    d.dataset = new_vec(sizeof(example_t), INSTANCES);
    bool positive = false;
    for (int i = 0; i < INSTANCES; i++) {
        if (!one_class || i % bag_size == 0) positive = next_random(&Bench_random) % 3 == 0;
        example_t e = {.inst = new_vec(sizeof(aval_t), 2),
                       .cls = symbol_atom(positive ? d.target : other),
                       .weight = 1.0,
                       .natex_index = i / bag_size};
        aval_t v = {};
        v.kind = AV_SYMBOL;
        v.u.sym = *vref(symbol_t *, attr_def(COLOUR)->values, next_random(&Bench_random) % 12);
        vpush(e.inst, &v);
        v.kind = AV_NUMBER;
        v.u.num = (next_random(&Bench_random) % (distinct ? 1u << 30 : 30000)) / 7.0;
        vpush(e.inst, &v);
        vpush(d.dataset, &e);
    }
    cover_bag_number((INSTANCES - 1) / bag_size);
    symbol_t *wildcard = intern_symbol("*");
    wildcard->type = SYM_WILDCARD;
    d.threshold_cond = gsym_condition(SIZE, OPLE, symbol_atom(wildcard));
    d.symbol_cond = gsym_condition(COLOUR, OPEQ, symbol_atom(wildcard));
    return d;
}

// The searches' work areas, on the process's settings.
work_t Work = new_work(&Settings, &Process_grammar);
work_t *const W = &Work;

void free_data(bench_data *d) {
    for (int i = 0; i < vmax(d->dataset); i++) free_vec(vref(example_t, d->dataset, i)->inst);
    free_vec(d->dataset);
    free_work(&Work);
    forget_value_ranks();
    reset_names();
    reset_bags();
}

score_basis_t I_of_data() { return score_basis_t{info(&Settings, INSTANCES / 3.0, 2 * INSTANCES / 3.0), 1}; }

// The search's threads for this benchmark, from its second argument.
void use_threads(const benchmark::State &state) {
    stop_thread_pool(&W->pool);
    W->pool = new_thread_pool(static_cast<int>(state.range(1)));
}

// Argument 0: the values are sorted per search; 1: ranked once, as the learner ranks its
// training data, and counted into rank slots. Argument 1: the threads the walk splits over.
void BM_best_threshold(benchmark::State &state) {
    bench_data d = make_data(1);
    if (state.range(0) == 1) rank_values(d.dataset);
    use_threads(state);
    for (auto _ : state) {
        double p, n;
        benchmark::DoNotOptimize(
            best_threshold(W, &d.threshold_cond, d.target, d.dataset, I_of_data(), &p, &n));
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_data(&d);
}
BENCHMARK(BM_best_threshold)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 4})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond);

// Dense data, nearly every value distinct: every example is a candidate threshold, and
// scoring them by gain is most of a search. Argument 0: the whole ranked dataset (rank slots),
// or every fourth example of it (its sorted codes), or that view held (the view's slots).
// Argument 1: the threads.
void BM_best_threshold_distinct(benchmark::State &state) {
    bench_data d = make_data(1, true);
    rank_values(d.dataset);
    use_threads(state);
    vec_t *view = d.dataset;
    if (state.range(0) > 0) {
        view = new_vec(sizeof(example_t), INSTANCES / 4);
        for (int i = 0; i < INSTANCES; i += 4) vpush(view, vref(example_t, d.dataset, i));
    }
    if (state.range(0) == 2) hold_view_statistics(&W->view, view, d.target);
    for (auto _ : state) {
        double p, n;
        benchmark::DoNotOptimize(best_threshold(W, &d.threshold_cond, d.target, view, I_of_data(), &p, &n));
    }
    state.SetItemsProcessed(state.iterations() * vmax(view));
    if (state.range(0) == 2) release_view_statistics(&W->view);
    if (view != d.dataset) free_vec(view);
    free_data(&d);
}
BENCHMARK(BM_best_threshold_distinct)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({0, 4})
    ->Args({1, 4})
    ->Args({2, 4})
    ->Unit(benchmark::kMillisecond);

// A growing step's held view: the first search gathers both attributes from their value codes
// in one walk each (on its own thread when there are two), the second reads what was gathered.
// Argument: the threads.
void BM_held_view_searches(benchmark::State &state) {
    bench_data d = make_data(1);
    rank_values(d.dataset);
    stop_thread_pool(&W->pool);
    W->pool = new_thread_pool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double p, n;
        hold_view_statistics(&W->view, d.dataset, d.target);
        benchmark::DoNotOptimize(
            best_threshold(W, &d.threshold_cond, d.target, d.dataset, I_of_data(), &p, &n));
        benchmark::DoNotOptimize(
            best_symbol(W, &d.symbol_cond, d.target, d.dataset, I_of_data(), nullptr, nullptr, &p, &n));
        release_view_statistics(&W->view);
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_data(&d);
}
BENCHMARK(BM_held_view_searches)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Argument 0: the bags' values are sorted per search; 1: ranked once, as the learner ranks its
// training data, and each bag's smallest and largest value counted into rank slots.
void BM_best_threshold_MIP(benchmark::State &state) {
    bench_data d = make_data(BAG_SIZE);
    if (state.range(0) == 1) rank_values(d.dataset);
    MIP = 1;
    for (auto _ : state) {
        double p, n;
        benchmark::DoNotOptimize(
            best_threshold_MIP(W, &d.threshold_cond, d.target, d.dataset, I_of_data(), &p, &n));
    }
    MIP = 0;
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_data(&d);
}
BENCHMARK(BM_best_threshold_MIP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A bag-level growing step's held view: the first threshold search gathers the bag ranks, the
// second (the other operator) reads them, and the symbol search gathers its statistics in one
// walk. Arguments: the threads, and the view: 0 in the rows' order, its bags mixing classes; 1
// shuffled, as a growing step's sample is, its bags mixing classes (the gathers walk in the
// view's order); 2 shuffled, a class a bag (they read the codes in row order).
void BM_held_bag_view_searches(benchmark::State &state) {
    int view = static_cast<int>(state.range(1));
    bench_data d = make_data(BAG_SIZE, false, view == 2);
    rank_values(d.dataset);
    if (view > 0) {
        example_t *e = static_cast<example_t *>(d.dataset->data);
        for (int i = INSTANCES - 1; i > 0; i--) {
            int j = next_random(&Bench_random) % (i + 1);
            example_t x = e[i];
            e[i] = e[j];
            e[j] = x;
        }
    }
    MIP = 1;
    stop_thread_pool(&W->pool);
    W->pool = new_thread_pool(static_cast<int>(state.range(0)));
    gsym_t at_least = d.threshold_cond;
    at_least.op = OPGE;
    for (auto _ : state) {
        double p, n;
        hold_view_statistics(&W->view, d.dataset, d.target);
        benchmark::DoNotOptimize(
            best_threshold_MIP(W, &d.threshold_cond, d.target, d.dataset, I_of_data(), &p, &n));
        benchmark::DoNotOptimize(best_threshold_MIP(W, &at_least, d.target, d.dataset, I_of_data(), &p, &n));
        benchmark::DoNotOptimize(
            best_symbol(W, &d.symbol_cond, d.target, d.dataset, I_of_data(), nullptr, nullptr, &p, &n));
        release_view_statistics(&W->view);
    }
    MIP = 0;
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_data(&d);
}
BENCHMARK(BM_held_bag_view_searches)->ArgsProduct({{1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// bag_size 1: single instances; BAG_SIZE: bag-level statistics (MIP set).
void BM_best_symbol(benchmark::State &state) {
    int bag_size = static_cast<int>(state.range(0));
    bench_data d = make_data(bag_size);
    MIP = bag_size > 1;
    for (auto _ : state) {
        double p, n;
        benchmark::DoNotOptimize(
            best_symbol(W, &d.symbol_cond, d.target, d.dataset, I_of_data(), nullptr, nullptr, &p, &n));
    }
    MIP = 0;
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_data(&d);
}
BENCHMARK(BM_best_symbol)->Arg(1)->Arg(BAG_SIZE)->Unit(benchmark::kMillisecond);

}  // namespace
