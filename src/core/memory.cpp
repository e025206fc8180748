// memory.cpp -- checked allocation.
#include "core/memory.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"

void out_of_memory(size_t count, size_t size) {
    // "out of memory" is the text the user knows; the line end and the fatal line after it
    // say what was asked for, and the fatal path closes a replacement file before the exit.
    std::fputs("out of memory", Out);
    std::fputc('\n', Out);
    fatal_error("cannot allocate %zu items of %zu bytes", count, size);
}

void *try_calloc(size_t count, size_t size) {
    // Refuse an overflowing count * size ourselves: not every allocator (a sanitizer's, say)
    // answers it with null.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    // A zero-byte request may legally come back null; ask for one byte so that null always
    // means failure.
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void *checked_calloc(size_t count, size_t size) {
    void *block = try_calloc(count, size);
    if (block == nullptr) out_of_memory(count, size);
    return block;
}

void safe_free(void *block) {
    if (block != nullptr) std::free(block);
}

int *new_int_array(int count, int value) {
    assert(count >= 0);
    int *array = static_cast<int *>(checked_calloc(static_cast<size_t>(count), sizeof(int)));
    if (value != 0)
        for (int i = 0; i < count; i++) array[i] = value;
    return array;
}

char *copy_text(const char *text) { return join_texts(text, ""); }

char *join_texts(const char *a, const char *b) {
    size_t na = std::strlen(a), nb = std::strlen(b);
    char *text = static_cast<char *>(checked_calloc(na + nb + 1, 1));
    std::memcpy(text, a, na);
    std::memcpy(text + na, b, nb + 1);
    return text;
}
