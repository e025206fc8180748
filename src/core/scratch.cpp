// scratch.cpp -- growing work areas.
#include "core/scratch.h"

#include <cstdint>
#include <cstring>

#include "core/memory.h"

// Turns count and size into a byte total, hands back the held block when it is big enough and
// otherwise replaces it, so a pointer from an earlier call may dangle after a later one.
void *reserve(scratch_t *s, size_t count, size_t size) {
    // Dividing keeps the test itself from overflowing.
    if (size != 0 && count > SIZE_MAX / size) out_of_memory(count, size);
    size_t bytes = count * size;
    if (bytes == 0) bytes = 1;  // never null: callers zero an empty area with memset
    if (s->data != nullptr && s->bytes >= bytes) return s->data;
    safe_free(s->data);
    s->data = checked_calloc(bytes, 1);
    s->bytes = bytes;
    return s->data;
}

void *try_reserve(scratch_t *s, size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    size_t bytes = count * size;
    if (bytes == 0) bytes = 1;
    if (s->data != nullptr && s->bytes >= bytes) return s->data;
    // Clears bytes along with data, so a failed allocation leaves an empty area.
    release_scratch(s);
    s->data = try_calloc(bytes, 1);
    if (s->data != nullptr) s->bytes = bytes;
    return s->data;
}

void *reserve_keeping(scratch_t *s, size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) out_of_memory(count, size);
    size_t bytes = count * size;
    if (bytes == 0) bytes = 1;
    if (s->data != nullptr && s->bytes >= bytes) return s->data;
    // Doubles the room unless that would overflow or fall short: from 100 bytes, asking for 120
    // gives 200, asking for 300 gives 300.
    size_t grown = s->bytes > SIZE_MAX / 2 ? bytes : s->bytes * 2 > bytes ? s->bytes * 2 : bytes;
    void *bigger = checked_calloc(grown, 1);
    if (s->data != nullptr) std::memcpy(bigger, s->data, s->bytes);
    safe_free(s->data);
    s->data = bigger;
    s->bytes = grown;
    return s->data;
}

void release_scratch(scratch_t *s) {
    safe_free(s->data);
    *s = scratch_t{nullptr, 0};
}
