// main_flow.cpp -- the learner's sequence after the command line: stem, loading, the load
// line, -G and -N, the seed (-R or HALVIK_SEED), the run proper, cleanup. Nothing here is repeated: each step
// runs once. Loading is timed on the wall clock, because most of it is waiting for files.
#include "driver/main_flow.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/random.h"
#include "core/scanner.h"
#include "core/settings.h"
#include "data/bags.h"
#include "data/loader.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "driver/output_file.h"
#include "driver/run.h"
#include "driver/timer.h"
#include "rules/grammar.h"
#include "rules/grammar_load.h"

// The seed the environment variable HALVIK_SEED gives, in *seed: 1 when it is set (and not
// empty), 0 when it is not. A value that is not a decimal integer from 0 to 4294967295 ends the
// run: a seed silently read as another number would make a run that cannot be repeated.
static int environment_seed(uint32_t *seed) {
    *seed = 0;
    const char *text = std::getenv("HALVIK_SEED");
    if (text == nullptr || text[0] == '\0') return 0;
    unsigned long long v = 0;
    const char *c = text;
    for (; *c >= '0' && *c <= '9' && v <= UINT32_MAX; c++) v = v * 10 + static_cast<unsigned>(*c - '0');
    if (*c != '\0' || v > UINT32_MAX)
        fatal_error("HALVIK_SEED must be an integer from 0 to 4294967295, not %s", text);
    *seed = static_cast<uint32_t>(v);
    return 1;
}

// The generator the run's learner starts from: HALVIK_SEED wins over -R's clock; with neither it
// keeps its fixed start. Cross-validation's workers are forked from that learner, so their folds
// draw from the same sequence as serial folds.
static random_t run_random(const settings_t *settings, const run_options_t *run) {
    random_t random = new_random();
    uint32_t seed;
    if (environment_seed(&seed)) {
        seed_random(&random, seed);
        // Only with the variable set: every other output stays as it was.
        if (settings->Trace_level >= 1)
            std::fprintf(Out, "// random seed %lu from HALVIK_SEED\n", static_cast<unsigned long>(seed));
    } else if (run->random_seed) {
        seed_random(&random, static_cast<uint32_t>(std::time(nullptr)));
    }
    return random;
}

// 1 when text has at least min_length characters and ends in suffix.
static int ends_in(const char *text, size_t length, size_t min_length, const char *suffix) {
    size_t n = std::strlen(suffix);
    return length >= min_length && std::strcmp(text + length - n, suffix) == 0;
}

// Cuts suffix (either case as given) off stem when the stem is at least one character longer.
static int cut_suffix(char *stem, const char *lower, const char *upper) {
    size_t length = std::strlen(stem);
    size_t n = std::strlen(lower);
    assert(std::strlen(upper) == n);
    if (!ends_in(stem, length, n + 1, lower) && !ends_in(stem, length, n + 1, upper)) return 0;
    stem[length - n] = '\0';
    return 1;
}

int shorten_stem(char *stem) {
    cut_suffix(stem, ".names", ".NAMES");
    cut_suffix(stem, ".data", ".DATA");
    int short_suffix = 0;
    if (cut_suffix(stem, ".nam", ".NAM")) short_suffix = 1;
    if (cut_suffix(stem, ".dat", ".DAT")) short_suffix = 1;
    return short_suffix;
}

// A -o file that existed before the run holds its text back until now: it is written only when
// it is none of the files this run reads (standard input included), so that -op.data cannot
// destroy p.data before it is read.
static void settle_output(const char *const *inputs, size_t count, int reads_stdin) {
    const char *target = held_replacement_file();
    if (target == nullptr) return;
    if (is_input_of_run(target, inputs, count, reads_stdin))
        fatal_error("output file %s is also an input of the run", target);
    release_replacement_file();
}

// -X: the bags to leave out must be known before the first data line is read.
static void load_forbidden_bags(const char *path) {
    FILE *file = open_input_file(path);  // null for a directory too
    // A file that fails while being read is as unusable as one that would not open.
    if (file == nullptr || !read_forbidden_file(file)) fatal_error("can't open forbidden natex file");
}

int run_main_flow(const settings_t *settings, run_options_t *run) {
    start_timer();
    if (settings->Trace_level >= 1) {
        std::fprintf(Out, "// timing loading...\n");
        std::fflush(Out);  // loading a large file takes a while: show that it has begun
    }

    // Without -g the grammar stem is the same text, so it is shortened too.
    int short_suffix = shorten_stem(run->file_stem);
    const char *stem = run->file_stem;

    char *names_file = join_texts(stem, short_suffix ? ".nam" : ".names");
    char *data_file = run->data_from_stdin ? nullptr : join_texts(stem, short_suffix ? ".dat" : ".data");
    // Cross-validation draws its test folds from the training data: a test file would be unused.
    char *test_file = run->cross_validate ? nullptr : join_texts(stem, short_suffix ? ".tes" : ".test");
    char *grammar_file = join_texts(run->grammar_stem, ".gram");
    const char *inputs[] = {names_file, data_file, test_file, grammar_file, run->forbidden_file};
    settle_output(inputs, sizeof inputs / sizeof inputs[0], run->data_from_stdin);

    if (run->forbidden_file != nullptr) load_forbidden_bags(run->forbidden_file);

    load_names(names_file);  // a missing names file only warns: the data then define the names
    safe_free(names_file);

    vec_t *train = load_data(data_file, settings->MIP, settings->Threads);  // standard input when there is no data file
    safe_free(data_file);
    if (train == nullptr) fatal_error("no training data!");
    rank_values(train, settings->Threads);

    vec_t *test = nullptr;
    if (test_file != nullptr)
        test = load_data(test_file, settings->MIP, settings->Threads);  // none when the file is missing, silently
    safe_free(test_file);

    // The warning for a missing grammar file is only for a file the user named with -g.
    grammar_t grammar = {};
    int grammar_read =
        load_grammar(&grammar, grammar_file, run->grammar_stem == run->file_stem, train, settings);
    safe_free(grammar_file);
    if (!grammar_read) fatal_error("error in loading grammar");

    double t = elapsed_seconds();
    if (settings->Trace_level >= 1) {
        if (test != nullptr)
            std::fprintf(Out, "// loaded %d+%d examples %d features %d values in %.2f sec\n", vmax(train),
                         vmax(test), attr_count(), value_count(), t);
        else
            std::fprintf(Out, "// loaded %d examples %d features %d values in %.2f sec\n", vmax(train),
                         attr_count(), value_count(), t);
        std::fflush(Out);  // learning may take long: the load line shows before it starts
    }

    // -G wins over -N; either stops before any learning and writes no output file.
    if (run->print_grammar) {
        print_grammar(&grammar);
    } else if (run->print_names) {
        print_names();
    } else {
        run_proper(run, settings, &grammar, run_random(settings, run), train, test);
    }
    free_grammar(&grammar);

    free_dataset(test);
    free_dataset(train);
    free_forbidden_natex();
    return 0;
}
