// count_pn and its bag-level twin on 100000 generated instances: the counts every candidate
// condition of the learner costs. The bags hold 4 instances each.
#include <benchmark/benchmark.h>

#include "core/random.h"
#include "core/symbols.h"
#include "core/vector.h"
#include "data/bags.h"
#include "data/example.h"
#include "rules/grammar.h"
#include "stats/coverage.h"

// The generator the benchmark's data are drawn from.
static random_t Bench_random = new_random();

namespace {

constexpr int INSTANCES = 100000;
constexpr int BAG_SIZE = 4;

enum { COLOUR = 0, SIZE = 1, WIDTH = 2, ATTRIBUTES = 3 };

struct bench_data {
    vec_t *dataset = nullptr;
    vec_t *form = nullptr;
    symbol_t *target = nullptr;
};

// Colour one of three symbols, size and width 0..99, class pos for a third of the instances;
// the form colour=red, size<=50, width>=30 covers about a tenth of them.
bench_data make_data() {
    bench_data d;
    seed_random(&Bench_random, 1);
    symbol_t *colours[3] = {intern_symbol("red"), intern_symbol("green"), intern_symbol("blue")};
    d.target = intern_symbol("pos");
    symbol_t *other = intern_symbol("neg");
    d.dataset = new_vec(sizeof(example_t), INSTANCES);
    for (int i = 0; i < INSTANCES; i++) {
        example_t e = {.inst = new_vec(sizeof(aval_t), ATTRIBUTES),
                       .cls = symbol_atom(next_random(&Bench_random) % 3 == 0 ? d.target : other),
                       .weight = 1.0,
                       .natex_index = i / BAG_SIZE};
        aval_t v = {};
        v.kind = AV_SYMBOL;
        v.u.sym = colours[next_random(&Bench_random) % 3];
        vpush(e.inst, &v);
        for (int a = SIZE; a <= WIDTH; a++) {
            v.kind = AV_NUMBER;
            v.u.num = next_random(&Bench_random) % 100;
            vpush(e.inst, &v);
        }
        vpush(d.dataset, &e);
    }
    cover_bag_number((INSTANCES - 1) / BAG_SIZE);
    d.form = new_vec(sizeof(gsym_t), 3);
    gsym_t g[3] = {gsym_condition(COLOUR, OPEQ, symbol_atom(colours[0])),
                   gsym_condition(SIZE, OPLE, number_atom(50)), gsym_condition(WIDTH, OPGE, number_atom(30))};
    for (const gsym_t &c : g) vpush(d.form, &c);
    return d;
}

void free_data(bench_data *d) {
    for (int i = 0; i < vmax(d->dataset); i++) free_vec(vref(example_t, d->dataset, i)->inst);
    free_vec(d->dataset);
    free_vec(d->form);
    reset_bags();
}

// One count of the form per iteration; count is count_pn or count_pn_MIP.
void BM_count(benchmark::State &state,
              void (*count)(const vec_t *, const symbol_t *, const vec_t *, double *, double *)) {
    bench_data d = make_data();
    for (auto _ : state) {
        double p, n;
        count(d.form, d.target, d.dataset, &p, &n);
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_data(&d);
}
BENCHMARK_CAPTURE(BM_count, count_pn, count_pn)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_count, count_pn_MIP, count_pn_MIP)->Unit(benchmark::kMicrosecond);

}  // namespace
