// learn_fuzz.cpp -- the whole learning path on arbitrary small problems: a names file, a data
// file and an optional grammar, separated by NUL bytes, learnt under the options the first byte
// picks; the hypothesis is then printed, written and its error rates taken. A hang shows as a
// timeout, a wrong index as an assertion.
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/bags.h"
#include "data/loader.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "fuzz_support.h"
#include "learn/fit.h"
#include "learn/grow.h"
#include "learn/hypothesis.h"
#include "learn/model.h"
#include "learn/redundant.h"
#include "learn/simplify.h"
#include "rules/grammar_load.h"
#include "stats/coverage.h"
#include "stats/refinement_value.h"
#include "stats/sampling.h"
#include "stats/symbol_search.h"
#include "stats/threshold_search.h"
#include "stats/view_statistics.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

// The next part of the input up to a NUL byte (or its end); *rest and *left move past it.
static void next_part(const uint8_t **rest, size_t *left, const uint8_t **part, size_t *size) {
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(*rest, 0, *left));
    *part = *rest;
    *size = end != nullptr ? static_cast<size_t>(end - *rest) : *left;
    size_t taken = end != nullptr ? *size + 1 : *size;
    *rest += taken;
    *left -= taken;
}

// The work areas an earlier input left: they may name its symbols and examples, which the
// reset before each input has freed. A real run learns once per process. The learner's own
// go with it after each input.
static void free_work_areas() { forget_value_ranks(); }

static void learn_one(const uint8_t *data, size_t size) {
    free_work_areas();
    if (size < 1) return;
    unsigned options = data[0];
    MIP = options & 1;
    Noisy = (options & 2) == 0;
    Attribute_comparison = (options >> 2) & 1;
    Reorder_rules = (options >> 3) & 1;
    Improve_numerical = (options >> 4) & 1;
    static const int Orders[] = {ORDER_INCREASING, ORDER_GIVEN, ORDER_ENTROPY, ORDER_MDL};
    Class_order = Orders[(options >> 5) & 3];
    if (options & 128) Max_sample = 5;
    Optimizations = 1;
    const uint8_t *rest = data + 1, *names, *examples, *grammar;
    size_t left = size - 1, names_size, examples_size, grammar_size;
    next_part(&rest, &left, &names, &names_size);
    next_part(&rest, &left, &examples, &examples_size);
    next_part(&rest, &left, &grammar, &grammar_size);
    if (!load_names(fuzz_file(1, names, names_size))) return;
    vec_t *train = load_data(fuzz_file(2, examples, examples_size), MIP);
    if (train == nullptr) return;
    rank_values(train);
    const char *grammar_path =
        grammar_size > 0 ? fuzz_file(0, grammar, grammar_size) : "/nonexistent/learn_fuzz.gram";
    if (load_grammar(&Process_grammar, grammar_path, 1, train, &Settings)) {
        learner_t learner = new_learner(&Settings, &Process_grammar);
        concept_t *h = learn_hypothesis(&learner, train);
        print_hypothesis(train, h);
        write_hypothesis(Out, h);
        if (MIP)
            error_rate_MIP(h, train);
        else
            error_rate(h, train, &learner.work);
        free_hypothesis(h);
        safe_free(h);
        free_learner(&learner);
    }
    free_dataset(train);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_one(data, size, learn_one);
    return 0;
}
