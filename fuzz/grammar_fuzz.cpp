// grammar_fuzz.cpp -- the grammar reader on arbitrary bytes, with its completion by default
// rules and its indexing, on a fixed names file and a small dataset that gives value counts.
#include "core/diagnostics.h"
#include "data/loader.h"
#include "data/names.h"
#include "fuzz_support.h"
#include "rules/grammar.h"
#include "rules/grammar_load.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

// Every attribute type, a suppressed attribute and one with two values only.
static const char NAMES_TEXT[] =
    "apple, pear, plum.\n"
    "colour: red, green, yellow, purple.\n"
    "weight: continuous.\n"
    "shape: round, elongated.\n"
    "marks: set.\n"
    "note: ignore.\n"
    "age: suppressed continuous.\n"
    "tint: suppressed symbolic.\n";

static const char DATA_TEXT[] =
    "green, 162.5, round, spot, x, 3, dark, pear.\n"
    "purple, 62.9, round, , y, 1, pale, plum.\n"
    "yellow, 210.1, elongated, spot stripe, z, ?, dark, apple.\n"
    "red, 191.7, round, stripe, x, 7, pale, apple.\n";

static void read_one_grammar(const uint8_t *data, size_t size) {
    // Both inequality options on, so completion builds every kind of default test.
    Allow_neq_nominal = 1;
    Allow_neq_set = 1;
    const char *names = fuzz_file(1, reinterpret_cast<const uint8_t *>(NAMES_TEXT), sizeof NAMES_TEXT - 1);
    if (!load_names(names)) return;
    vec_t *ds =
        load_data(fuzz_file(2, reinterpret_cast<const uint8_t *>(DATA_TEXT), sizeof DATA_TEXT - 1), MIP);
    if (load_grammar(&Process_grammar, fuzz_file(0, data, size), 0, ds, &Settings))
        print_grammar(&Process_grammar);
    free_dataset(ds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_one(data, size, read_one_grammar);
    return 0;
}
