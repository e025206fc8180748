// vector.h -- the one generic container: fixed-size items copied in and out by value.
// Every access names the item type, and the type's size is checked before the index, so a
// vector read as the wrong record type stops the program instead of reading garbage.
#pragma once
#include <cassert>
#include <cstddef>
#include <type_traits>

struct vec_t {
    int alloc;     // item slots allocated
    int max;       // items in use; valid indexes are 0 .. max-1
    int item_sz;   // bytes per item, fixed at creation
    int embedded;  // 1 while data lies in the header's own block (new_vec_embedded)
    void *data;    // alloc * item_sz bytes, zero-filled when allocated
};
static_assert(std::is_trivially_copyable_v<vec_t>);

#define vmax(v) ((v)->max)

// Pointer to item i, typed: a const T * when v points to a const vector, so that a function
// given a vector to read cannot write its items. The pointer lasts until the next vpush on the
// vector.
#define vref(T, v, i)                                                                              \
    (vec_check_item_size(sizeof(T), (v), "sizeof(" #T ")==(" #v ")->item_sz", __FILE__, __LINE__), \
     vec_item_as<T>(_vref((v), (i))))

// Reports a failed item-size check in the shape of a standard assertion message, then aborts.
[[noreturn]] void vec_assert_fail(const char *text, const char *file, int line);

// Asserts item_sz == size; text is the assertion shown on failure.
inline void vec_check_item_size(size_t size, const vec_t *v, const char *text, const char *file, int line) {
    if (static_cast<size_t>(v->item_sz) != size) vec_assert_fail(text, file, line);
}

// Address of item i; asserts the index. The items are not part of the header, so their address
// is writable whatever the header's constness: the two _vref below give it the vector's.
inline char *vec_item(const vec_t *v, int i) {
    // The assertion's text reaches the output stream, where scripts and the golden outputs read it
    // as it stands.
    // clang-format off
    assert(i>=0 && i<v->max);
    // clang-format on
    return static_cast<char *>(v->data) + static_cast<size_t>(i) * static_cast<size_t>(v->item_sz);
}

// Untyped pointer to item i; asserts the index.
inline void *_vref(vec_t *v, int i) { return vec_item(v, i); }
inline const void *_vref(const vec_t *v, int i) { return vec_item(v, i); }

// The typed pointer of vref, keeping the constness of the untyped one.
template <class T>
T *vec_item_as(void *item) {
    return static_cast<T *>(item);
}
template <class T>
const T *vec_item_as(const void *item) {
    return static_cast<const T *>(item);
}

// New vector with zero-filled room for capacity items; free with free_vec.
[[nodiscard]] vec_t *new_vec(int item_sz, int capacity);
// Frees the storage and the header; does not free what items point to. Null is ignored.
void free_vec(vec_t *v);
// new_vec with the items in the header's own block, right after it: one allocation, and a walk
// that reads the header finds the items beside it. For the many small vectors that never move,
// such as an example's values. Growing moves the items to a block of their own. Such a vector
// must keep its own header: its items cannot be handed to another one.
[[nodiscard]] vec_t *new_vec_embedded(int item_sz, int capacity);
// Copies item_sz bytes from item into slot i (0 <= i < max).
void vset(vec_t *v, int i, const void *item);
// 1 when some item equals *item byte for byte, else 0.
int vmember(const vec_t *v, const void *item);
// Makes dst a byte copy of src's items and item size; returns dst. When dst's bytes are too few
// its storage becomes exactly src's count of items; otherwise it keeps its bytes, and alloc is
// recounted in src's item size.
vec_t *vcopy(vec_t *dst, const vec_t *src);
// Appends a copy of *item, doubling the storage when full (a capacity of 0 becomes 1); returns v.
// item may point into v itself. A capacity past the int range ends the run as out of memory.
vec_t *vpush(vec_t *v, const void *item);
// Removes the last n items when there are at least n; otherwise leaves v alone. Returns v.
vec_t *vdrop(vec_t *v, int n);
