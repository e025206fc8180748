// data_fuzz.cpp -- the data reader on arbitrary bytes, built four times: with or without a
// names file (FUZZ_WITH_NAMES) and in single- or multiple-instance mode (FUZZ_MIP).
// The input is the training file; the bytes after its first NUL, if any, are the test file,
// and without a NUL the same bytes are read again as the test file. The second reading meets
// the tables the first one left, as a test file does in a run.
#include <cstring>

#include "core/diagnostics.h"
#include "data/bags.h"
#include "data/loader.h"
#include "data/names.h"
#include "fuzz_support.h"
#include "support/process_settings.h"

#ifndef FUZZ_WITH_NAMES
#error "FUZZ_WITH_NAMES must be 0 or 1"
#endif
#ifndef FUZZ_MIP
#error "FUZZ_MIP must be 0 or 1"
#endif

// One attribute of every type, a suppressed one, a grouped one and a number as a class.
static const char NAMES_TEXT[] =
    "good, bad, 3.\n"
    "colour: red, green, blue.\n"
    "size: continuous.\n"
    "tags: set.\n"
    "note: ignore.\n"
    "depth: suppressed continuous.\n"
    "kind: <grp> symbolic.\n";

static void use_dataset(const vec_t *ds) {
    write_dataset(Out, ds, MIP);
    // Per-bag arrays are as long as the largest bag number, by design: a line may name bag
    // 2147483645 and a run would then ask for gigabytes, which is not a reader fault.
    if (max_natex() < 1000000) {
        vec_t *counts = nullptr, *bags = nullptr;
        list_bags(ds, &counts, &bags);
        free_vec(counts);
        free_vec(bags);
    }
    for (int a = 0; a < attr_count(); a++) count_attr_values(a, ds);
}

static void read_data(const uint8_t *data, size_t size) {
    MIP = FUZZ_MIP;
    if (FUZZ_WITH_NAMES) {
        const char *names =
            fuzz_file(1, reinterpret_cast<const uint8_t *>(NAMES_TEXT), sizeof NAMES_TEXT - 1);
        if (!load_names(names)) return;
    }
    const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    size_t train_size = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    vec_t *train = load_data(fuzz_file(0, data, train_size), MIP);
    if (train == nullptr) return;
    use_dataset(train);
    const uint8_t *test_data = nul != nullptr ? nul + 1 : data;
    size_t test_size = nul != nullptr ? size - train_size - 1 : size;
    vec_t *test = load_data(fuzz_file(2, test_data, test_size), MIP);
    use_dataset(test);
    free_dataset(test);
    free_dataset(train);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_one(data, size, read_data);
    return 0;
}
