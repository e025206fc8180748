// memory.cpp -- checked allocation.
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"

void *checked_calloc(size_t count, size_t size) {
    // calloc refuses a count * size that overflows, so that case lands here too.
    void *block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (block == nullptr) {
        // Nothing downstream checks for null: going on would only move the crash elsewhere.
        std::fputs("out of memory\n", Out);
        fatal_error("cannot allocate %zu items of %zu bytes", count, size);
    }
    return block;
}

void safe_free(void *block) {
    if (block != nullptr) std::free(block);
}

char *copy_text(const char *text) {
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(checked_calloc(n, 1));
    std::memcpy(copy, text, n);
    return copy;
}
