// hypothesis_fuzz.cpp -- the hypothesis file reader on arbitrary bytes, against a fixed names
// file with every attribute type; a hypothesis it accepts then classifies a small dataset and
// is written back, so every condition it can build meets the coverage test.
#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/loader.h"
#include "data/names.h"
#include "fuzz_support.h"
#include "learn/hypothesis.h"
#include "learn/hypothesis_file.h"

// Listed and open symbolic values, numbered values, groups for comparisons, a set, an ignored
// attribute, and class names that the names file must quote.
static const char NAMES_TEXT[] =
    "apple, pear, '<=50K'.\n"
    "colour: <hue> red, green, yellow, purple.\n"
    "weight: <mass> continuous.\n"
    "girth: <mass> continuous.\n"
    "shape: <hue> symbolic.\n"
    "grade: 1, 2, '10th'.\n"
    "marks: set.\n"
    "note: ignore.\n";

static const char DATA_TEXT[] =
    "green, 162.5, 3, round, 1, spot, x, pear.\n"
    "purple, 62.9, 0.3, round, '10th', , y, '<=50K'.\n"
    "yellow, 210.1, 210.1, elongated, 2, spot stripe, z, apple.\n"
    "?, ?, 7, ?, ?, ?, ?, ?.\n";

static void read_one_hypothesis(const uint8_t *data, size_t size) {
    const char *names = fuzz_file(1, reinterpret_cast<const uint8_t *>(NAMES_TEXT), sizeof NAMES_TEXT - 1);
    if (!load_names(names)) return;
    int opened;
    concept_t *h = read_hypothesis_file(fuzz_file(0, data, size), &opened);
    if (h == nullptr) return;
    vec_t *ds =
        load_data(fuzz_file(2, reinterpret_cast<const uint8_t *>(DATA_TEXT), sizeof DATA_TEXT - 1), 0);
    drop_missing_class(3);
    if (ds != nullptr) {
        const example_t *e = dataset_examples(ds);
        for (int i = 0; i < vmax(ds); i++) deciding_rule(h, &e[i]);
        error_rate(h, ds, nullptr);
    }
    write_hypothesis(Out, h);
    free_dataset(ds);
    free_hypothesis(h);
    safe_free(h);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_one(data, size, read_one_hypothesis);
    return 0;
}
