// vector.cpp -- growth and copying of vectors. Storage only ever grows.
#include "core/vector.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"

static size_t bytes(int count, int item_sz) {
    return static_cast<size_t>(count) * static_cast<size_t>(item_sz);
}

void vec_assert_fail(const char *text, const char *file, int line) {
    // The same shape as the standard assertion message, naming the caller's expression.
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, text);
    std::abort();
}

vec_t *new_vec(int item_sz, int capacity) {
    assert(item_sz > 0 && capacity >= 0);
    vec_t *v = static_cast<vec_t *>(checked_calloc(1, sizeof(vec_t)));
    v->alloc = capacity;
    v->max = 0;
    v->item_sz = item_sz;
    v->data = checked_calloc(static_cast<size_t>(capacity), static_cast<size_t>(item_sz));
    return v;
}

vec_t *new_vec_embedded(int item_sz, int capacity) {
    assert(item_sz > 0 && capacity >= 0);
    static_assert(sizeof(vec_t) % alignof(double) == 0, "the items follow the header aligned as a double");
    size_t items = bytes(capacity, item_sz);
    vec_t *v = static_cast<vec_t *>(checked_calloc(1, sizeof(vec_t) + items));
    v->alloc = capacity;
    v->max = 0;
    v->item_sz = item_sz;
    v->embedded = 1;
    v->data = v + 1;
    return v;
}

// Frees v's items unless they lie in its header's block.
static void free_items(vec_t *v) {
    if (!v->embedded) safe_free(v->data);
    v->embedded = 0;
}

void free_vec(vec_t *v) {
    if (v == nullptr) return;
    assert(!v->embedded || v->data == v + 1);
    free_items(v);
    safe_free(v);
}

void vset(vec_t *v, int i, const void *item) {
    std::memcpy(_vref(v, i), item, static_cast<size_t>(v->item_sz));
}

int vmember(const vec_t *v, const void *item) {
    const char *p = static_cast<const char *>(v->data);
    size_t sz = static_cast<size_t>(v->item_sz);
    for (int i = 0; i < v->max; i++, p += sz)
        if (std::memcmp(p, item, sz) == 0) return 1;
    return 0;
}

vec_t *vcopy(vec_t *dst, const vec_t *src) {
    if (bytes(dst->alloc, dst->item_sz) < bytes(src->max, src->item_sz)) {
        free_items(dst);
        dst->data = checked_calloc(static_cast<size_t>(src->max), static_cast<size_t>(src->item_sz));
        dst->alloc = src->max;
    } else if (dst->item_sz != src->item_sz) {
        // Same bytes, other item size: the slot count must follow so that alloc stays true.
        dst->alloc = static_cast<int>(bytes(dst->alloc, dst->item_sz) / static_cast<size_t>(src->item_sz));
    }
    dst->max = src->max;
    dst->item_sz = src->item_sz;
    if (src->max > 0) std::memcpy(dst->data, src->data, bytes(src->max, src->item_sz));
    return dst;
}

vec_t *vpush(vec_t *v, const void *item) {
    size_t sz = static_cast<size_t>(v->item_sz);
    void *old = v->data;
    if (v->max == v->alloc) {
        if (v->alloc > INT_MAX / 2) out_of_memory(2 * static_cast<size_t>(v->alloc), sz);
        // A vector created with capacity 0 would never grow by doubling alone.
        int grown = v->alloc == 0 ? 1 : 2 * v->alloc;
        v->data = checked_calloc(static_cast<size_t>(grown), sz);
        v->alloc = grown;
        if (v->max > 0) std::memcpy(v->data, old, bytes(v->max, v->item_sz));
    }
    std::memcpy(static_cast<char *>(v->data) + bytes(v->max, v->item_sz), item, sz);
    v->max++;
    // The old storage goes only now, since item may be one of v's own items.
    if (v->data != old) {
        if (!v->embedded) safe_free(old);
        v->embedded = 0;
    }
    return v;
}

vec_t *vdrop(vec_t *v, int n) {
    assert(n >= 0);
    if (v->max >= n) v->max -= n;
    return v;
}
