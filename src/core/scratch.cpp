// scratch.cpp -- growing work areas.
#include "core/scratch.h"

#include <cstdint>

#include "core/memory.h"

void *reserve(scratch_t *s, size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) out_of_memory(count, size);
    size_t bytes = count * size;
    if (bytes == 0) bytes = 1;  // never null: callers zero an empty area with memset
    if (s->data != nullptr && s->bytes >= bytes) return s->data;
    safe_free(s->data);
    s->data = checked_calloc(bytes, 1);
    s->bytes = bytes;
    return s->data;
}

void release_scratch(scratch_t *s) {
    safe_free(s->data);
    *s = scratch_t{nullptr, 0};
}
