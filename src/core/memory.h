// memory.h -- the allocation routines every module uses.
// An allocation failure never hands back a null pointer: it ends the run through the fatal path,
// because no caller checks for null and going on would only move the crash elsewhere.
#pragma once
#include <cstddef>

// Zero-filled block of count * size bytes, owned by the caller (free with safe_free).
// On failure (count * size too large for memory or for size_t) writes "out of memory" to Out
// and ends the run with status 1.
[[nodiscard]] void *checked_calloc(size_t count, size_t size);
// As checked_calloc, but null when the block cannot be had: for the few callers that report
// the failure in their own words.
[[nodiscard]] void *try_calloc(size_t count, size_t size);
// Reports that count items of size bytes cannot be had, and ends the run with status 1.
// For callers that see the failure coming before they ask (a capacity that would overflow).
[[noreturn]] void out_of_memory(size_t count, size_t size);
// Frees a block from checked_calloc; a null pointer is ignored.
void safe_free(void *block);
// Owned copy of a text (free with safe_free).
[[nodiscard]] char *copy_text(const char *text);
