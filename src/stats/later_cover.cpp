// later_cover.cpp -- the first covering rule of each example, moved on as a pass goes.
// The walks here read the example records only (serial number, class, weight): no values are
// looked at except where a rule is tested, which happens once per example and rule.
#include "stats/later_cover.h"

#include <cassert>
#include <cstring>

#include "core/sort.h"
#include "data/example.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/sampling.h"

static const rule_t *rules_of(const vec_t *rules) {
    assert(rules != nullptr && rules->item_sz == static_cast<int>(sizeof(rule_t)));
    return static_cast<const rule_t *>(rules->data);
}

// The first rule from position from on that covers e (row: its row of codes, or -1); the rule
// count when none does. forms: the rules coded from from on.
static int first_covering(const vec_t *rules, const coded_form_t *forms, int from, const example_t *e,
                          int row) {
    int j = from;
    while (j < rules->max && !covers_coded(&forms[j], e, row)) j++;
    return j;
}

// The rules from position from on coded for a walk over data; whether any of them is coded and
// whether any reads values.
static const coded_form_t *code_rules(later_cover_t *C, const vec_t *rules, int from, const vec_t *data,
                                      bool *codes, bool *values) {
    const coded_form_t *forms =
        code_rule_forms(&C->coded_forms, &C->coded_items, rules, from, nullptr, 0, vmax(data));
    *codes = *values = false;
    for (int j = from; j < rules->max; j++) {
        *codes = *codes || forms[j].codes > 0;
        *values = *values || forms[j].values > 0;
    }
    return forms;
}

// Whether a removal of class cls (every class when null) takes e.
static int of_removed_class(const example_t *e, const symbol_t *cls) {
    return cls == nullptr || e->cls.sym == cls;
}

static int *firsts(const later_cover_t *C) { return static_cast<int *>(C->first.data); }

static int first_of(const later_cover_t *C, const example_t *e) {
    assert(e->natex_index >= 0 && e->natex_index < C->serials);
    return firsts(C)[e->natex_index];
}

// Splits walk(from, to) over W's pool when the walk over n examples is long and tests nothing
// that may end the run, else runs it on [0, n) here. W may be null: one thread.
template <typename walk_fn>
static void split_walk(work_t *W, const coded_form_t *forms, int from, int R, int n, walk_fn walk) {
    bool unsafe = false;
    for (int j = from; j < R; j++) unsafe = unsafe || forms[j].unsafe > 0;
    int ranges = W != nullptr ? walk_ranges(W, n, unsafe) : 1;
    if (ranges <= 1) {
        walk(0, n);
        return;
    }
    auto range_walk = [&walk](int, int lo, int hi) {
        walk(lo, hi);
        return true;
    };
    run_ranges(W, ranges, n, &range_walk);
}

int start_later_cover(later_cover_t *C, const vec_t *rules, const vec_t *data, work_t *W) {
    C->serials = 0;
    const example_t *e = dataset_examples(data);
    int serials = 0;
    for (int i = 0; i < data->max; i++) {
        if (e[i].natex_index < 0) return 0;
        if (e[i].natex_index >= serials) serials = e[i].natex_index + 1;
    }
    int *first = reserve_items<int>(&C->first, static_cast<size_t>(serials));
    // -1 marks a serial number not met yet, so that a repeated one is seen before any rule is
    // tested; every serial number then has one example, whose entry no other range writes.
    std::memset(first, 0xff, static_cast<size_t>(serials) * sizeof(int));
    for (int i = 0; i < data->max; i++) {
        int *f = &first[e[i].natex_index];
        if (*f >= 0) return 0;
        *f = rules->max;
    }
    bool codes, values;
    const coded_form_t *forms = code_rules(C, rules, 0, data, &codes, &values);
    const bool blocks = blocks_pay(codes, values, false);
    split_walk(W, forms, 0, rules->max, data->max, [=](int from, int to) {
        if (blocks) {
            // A block of examples at a time, each rule's conditions tested on the examples
            // that no earlier rule covers.
            int row[COVER_BLOCK], found[COVER_BLOCK];
            for (int i = from; i < to; i += COVER_BLOCK) {
                int count = to - i < COVER_BLOCK ? to - i : COVER_BLOCK;
                block_rows(&e[i], count, codes, row);
                first_covering_block(forms, 0, rules->max, &e[i], row, count, found);
                for (int b = 0; b < count; b++) first[e[i + b].natex_index] = found[b];
            }
            return;
        }
        for (int i = from; i < to; i++) {
            int row = coded_row(&e[i], codes);
            if (row < 0 || values) prefetch_ahead(e, i, to);
            first[e[i].natex_index] = first_covering(rules, forms, 0, &e[i], row);
        }
    });
    C->serials = serials;
    return 1;
}

