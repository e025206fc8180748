// memory.h -- the allocation routines every module uses, and the only module that calls the C
// allocator. An allocation failure never hands back a null pointer: it ends the run through the
// fatal path, because no caller checks for null and going on would only move the crash
// elsewhere. The one exception, try_calloc, leaves the ending to its caller.
#pragma once
#include <cstddef>

// Zero-filled block of count * size bytes, owned by the caller (free with safe_free).
// On failure (count * size too large for memory or for size_t) writes "out of memory" to Out
// and ends the run with status 1.
[[nodiscard]] void *checked_calloc(size_t count, size_t size);
// checked_calloc that hands a failure back as null, for a caller whose failure has a message of
// its own to give before it ends the run. Never null on success, even for zero bytes.
[[nodiscard]] void *try_calloc(size_t count, size_t size);
// Reports that count items of size bytes cannot be had, and ends the run with status 1.
// For callers that see the failure coming before they ask (a capacity that would overflow).
[[noreturn]] void out_of_memory(size_t count, size_t size);
// Frees a block from checked_calloc or try_calloc; a null pointer is ignored.
void safe_free(void *block);
// Owned array of count ints (count >= 0), each set to value (free with safe_free). The
// scratch arrays of a computation, in place of a container that would throw when memory runs
// out.
[[nodiscard]] int *new_int_array(int count, int value);
// Owned copy of a text (free with safe_free).
[[nodiscard]] char *copy_text(const char *text);
// Owned new text a followed by b (free with safe_free).
[[nodiscard]] char *join_texts(const char *a, const char *b);
