// later_cover.cpp -- the first covering rule of each example, moved on as a pass goes.
// The walks here read the example records only (serial number, class, weight): no values are
// looked at except where a rule is tested, which happens once per example and rule.
#include "stats/later_cover.h"

#include <cassert>
#include <cstring>

#include "data/example.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/sampling.h"

static const rule_t *rules_of(const vec_t *rules) {
    assert(rules != nullptr && rules->item_sz == static_cast<int>(sizeof(rule_t)));
    return static_cast<const rule_t *>(rules->data);
}

// The first rule from position from on that covers inst; the rule count when none does.
static int first_covering(const vec_t *rules, int from, const vec_t *inst) {
    const rule_t *r = rules_of(rules);
    int j = from;
    while (j < rules->max && !covers_instance(r[j].antec, inst)) j++;
    return j;
}

static int *firsts(const later_cover_t *C) { return static_cast<int *>(C->first.data); }

static int first_of(const later_cover_t *C, const example_t *e) {
    assert(e->natex_index >= 0 && e->natex_index < C->serials);
    return firsts(C)[e->natex_index];
}

int start_later_cover(later_cover_t *C, const vec_t *rules, const vec_t *data) {
    C->serials = 0;
    const example_t *e = dataset_examples(data);
    int serials = 0;
    for (int i = 0; i < data->max; i++) {
        if (e[i].natex_index < 0) return 0;
        if (e[i].natex_index >= serials) serials = e[i].natex_index + 1;
    }
    int *first = reserve_items<int>(&C->first, static_cast<size_t>(serials));
    // -1 marks a serial number not met yet, so that a repeated one is seen.
    std::memset(first, 0xff, static_cast<size_t>(serials) * sizeof(int));
    for (int i = 0; i < data->max; i++) {
        prefetch_ahead(e, i, data->max);
        int *f = &first[e[i].natex_index];
        if (*f >= 0) return 0;
        *f = first_covering(rules, 0, e[i].inst);
    }
    C->serials = serials;
    return 1;
}

void advance_later_cover(later_cover_t *C, const vec_t *rules, int from, const vec_t *data) {
    assert(C->serials > 0);
    const example_t *e = dataset_examples(data);
    int *first = firsts(C);
    for (int i = 0; i < data->max; i++) {
        assert(e[i].natex_index >= 0 && e[i].natex_index < C->serials);
        int *f = &first[e[i].natex_index];
        if (*f < from) *f = first_covering(rules, from, e[i].inst);
    }
}

const int *later_cover_firsts(const later_cover_t *C) { return C->serials > 0 ? firsts(C) : nullptr; }

void count_pn_cached(const later_cover_t *C, int at, const symbol_t *cls, const vec_t *data, double *p,
                     double *n) {
    *p = 0;
    *n = 0;
    // The covered and covered-wrong totals of count_coverage, summed in the same order.
    double in = 0, wrong = 0;
    const example_t *e = dataset_examples(data);
    for (int i = 0; i < data->max; i++) {
        if (first_of(C, &e[i]) != at) continue;
        in += e[i].weight;
        if (cls == nullptr || e[i].cls.sym != cls) wrong += e[i].weight;
    }
    *p = in - wrong;
    *n = wrong;
}

void narrow_by_later_cover(later_cover_t *C, const vec_t *rules, int at, const symbol_t *cls, vec_t *v) {
    int R = rules->max;
    assert(at >= -1);
    if (at + 1 >= R) return;  // no later rule
    int *removals = reserve_items<int>(&C->removals, static_cast<size_t>(R));
    std::memset(removals, 0, static_cast<size_t>(R) * sizeof(int));
    const example_t *e = dataset_examples(v);
    int left = 0;  // examples still to be removed by the rules after at
    for (int i = 0; i < v->max; i++) {
        if (e[i].cls.sym != cls) continue;
        int j = first_of(C, &e[i]);
        assert(j > at);
        if (j < R) {
            removals[j]++;
            left++;
        }
    }
    // Rule by rule, as remove_covered_class walks: a rule's walk ends with its last removal,
    // past which it would change nothing.
    for (int j = at + 1; j < R && left > 0; j++) {
        assert(rules_of(rules)[j].cl == cls);
        for (int i = 0; removals[j] > 0;) {
            assert(i < v->max);
            const example_t *x = dataset_examples(v) + i;
            if (x->cls.sym == cls && first_of(C, x) == j) {
                remove_example(v, i);
                removals[j]--;
                left--;
            } else {
                i++;
            }
        }
    }
}

void free_later_cover(later_cover_t *C) {
    release_scratch(&C->first);
    release_scratch(&C->removals);
    C->serials = 0;
}