void advance_later_cover(later_cover_t *C, const vec_t *rules, int from, const vec_t *data, work_t *W) {
    assert(C->serials > 0);
    const example_t *e = dataset_examples(data);
    int *first = firsts(C);
    unsigned char *noted = reserve_items<unsigned char>(&C->noted, static_cast<size_t>(C->serials));
    bool codes, values;
    const coded_form_t *forms = code_rules(C, rules, from, data, &codes, &values);
    const int serials = C->serials;
    (void)serials;
    const bool blocks = blocks_pay(codes, values, false);
    split_walk(W, forms, from, rules->max, data->max, [=](int lo, int hi) {
        // The examples to test again gathered a block at a time, their first cover found together.
        example_t batch[COVER_BLOCK];
        int row[COVER_BLOCK], found[COVER_BLOCK], m = 0;
        auto test_batch = [&]() {
            block_rows(batch, m, codes, row);
            first_covering_block(forms, from, rules->max, batch, row, m, found);
            for (int b = 0; b < m; b++) first[batch[b].natex_index] = found[b];
            m = 0;
        };
        for (int i = lo; i < hi; i++) {
            assert(e[i].natex_index >= 0 && e[i].natex_index < serials);
            int *f = &first[e[i].natex_index];
            noted[e[i].natex_index] = *f == from - 1;
            if (*f >= from) continue;
            if (!blocks) {
                *f = first_covering(rules, forms, from, &e[i], coded_row(&e[i], codes));
                continue;
            }
            batch[m++] = e[i];
            if (m == COVER_BLOCK) test_batch();
        }
        if (m > 0) test_batch();
    });
}

const int *later_cover_firsts(const later_cover_t *C) { return C->serials > 0 ? firsts(C) : nullptr; }

const unsigned char *later_cover_noted(const later_cover_t *C) {
    return C->serials > 0 ? static_cast<const unsigned char *>(C->noted.data) : nullptr;
}

static int is_noted(const later_cover_t *C, const example_t *e) {
    assert(e->natex_index >= 0 && e->natex_index < C->serials);
    return static_cast<const unsigned char *>(C->noted.data)[e->natex_index];
}

// count_pn of the examples of data that covered(C, example) says the rule covers: the covered
// and covered-wrong totals of count_coverage, summed in the same order.
template <typename covered_fn>
static void count_pn_where(covered_fn covered, const symbol_t *cls, const vec_t *data, double *p, double *n) {
    *p = 0;
    *n = 0;
    double in = 0, wrong = 0;
    const example_t *e = dataset_examples(data);
    for (int i = 0; i < data->max; i++) {
        if (!covered(&e[i])) continue;
        in += e[i].weight;
        if (cls == nullptr || e[i].cls.sym != cls) wrong += e[i].weight;
    }
    *p = in - wrong;
    *n = wrong;
}

void count_pn_cached(const later_cover_t *C, int at, const symbol_t *cls, const vec_t *data, double *p,
                     double *n) {
    count_pn_where([C, at](const example_t *e) { return first_of(C, e) == at; }, cls, data, p, n);
}

void count_pn_noted(const later_cover_t *C, const symbol_t *cls, const vec_t *data, double *p, double *n) {
    assert(C->noted.data != nullptr);
    count_pn_where([C](const example_t *e) { return is_noted(C, e) != 0; }, cls, data, p, n);
}

void remove_noted_examples(const later_cover_t *C, const symbol_t *cls, vec_t *data) {
    assert(C->noted.data != nullptr);
    const example_t *e = dataset_examples(data);
    for (int i = 0; i < data->max;) {
        if (of_removed_class(&e[i], cls) && is_noted(C, &e[i]))
            remove_example(data, i);  // look at the moved one next
        else
            i++;
    }
}

