// The one sort on doubles, as the value counts and threshold searches use it, and the key sort
// of the code searches.
#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "core/random.h"
#include "core/sort.h"

// The generator the benchmark's data are drawn from.
static random_t Bench_random = new_random();

// Times sort_items on 64 to 1048576 doubles; each iteration refills the work array from one seeded
// input, since the sort is in place and later iterations would otherwise meet sorted data, so the
// copy is part of the measured time.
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

// Keys 2 * rank + class of a code search: argument 0 keys of distinct ranks drawn from argument
// 1 ranks (a view of an attribute of nearly distinct values), one in a hundred at a rank of
// another, grouped by the radix sort and a walk of the sorted keys.
static std::vector<uint32_t> rank_keys(benchmark::State &state) {
    seed_random(&Bench_random, 2);
    uint32_t ranks = static_cast<uint32_t>(state.range(1));
    std::vector<uint32_t> rank(ranks);
    for (uint32_t r = 0; r < ranks; r++) rank[r] = r;
    std::vector<uint32_t> key(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < key.size(); i++) {
        size_t j = i + next_random(&Bench_random) % (ranks - i);
        std::swap(rank[i], rank[j]);
        uint32_t r = i % 100 == 99 ? rank[i / 2] : rank[i];
        key[i] = r << 1 | static_cast<uint32_t>(next_random(&Bench_random) & 1);
    }
    return key;
}

static void BM_SortKeys(benchmark::State &state) {
    std::vector<uint32_t> key = rank_keys(state), work(key.size()), other(key.size());
    int bits = std::bit_width(2 * static_cast<uint32_t>(state.range(1)) - 1);
    for (auto _ : state) {
        work = key;
        sort_keys(work.data(), other.data(), work.size(), bits);
        uint32_t groups = 0;
        for (size_t i = 0; i < work.size(); i++) groups += i == 0 || work[i] >> 1 != work[i - 1] >> 1;
        benchmark::DoNotOptimize(groups);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

static void keys_over_ranks(benchmark::internal::Benchmark *b) {
    for (int64_t keys : {100, 400, 1000}) b->Args({keys, 100000});
    for (int64_t ranks : {100000, 1000000})
        for (int64_t share : {64, 32, 16, 8, 4, 1}) b->Args({ranks / share, ranks});
}
BENCHMARK(BM_SortKeys)->Apply(keys_over_ranks);
