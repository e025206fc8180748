// forbidden_fuzz.cpp -- the forbidden-bag reader on arbitrary bytes, then a multiple-instance
// load that drops the bags it names.
#include <cstdio>

#include "data/bags.h"
#include "data/loader.h"
#include "data/names.h"
#include "fuzz_support.h"
#include "support/process_settings.h"

static const char NAMES_TEXT[] = "yes, no.\nx: continuous.\nc: red, blue.\n";
// The first field is the bag number: bag 0 has two rows, 1, 2 and 7 one each with a gap between,
// and 2147483645 lies two below the largest 32-bit int.
static const char DATA_TEXT[] =
    "0, 1.5, red, yes.\n0, 2, blue, yes.\n1, 3, red, no.\n2, 4, blue, no.\n"
    "7, 5, red, yes.\n2147483645, 6, blue, no.\n";

static void read_forbidden(const uint8_t *data, size_t size) {
    FILE *file = std::fopen(fuzz_file(0, data, size), "r");
    if (file == nullptr) return;
    // Must come before load_data, which can only drop bags already named as forbidden.
    read_forbidden_file(file);
    MIP = 1;
    // The sizeof less 1 keeps the literal's closing NUL out of the file.
    if (!load_names(fuzz_file(1, reinterpret_cast<const uint8_t *>(NAMES_TEXT), sizeof NAMES_TEXT - 1)))
        return;
    vec_t *ds =
        load_data(fuzz_file(2, reinterpret_cast<const uint8_t *>(DATA_TEXT), sizeof DATA_TEXT - 1), MIP);
    free_dataset(ds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_one(data, size, read_forbidden);
    return 0;
}