static int compare_positions(const void *x, const void *y) {
    int a = *static_cast<const int *>(x), b = *static_cast<const int *>(y);
    return (a > b) - (a < b);
}

// Puts the two ascending runs h[0 .. s) and h[s .. size) in one ascending order, through buffer.
static void merge_runs(int *h, int s, int size, int *buffer) {
    if (s == 0 || h[s - 1] < h[s]) return;
    std::memcpy(buffer, h, static_cast<size_t>(s) * sizeof(int));
    int a = 0, b = s, out = 0;
    while (a < s && b < size) h[out++] = buffer[a] < h[b] ? buffer[a++] : h[b++];
    while (a < s) h[out++] = buffer[a++];
}

// The walk of remove_covered_class for one rule removes the examples it covers in the order of
// their positions, each by a swap with the last example, looking again at the example a swap
// brought. Only the last examples move, so the positions the examples to remove had at the
// start of the walk stay theirs until the walk reaches them, unless the walk took them from the
// end first. The walk here visits those positions alone and does the same swaps; afterwards the
// examples that later rules remove and that a swap moved get their new positions.
void narrow_by_later_cover(later_cover_t *C, const vec_t *rules, int at, const symbol_t *cls, vec_t *v) {
    int R = rules->max;
    assert(at >= -1);
    if (at + 1 >= R) return;  // no later rule
    // start[j] .. start[j + 1]: where in positions the examples rule j removes are listed.
    int *start = reserve_items<int>(&C->removals, static_cast<size_t>(R) + 1);
    std::memset(start, 0, (static_cast<size_t>(R) + 1) * sizeof(int));
    const example_t *e = dataset_examples(v);
    for (int i = 0; i < v->max; i++) {
        if (!of_removed_class(&e[i], cls)) continue;
        int j = first_of(C, &e[i]);
        assert(j > at);
        if (j < R) start[j + 1]++;
    }
    for (int j = 0; j < R; j++) start[j + 1] += start[j];
    int total = start[R];
    if (total == 0) return;
    int *positions = reserve_items<int>(&C->positions, static_cast<size_t>(total));
    int *moved = reserve_items<int>(&C->moved, static_cast<size_t>(total > R ? total : R));
    int *cursor = moved;  // while listing: the next free entry of each rule's list
    std::memcpy(cursor, start, static_cast<size_t>(R) * sizeof(int));
    for (int i = 0; i < v->max; i++) {
        if (!of_removed_class(&e[i], cls)) continue;
        int j = first_of(C, &e[i]);
        if (j < R) positions[cursor[j]++] = i;
    }
    for (int j = at + 1; j < R; j++) {
        int *g = positions + start[j];
        int size = start[j + 1] - start[j];
        if (size == 0) continue;
        assert(cls == nullptr || rules_of(rules)[j].cl == cls);
        // The swaps take the examples at end .. v->max - 1, the last ones; moved[q - end] is
        // where the one from position q went. An example a swap brings stays where it lands
        // unless it is one to remove: the walk goes on upwards and ends at end, so whatever
        // landed at end or above went again, and only by its own removal.
        const int end = v->max - size;
        for (int t = 0; t < size && g[t] < v->max; t++) {
            int p = g[t];
            do {
                int q = v->max - 1;
                remove_example(v, p);
                moved[q - end] = p;
                e = dataset_examples(v);
            } while (p < v->max && of_removed_class(&e[p], cls) && first_of(C, &e[p]) == j);
        }
        assert(v->max == end);
        for (int k = j + 1; k < R; k++) {
            int *h = positions + start[k];
            int hs = start[k + 1] - start[k], s = hs;
            while (s > 0 && h[s - 1] >= end) s--;
            if (s == hs) continue;
            for (int u = s; u < hs; u++) h[u] = moved[h[u] - end];
            sort_items(h + s, static_cast<size_t>(hs - s), sizeof(int), compare_positions);
            merge_runs(h, s, hs, reserve_items<int>(&C->merge, static_cast<size_t>(s)));
        }
    }
}
