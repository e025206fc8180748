// scanner_fuzz.cpp -- the tokenizer on arbitrary bytes: every token, then the required-token
// path at the end of input.
#include "core/diagnostics.h"
#include "core/scanner.h"
#include "fuzz_support.h"

static void scan_all(const uint8_t *data, size_t size) {
    if (!open_scanner(fuzz_file(0, data, size))) return;
    atom_t t;
    while (next_token(&t)) print_atom(Out, t);
    atom_t last = next_token_req();
    expect_token(last, intern_symbol("."));
    close_scanner();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_one(data, size, scan_all);
    return 0;
}
