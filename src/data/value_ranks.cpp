// value_ranks.cpp -- one radix sort of (value key, value) pairs per attribute, then a walk
// that numbers the distinct keys. The order of equal values is free here, so the sort need
// not be the program's one sort.
#include "data/value_ranks.h"

#include <cstdint>
#include <cstring>

#include "core/memory.h"
#include "core/sort.h"
#include "data/example.h"

namespace {

struct keyed_t {
    uint64_t key;
    aval_t *value;
};

int *Rank_count = nullptr;  // per attribute
int Ranked_attrs = 0;
int Largest = 0;
const vec_t *Ranked = nullptr;
int Ranked_size = 0;

// Sorts item by key: an LSD radix sort, 11 bits a pass, skipping the digits all keys share.
void sort_by_key(keyed_t *item, keyed_t *scratch, int count) {
    constexpr int BITS = 11, DIGITS = 1 << BITS, PASSES = (64 + BITS - 1) / BITS;
    static uint32_t histogram[PASSES][DIGITS];
    std::memset(histogram, 0, sizeof histogram);
    for (int i = 0; i < count; i++)
        for (int p = 0; p < PASSES; p++) histogram[p][(item[i].key >> (p * BITS)) & (DIGITS - 1)]++;
    keyed_t *from = item, *to = scratch;
    for (int p = 0; p < PASSES; p++) {
        uint32_t *slot = histogram[p];
        if (slot[(item[0].key >> (p * BITS)) & (DIGITS - 1)] == static_cast<uint32_t>(count)) continue;
        uint32_t start = 0;
        for (int d = 0; d < DIGITS; d++) {
            uint32_t size = slot[d];
            slot[d] = start;
            start += size;
        }
        for (int i = 0; i < count; i++) to[slot[(from[i].key >> (p * BITS)) & (DIGITS - 1)]++] = from[i];
        keyed_t *t = from;
        from = to;
        to = t;
    }
    if (from != item) std::memcpy(item, from, static_cast<size_t>(count) * sizeof(keyed_t));
}

}  // namespace

void forget_value_ranks() {
    safe_free(Rank_count);
    Rank_count = nullptr;
    Ranked_attrs = Largest = 0;
    Ranked = nullptr;
    Ranked_size = 0;
}

void rank_values(vec_t *dataset) {
    forget_value_ranks();
    int attrs = 0, examples = vmax(dataset);
    example_t *e = static_cast<example_t *>(dataset->data);
    for (int i = 0; i < examples; i++)
        if (e[i].inst->max > attrs) attrs = e[i].inst->max;
    if (attrs == 0) return;
    Rank_count = new_int_array(attrs, 0);
    Ranked_attrs = attrs;
    Ranked = dataset;
    Ranked_size = examples;
    if (examples == 0) return;
    keyed_t *item = static_cast<keyed_t *>(checked_calloc(static_cast<size_t>(examples), sizeof(keyed_t)));
    keyed_t *scratch = static_cast<keyed_t *>(checked_calloc(static_cast<size_t>(examples), sizeof(keyed_t)));
    for (int attr = 0; attr < attrs; attr++) {
        int count = 0;
        for (int i = 0; i < examples; i++) {
            if (attr >= e[i].inst->max) continue;
            aval_t *v = static_cast<aval_t *>(e[i].inst->data) + attr;
            if (v->kind == AV_NUMBER) item[count++] = keyed_t{double_order_key(v->u.num), v};
        }
        if (count == 0) continue;
        sort_by_key(item, scratch, count);
        int rank = 0;
        for (int i = 0; i < count; i++) {
            if (i > 0 && item[i].key != item[i - 1].key) rank++;
            item[i].value->rank = rank;
        }
        Rank_count[attr] = rank + 1;
        if (rank + 1 > Largest) Largest = rank + 1;
    }
    safe_free(item);
    safe_free(scratch);
}

int value_rank_count(int attr) { return attr >= 0 && attr < Ranked_attrs ? Rank_count[attr] : 0; }

int largest_rank_count() { return Largest; }

int values_ranked(const vec_t *dataset) {
    return dataset != nullptr && dataset == Ranked && vmax(dataset) == Ranked_size;
}
