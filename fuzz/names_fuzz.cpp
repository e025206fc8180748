// names_fuzz.cpp -- the names reader on arbitrary bytes, then the printout of what it kept.
#include "data/names.h"
#include "fuzz_support.h"

static void read_names(const uint8_t *data, size_t size) {
    if (!load_names(fuzz_file(0, data, size))) return;
    for (int a = 0; a < attr_count(); a++) count_attr_values(a, nullptr);
    print_names();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_one(data, size, read_names);
    return 0;
}
