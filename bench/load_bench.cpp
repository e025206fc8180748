// Loading a large data file: 10^6 examples of 10 continuous and 10 nominal attributes (about
// 118 MB) with its names file. Reports the reading speed and the peak resident memory against
// the file size and against what the records themselves need. The load is repeated five times
// on the same files and the median is the figure to quote: this machine is shared, and one
// run can be slowed by anything else on it.
// Then the ranking of the loaded values, and the loading of data whose every line brings a
// new class.
// Run: build/bin/data_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/diagnostics.h"
#include "core/random.h"
#include "data/bags.h"
#include "data/loader.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "support/process_settings.h"

// The generator the benchmark's data are drawn from.
static random_t Bench_random = new_random();

constexpr int EXAMPLES = 1000000;
constexpr int CONTINUOUS = 10;
constexpr int NOMINAL = 10;
constexpr int VALUES_PER_NOMINAL = 20;

static std::string temp_path(const char *suffix) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/halvik_load_bench_" + std::to_string(getpid()) +
           suffix;
}

// Writes the names file and the data file; returns the data file's size in bytes.
static long write_files(const std::string &names, const std::string &data) {
    FILE *f = std::fopen(names.c_str(), "w");
    std::fputs("yes, no.\n", f);
    for (int a = 0; a < CONTINUOUS; a++) std::fprintf(f, "c%d: continuous.\n", a);
    for (int a = 0; a < NOMINAL; a++) std::fprintf(f, "n%d: symbolic.\n", a);
    std::fclose(f);
    f = std::fopen(data.c_str(), "w");
    seed_random(&Bench_random, 1);
    for (int i = 0; i < EXAMPLES; i++) {
        for (int a = 0; a < CONTINUOUS; a++)
            std::fprintf(f, "%.1f, ", (next_random(&Bench_random) % 10000) / 10.0);
        for (int a = 0; a < NOMINAL; a++)
            std::fprintf(f, "v%d, ", next_random(&Bench_random) % VALUES_PER_NOMINAL);
        std::fputs(next_random(&Bench_random) % 3 == 0 ? "yes.\n" : "no.\n", f);
    }
    long size = std::ftell(f);
    std::fclose(f);
    return size;
}

static double peak_rss_bytes() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux reports kilobytes
}

// The files, written once for every repetition and removed at exit, and the peak memory
// before the first load (the peak only grows, so a later reading would include a load).
static std::string Names_path, Data_path;
static long File_bytes = 0;
static double Rss_before = 0;

static void remove_files() {
    std::remove(Names_path.c_str());
    std::remove(Data_path.c_str());
}

static void write_files_once() {
    if (File_bytes != 0) return;
    Names_path = temp_path(".names");
    Data_path = temp_path(".data");
    File_bytes = write_files(Names_path, Data_path);
    std::atexit(remove_files);
    Rss_before = peak_rss_bytes();
}

// The load on the threads of the argument (0: every core). The peak is the process's, so the
// runs after the first one read the largest peak of all before them.
static void BM_LoadData(benchmark::State &state) {
    write_files_once();
    const int threads = static_cast<int>(state.range(0));
    int loaded = 0;
    for (auto _ : state) {
        set_default_settings();
        reset_names();
        reset_bags();
        load_names(Names_path.c_str());
        vec_t *dataset = load_data(Data_path.c_str(), MIP, threads);
        loaded = vmax(dataset);
        benchmark::DoNotOptimize(dataset);
        state.PauseTiming();
        free_dataset(dataset);
        state.ResumeTiming();
    }
    if (loaded != EXAMPLES) state.SkipWithError("the data file did not load whole");
    double records = static_cast<double>(loaded) *
                     (sizeof(example_t) + sizeof(vec_t) + (CONTINUOUS + NOMINAL) * sizeof(aval_t));
    double peak = peak_rss_bytes();
    state.SetBytesProcessed(state.iterations() * File_bytes);
    state.counters["file_MB"] = static_cast<double>(File_bytes) / 1e6;
    state.counters["records_MB"] = records / 1e6;
    state.counters["peak_rss_MB"] = peak / 1e6;
    state.counters["rss_before_MB"] = Rss_before / 1e6;
    state.counters["peak_per_file"] = peak / static_cast<double>(File_bytes);
    state.counters["peak_per_records"] = peak / records;
}
BENCHMARK(BM_LoadData)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->UseRealTime();

// The ranks and value codes of the loaded examples (half their continuous attributes of more
// distinct values than a table takes) on the threads of the argument (0: every core).
static void BM_RankValues(benchmark::State &state) {
    write_files_once();
    set_default_settings();
    reset_names();
    reset_bags();
    load_names(Names_path.c_str());
    vec_t *dataset = load_data(Data_path.c_str(), MIP);
    example_t *e = static_cast<example_t *>(dataset->data);
    for (int i = 0; i < vmax(dataset); i++)
        for (int a = 0; a < CONTINUOUS; a += 2) example_value(&e[i], a)->u.num += i * 1e-3;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        rank_values(dataset, threads);
        benchmark::DoNotOptimize(value_rows());
    }
    if (value_rank_count(0) <= 65535) state.SkipWithError("the wide attributes have too few values");
    free_dataset(dataset);
}
BENCHMARK(BM_RankValues)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Data whose every line brings a class the names file does not list: adding a class must cost
// the same however many classes there are already, so the time per line stays flat as the
// count doubles (the complexity fit reports N, not N^2).
static void BM_LoadNewClasses(benchmark::State &state) {
    const int lines = static_cast<int>(state.range(0));
    std::string names = temp_path("_classes.names"), data = temp_path("_classes.data");
    FILE *f = std::fopen(names.c_str(), "w");
    std::fputs("listed.\nx: continuous.\n", f);
    std::fclose(f);
    f = std::fopen(data.c_str(), "w");
    for (int i = 0; i < lines; i++) std::fprintf(f, "%d, class%d.\n", i, i);
    std::fclose(f);
    int classes = 0;
    for (auto _ : state) {
        set_default_settings();
        reset_names();
        reset_bags();
        load_names(names.c_str());
        vec_t *dataset = load_data(data.c_str(), MIP);
        classes = loaded_class_count();
        state.PauseTiming();
        free_dataset(dataset);
        state.ResumeTiming();
    }
    std::remove(names.c_str());
    std::remove(data.c_str());
    if (classes != lines + 1) state.SkipWithError("a class was lost or added twice");
    state.SetComplexityN(lines);
}
BENCHMARK(BM_LoadNewClasses)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
