// fuzz_support.h -- what every reader target shares: input files held in memory, a fatal stop
// that ends one input instead of the fuzzer, and the reset of the process-wide tables.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int FUZZ_FILE_SLOTS = 4;  // memory files a target may hold at the same time

// Once per process: Out and stdout to /dev/null, default settings, the exit hook.
void fuzz_init();
// A path that opens to exactly these bytes. Each slot is one memory file, rewritten by every call
// with that slot; the path stays valid for the whole process.
const char *fuzz_file(int slot, const uint8_t *data, size_t size);
// Runs body(data, size) as one input of a run that starts afresh: settings, Names, Classes, bags,
// grammar and the error count back at their start, Out on the null stream. A fatal stop inside
// body unwinds here (its status must be 1, or the process aborts). Returns 1 when body returned,
// 0 after a fatal stop.
int fuzz_one(const uint8_t *data, size_t size, void (*body)(const uint8_t *data, size_t size));
