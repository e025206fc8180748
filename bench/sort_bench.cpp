// The one sort on doubles, as the value counts and threshold searches use it.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/random.h"
#include "core/sort.h"

// The generator the benchmark's data are drawn from.
static random_t Bench_random = new_random();

static int compare_doubles(const void *x, const void *y) {
    double a = *static_cast<const double *>(x), b = *static_cast<const double *>(y);
    return a < b ? -1 : a > b ? 1 : 0;
}

static void BM_SortDoubles(benchmark::State &state) {
    seed_random(&Bench_random, 1);
    std::vector<double> data(static_cast<size_t>(state.range(0)));
    for (double &d : data) d = next_random(&Bench_random) % 1000;
    std::vector<double> work;
    for (auto _ : state) {
        work = data;
        sort_items(work.data(), work.size(), sizeof(double), compare_doubles);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortDoubles)->Range(64, 1 << 20);
