// scratch.h -- work areas that a computation keeps between calls and only grows.
// A hot path (a count, a search, a walk over bags) asks for room with reserve on every call and
// allocates only when the room it had is too small, so that a long run allocates a handful of
// times instead of once per call. The owner of the area (a learner's record, a search's) frees
// it with release_scratch.
#pragma once
#include <cstddef>
#include <type_traits>

struct scratch_t {
    void *data;    // null until the first reserve
    size_t bytes;  // room at data
};
static_assert(std::is_trivially_copyable_v<scratch_t>);

// Room for count items of size bytes: s's block when it is large enough, its contents as the
// last user left them; else a new zeroed block (what the old one held is gone). Never null,
// even for no items; running out of memory ends the run as checked_calloc does.
void *reserve(scratch_t *s, size_t count, size_t size);
// reserve that hands a failure to allocate back as null (the old block freed), for a caller with
// a message of its own.
void *try_reserve(scratch_t *s, size_t count, size_t size);
// Room for count items of size bytes keeping what the block holds: a larger block (at least
// twice the old room) takes a copy of the old contents, the rest zeroed.
void *reserve_keeping(scratch_t *s, size_t count, size_t size);
// reserve for items of type T.
template <typename T>
T *reserve_items(scratch_t *s, size_t count) {
    return static_cast<T *>(reserve(s, count, sizeof(T)));
}
template <typename T>
T *reserve_items_keeping(scratch_t *s, size_t count) {
    return static_cast<T *>(reserve_keeping(s, count, sizeof(T)));
}
// Frees the block; s is empty afterwards and can be reserved again.
void release_scratch(scratch_t *s);
