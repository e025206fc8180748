// coverage.cpp -- the coverage test and the counts built on it.
// covers_instance is the innermost loop of the learner: it reads the form and the values in
// place, stops at the first condition that fails and allocates nothing. The bag-level counts
// keep a state word per bag and pass over every instance of a bag whose state bit is already
// set, so no instance of a decided bag is tested again. Walks over many examples test the
// conditions on the value codes where they decide (covers_at), single instances and bags alike.
#include "stats/coverage.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/example.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "rules/rule.h"

// ---------------------------------------------------------------------------------------------
// The coverage test

int symbol_in_set(const symbol_t *s, const vec_t *set) {
    assert(set != nullptr && set->item_sz == static_cast<int>(sizeof(psymbol_t)));
    const psymbol_t *member = static_cast<const psymbol_t *>(set->data);
    for (int i = 0; i < set->max; i++)
        if (member[i] == s) return 1;
    return 0;
}

// 1 when the two symbol sets have a member in common.
static int sets_meet(const vec_t *a, const vec_t *b) {
    const psymbol_t *member = static_cast<const psymbol_t *>(a->data);
    for (int i = 0; i < a->max; i++)
        if (symbol_in_set(member[i], b)) return 1;
    return 0;
}

// Comparison of value v with value w of a second attribute of the same instance. Values of
// different kinds, a missing w, and the set operators never hold: the grammar the program
// builds never asks for them.
static int compare_attributes(int op, const aval_t *v, const aval_t *w) {
    switch (op) {
    case OPEQ:
    case OPNEQ: {
        if (v->kind == AV_SET) return 1;
        if (w->kind != v->kind) return 0;
        int same = v->kind == AV_SYMBOL ? v->u.sym == w->u.sym : v->u.num == w->u.num;
        return op == OPEQ ? same : !same;
    }
    case OPLE:
        return v->kind == AV_NUMBER && w->kind == AV_NUMBER && v->u.num <= w->u.num;
    case OPGE:
        return v->kind == AV_NUMBER && w->kind == AV_NUMBER && v->u.num >= w->u.num;
    default:
        return 0;
    }
}

// Comparison of a known value v with the constant of g (a value symbol or a number). Order
// tests on a value that is not a number, and set tests on a value that is not a set, fail. A
// number is compared only with a number constant: a grammar file may write "size = red", and
// the symbol atom's zero must not stand for a number.
static int compare_constant(const gsym_t *g, const aval_t *v) {
    int number = v->kind == AV_NUMBER && g->value.sym == nullptr;
    switch (g->op) {
    case OPEQ:
    case OPNEQ: {
        if (v->kind == AV_SET) return 1;
        int same = v->kind == AV_SYMBOL ? v->u.sym == g->value.sym : number && v->u.num == g->value.num;
        return g->op == OPEQ ? same : !same;
    }
    case OPLE:
        return number && v->u.num <= g->value.num;
    case OPGE:
        return number && v->u.num >= g->value.num;
    case OPIN:
        return v->kind == AV_SET && symbol_in_set(g->value.sym, v->u.set);
    case OPOUT:
        return v->kind == AV_SET && !symbol_in_set(g->value.sym, v->u.set);
    default:
        assert(false && "condition without an operator");
        return 0;
    }
}

// One condition on the instance values (nvals of them); 1 when it holds.
static int condition_holds(const gsym_t *g, const aval_t *vals, int nvals) {
    assert(g->attr >= 0 && g->attr < nvals);
    const aval_t *v = &vals[g->attr];
    const symbol_t *value = g->value.sym;
    if (v->kind == AV_MISSING) return g->op == OPEQ && value != nullptr && value->type == SYM_MISSING;
    if (g->symbol_set != nullptr) {
        // A nominal value must be one of the set's symbols; a set value must share one with it.
        if (g->op == OPEQ) {
            if (v->kind != AV_SYMBOL || !symbol_in_set(v->u.sym, g->symbol_set)) return 0;
        } else if (g->op == OPIN) {
            if (v->kind != AV_SET || !sets_meet(v->u.set, g->symbol_set)) return 0;
        } else {
            // Scripts and the golden outputs match this text, extra line end included.
            fatal_error("sorry, OPEQ is the only possible operator with symbol_sets\n");
        }
    }
    if (value != nullptr && value->type == SYM_ATTRIBUTE) {
        assert(value->indx >= 0 && value->indx < nvals);
        return compare_attributes(g->op, v, &vals[value->indx]);
    }
    if (value != nullptr && value->type == SYM_WILDCARD) return 1;
    return compare_constant(g, v);
}

// The conditions most tests meet, decided without the general test: a number against a number
// constant, a nominal value against a value symbol by = or !=. -1 when condition_holds must
// decide; otherwise its answer.
static inline int quick_condition(const gsym_t *g, const aval_t *vals, int nvals) {
    assert(g->attr >= 0 && g->attr < nvals);
    (void)nvals;
    if (g->symbol_set != nullptr) return -1;
    const aval_t *v = &vals[g->attr];
    const symbol_t *value = g->value.sym;
    if (v->kind == AV_NUMBER && value == nullptr) {
        switch (g->op) {
        case OPLE:
            return v->u.num <= g->value.num;
        case OPGE:
            return v->u.num >= g->value.num;
        case OPEQ:
            return v->u.num == g->value.num;
        case OPNEQ:
            return v->u.num != g->value.num;
        default:
            return -1;
        }
    }
    if (v->kind == AV_SYMBOL && value != nullptr && value->type == SYM_VALUE) {
        if (g->op == OPEQ) return v->u.sym == value;
        if (g->op == OPNEQ) return v->u.sym != value;
    }
    return -1;
}

// condition_holds, by the quick test where it decides.
static inline int holds(const gsym_t *g, const aval_t *vals, int nvals) {
    int quick = quick_condition(g, vals, nvals);
    return quick >= 0 ? quick : condition_holds(g, vals, nvals);
}

int covers_from(const vec_t *form, int start, const vec_t *inst) {
    assert(form != nullptr && form->item_sz == static_cast<int>(sizeof(gsym_t)));
    assert(inst != nullptr && inst->item_sz == static_cast<int>(sizeof(aval_t)));
    const gsym_t *g = static_cast<const gsym_t *>(form->data);
    const aval_t *vals = static_cast<const aval_t *>(inst->data);
    for (int i = start; i < form->max; i++) {
        if (g[i].nonterm != nullptr) continue;
        if (!holds(&g[i], vals, inst->max)) return 0;
    }
    return 1;
}

int covers_instance(const vec_t *form, const vec_t *inst) { return covers_from(form, 0, inst); }

int first_failed_condition(const vec_t *form, const vec_t *inst) {
    assert(form != nullptr && form->item_sz == static_cast<int>(sizeof(gsym_t)));
    assert(inst != nullptr && inst->item_sz == static_cast<int>(sizeof(aval_t)));
    const gsym_t *g = static_cast<const gsym_t *>(form->data);
    const aval_t *vals = static_cast<const aval_t *>(inst->data);
    for (int i = 0; i < form->max; i++) {
        if (g[i].nonterm != nullptr) continue;
        if (!holds(&g[i], vals, inst->max)) return i;
    }
    return form->max;
}

// ---------------------------------------------------------------------------------------------
// The coverage test on codes. The items are tested in the form's order, each by its code where
// it has one and by the general test otherwise, so a walk on codes stops where the general
// test stops and reaches the same conditions (one that ends the run among them).

static inline int covers_at(const coded_form_t *f, const example_t *e, int row) {
    if (row < 0 || f->codes == 0) return covers_instance(f->form, e->inst);
    const gsym_t *g = static_cast<const gsym_t *>(f->form->data);
    const coded_condition_t *c = f->items;
    for (int i = 0; i < f->form->max; i++) {
        if (c[i].kind == CODED_CODES) {
            if (!coded_holds(&c[i], row)) return 0;
        } else if (c[i].kind == CODED_VALUES) {
            if (!holds(&g[i], static_cast<const aval_t *>(e->inst->data), e->inst->max)) return 0;
        }
    }
    return 1;
}

int covers_coded(const coded_form_t *f, const example_t *e, int row) { return covers_at(f, e, row); }

uint64_t coded_passes(const coded_form_t *f, const example_t *e, int row) {
    const vec_t *form = f->form;
    assert(form->max <= 64 && f->unsafe == 0);
    const gsym_t *g = static_cast<const gsym_t *>(form->data);
    const bool codes = row >= 0 && f->codes > 0;
    uint64_t passes = 0;
    for (int i = 0; i < form->max; i++) {
        int kind = codes ? f->items[i].kind : g[i].nonterm != nullptr ? CODED_ALWAYS : CODED_VALUES;
        bool pass = kind == CODED_ALWAYS ||
                    (kind == CODED_CODES
                         ? coded_holds(&f->items[i], row)
                         : holds(&g[i], static_cast<const aval_t *>(e->inst->data), e->inst->max) != 0);
        passes |= static_cast<uint64_t>(pass) << i;
    }
    return passes;
}

// passes[b] |= bit for the examples of the block whose row's code holds c, the codes read by
// read.
template <typename read_t>
static void code_bit_block(const coded_condition_t *c, int item, const int *row, int count, uint64_t *passes,
                           read_t read) {
    for (int b = 0; b < count; b++) {
        if (row[b] < 0) continue;
        passes[b] |= uint64_t{code_passes(c, read(static_cast<uint32_t>(row[b])))} << item;
    }
}

void coded_passes_block(const coded_form_t *f, const example_t *e, const int *row, int count,
                        uint64_t *passes) {
    const vec_t *form = f->form;
    assert(form->max <= 64 && f->unsafe == 0);
    if (f->codes == 0) {
        for (int b = 0; b < count; b++) passes[b] = row[b] >= 0 ? coded_passes(f, &e[b], row[b]) : 0;
        return;
    }
    const gsym_t *g = static_cast<const gsym_t *>(form->data);
    uint64_t always = 0;
    for (int i = 0; i < form->max; i++)
        if (f->items[i].kind == CODED_ALWAYS) always |= uint64_t{1} << i;
    for (int b = 0; b < count; b++) passes[b] = row[b] >= 0 ? always : 0;
    for (int i = 0; i < form->max; i++) {
        const coded_condition_t *c = &f->items[i];
        if (c->kind == CODED_VALUES) {
            for (int b = 0; b < count; b++)
                if (row[b] >= 0 && holds(&g[i], static_cast<const aval_t *>(e[b].inst->data), e[b].inst->max))
                    passes[b] |= uint64_t{1} << i;
            continue;
        }
        if (c->kind != CODED_CODES) continue;
        const uint8_t *codes = c->codes;
        with_codes(codes, c->bits, [=](auto read) { code_bit_block(c, i, row, count, passes, read); });
    }
}

// Keeps those of the examples sel[0 .. m) of a block (ascending) that f covers, in order, and
// returns how many. The items are tested in the form's order on the examples still kept; an
// example without a row is tested by its values, as covers_coded tests it. f ends no run.
template <typename read_t>
static int keep_code_block(const coded_condition_t *c, const gsym_t *g, const example_t *e, const int *row,
                           int *sel, int m, read_t read) {
    int kept = 0;
    for (int t = 0; t < m; t++) {
        int b = sel[t];
        unsigned pass = row[b] >= 0
                            ? code_passes(c, read(static_cast<uint32_t>(row[b])))
                            : holds(g, static_cast<const aval_t *>(e[b].inst->data), e[b].inst->max) != 0;
        sel[kept] = b;
        kept += static_cast<int>(pass);
    }
    return kept;
}

static int keep_covered(const coded_form_t *f, const example_t *e, const int *row, int *sel, int m) {
    assert(f->unsafe == 0);
    const gsym_t *g = static_cast<const gsym_t *>(f->form->data);
    if (f->codes == 0) {
        int kept = 0;
        for (int t = 0; t < m; t++) {
            sel[kept] = sel[t];
            kept += covers_instance(f->form, e[sel[t]].inst) != 0;
        }
        return kept;
    }
    for (int i = 0; i < f->form->max && m > 0; i++) {
        const coded_condition_t *c = &f->items[i];
        if (c->kind == CODED_VALUES) {
            int kept = 0;
            for (int t = 0; t < m; t++) {
                int b = sel[t];
                sel[kept] = b;
                kept += holds(&g[i], static_cast<const aval_t *>(e[b].inst->data), e[b].inst->max) != 0;
            }
            m = kept;
        } else if (c->kind == CODED_CODES) {
            const uint8_t *codes = c->codes;
            m = with_codes(codes, c->bits,
                           [=](auto read) { return keep_code_block(c, &g[i], e, row, sel, m, read); });
        }
    }
    return m;
}

void first_covering_block(const coded_form_t *forms, int from, int to, const example_t *e, const int *row,
                          int count, int *first, const unsigned char *skip) {
    assert(count <= COVER_BLOCK);
    int open[COVER_BLOCK], sel[COVER_BLOCK];
    int m = 0;
    for (int b = 0; b < count; b++) {
        open[m] = b;
        m += skip == nullptr || !skip[b];
        first[b] = to;
    }
    for (int j = from; j < to && m > 0; j++) {
        std::memcpy(sel, open, static_cast<size_t>(m) * sizeof(int));
        int covered = keep_covered(&forms[j], e, row, sel, m);
        if (covered == 0) continue;
        for (int t = 0; t < covered; t++) first[sel[t]] = j;
        int still = 0;
        for (int t = 0; t < m; t++) {
            open[still] = open[t];
            still += first[open[t]] == to;
        }
        m = still;
    }
}

void covers_block(const coded_form_t *f, const example_t *e, const int *row, int count,
                  unsigned char *covered) {
    assert(count <= COVER_BLOCK);
    int sel[COVER_BLOCK];
    for (int b = 0; b < count; b++) {
        sel[b] = b;
        covered[b] = 0;
    }
    int m = keep_covered(f, e, row, sel, count);
    for (int t = 0; t < m; t++) covered[sel[t]] = 1;
}

// The rules from position from on (those before stay plain) and then more[0 .. k) coded into
// forms (room for vmax(rules) + k) and items (room_items of them); a form whose items do not fit
// stays plain.
static void code_forms_into(coded_form_t *forms, coded_condition_t *items, size_t room_items,
                            const vec_t *rules, int from, const vec_t *const more[], int k) {
    const rule_t *r = static_cast<const rule_t *>(rules->data);
    int R = rules->max;
    size_t used = 0;
    for (int j = 0; j < R + k; j++) {
        const vec_t *form = j < R ? r[j].antec : more[j - R];
        size_t size = form != nullptr ? static_cast<size_t>(form->max) : 0;
        if (form != nullptr && (j >= from || j >= R) && used + size <= room_items) {
            forms[j] = code_form(form, items + used);
            used += size;
        } else {
            forms[j] = plain_form(form);
        }
    }
}

// What code_forms_into needs for items.
static size_t items_of_forms(const vec_t *rules, int from, const vec_t *const more[], int k) {
    const rule_t *r = static_cast<const rule_t *>(rules->data);
    size_t items = 0;
    for (int j = from > 0 ? from : 0; j < rules->max; j++) items += static_cast<size_t>(r[j].antec->max);
    for (int q = 0; q < k; q++)
        if (more[q] != nullptr) items += static_cast<size_t>(more[q]->max);
    return items;
}

const coded_form_t *code_rule_forms(scratch_t *forms_room, scratch_t *items_room, const vec_t *rules,
                                    int from, const vec_t *const more[], int k, int count) {
    assert(rules != nullptr && rules->item_sz == static_cast<int>(sizeof(rule_t)));
    coded_form_t *forms = reserve_items<coded_form_t>(forms_room, static_cast<size_t>(rules->max + k) + 1);
    size_t items = codes_pay(count) ? items_of_forms(rules, from, more, k) : 0;
    coded_condition_t *room = reserve_items<coded_condition_t>(items_room, items + 1);
    code_forms_into(forms, room, items, rules, from, more, k);
    return forms;
}

// Room on the stack for the coded items of a walk that has no work record to keep them in.
constexpr int STACK_ITEMS = 256;

// form coded into room (STACK_ITEMS items) for a walk over count examples; plain when the walk
// is short or the form long.
static coded_form_t code_short(const vec_t *form, coded_condition_t *room, int count) {
    return code_for_walk(form, room, STACK_ITEMS, count);
}

// Whether any of the forms is coded, whether any of them reads values, and whether any may
// end the run.
struct forms_use_t {
    bool codes, values, unsafe;
};
static void forms_use(const coded_form_t *forms, int from, int to, forms_use_t *use) {
    for (int j = from; j < to; j++) {
        if (forms[j].codes > 0) use->codes = true;
        if (forms[j].values > 0) use->values = true;
        if (forms[j].unsafe > 0) use->unsafe = true;
    }
}

int walk_ranges(work_t *W, int n, bool unsafe, double start) {
    if (unsafe || !whole_weight(start) || W->settings->Trace_level >= 4 || !pool_splits(&W->pool, n))
        return 1;
    return W->pool.threads;
}

// ---------------------------------------------------------------------------------------------
// Bag walks with their tests made ahead. A bag walk's sums follow its order and its bag words
// decide which instances it tests, so the walk itself stays on one thread; the tests, which
// read only the form and the instance, are what a long walk spends its time on, and those can
// be made for every instance beforehand, in ranges over the pool.

const uint64_t *instance_covers(work_t *W, const coded_form_t *f, const example_t *e, int n) {
    if (W == nullptr || n <= 0) return nullptr;
    int ranges = walk_ranges(W, n, f->unsafe > 0);
    if (ranges <= 1) return nullptr;
    // Each range tests whole words of the bitset, which only it writes.
    int words = (n + 63) / 64;
    uint64_t *noted = reserve_items<uint64_t>(&W->coverage.instance_covers, static_cast<size_t>(words));
    auto walk = [f, e, n, noted](int, int from, int to) {
        from *= 64;
        to = std::min(64 * to, n);
        rows_ahead_t rows;
        start_rows_ahead(&rows, f, e, from, to);
        for (int i = from; i < to; i += 64) {
            uint64_t word = 0;
            for (int j = i; j < std::min(i + 64, to); j++) {
                int row = next_row_ahead(&rows, f, e, j, to);
                if (row < 0 || f->values > 0) prefetch_ahead(e, j, to);
                word |= static_cast<uint64_t>(covers_at(f, &e[j], row) != 0) << (j - i);
            }
            noted[i / 64] = word;
        }
        return true;
    };
    run_ranges(W, std::min(ranges, words), words, &walk);
    return noted;
}

bag_test_t start_bag_test(work_t *W, const coded_form_t *f, const example_t *e, int n) {
    bag_test_t t = {.f = f, .e = e, .n = n, .noted = instance_covers(W, f, e, n), .rows = {}};
    if (t.noted == nullptr) start_rows_ahead(&t.rows, f, e, 0, n);
    return t;
}

static inline int bag_covers(const bag_test_t *t, int i, int row) {
    return t->noted != nullptr ? static_cast<int>(t->noted[i / 64] >> (i % 64) & 1)
                               : covers_at(t->f, &t->e[i], row);
}

int bag_test_covers(const bag_test_t *t, int i, int row) { return bag_covers(t, i, row); }

// ---------------------------------------------------------------------------------------------
// Helpers shared by the counts

static const example_t *examples_of(const vec_t *dataset) {
    assert(dataset != nullptr && dataset->item_sz == static_cast<int>(sizeof(example_t)));
    return static_cast<const example_t *>(dataset->data);
}

// A class given as a number (no symbol) is no target class, even for a search without one.
static int of_class(const example_t *e, const symbol_t *cls) { return cls != nullptr && e->cls.sym == cls; }

// A state array over dataset with the given mask. The walks only read the dataset, which the
// counts promise to leave alone; the state record merely has no const form.
static state_array_t bag_states(const vec_t *dataset, unsigned mask) {
    state_array_t s = ALLOC_STATE_ARRAY(const_cast<vec_t *>(dataset));
    s.mask = mask;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Class totals. The twin counts a bag by its first instance: once that one is seen the bag's
// bit is set, and next_open_example (word < mask) passes over the rest of the bag.

void count_class(const symbol_t *cls, const vec_t *dataset, double *pos, double *neg) {
    *pos = 0;
    *neg = 0;
    const example_t *e = examples_of(dataset);
    for (int i = 0; i < dataset->max; i++) {
        if (of_class(&e[i], cls))
            *pos += e[i].weight;
        else
            *neg += e[i].weight;
    }
}

void count_class_MIP(const symbol_t *cls, const vec_t *dataset, double *pos, double *neg) {
    *pos = 0;
    *neg = 0;
    examples_of(dataset);
    state_array_t s = bag_states(dataset, BAG_COVERED);
    for (example_t *e = first_open_example(&s); e != nullptr; e = next_open_example(&s, e)) {
        if (of_class(e, cls))
            *pos += e->weight;
        else
            *neg += e->weight;
        s.flags[e->natex_index] |= BAG_COVERED;
    }
    FREE_STATE_ARRAY(s);
}

// The position in Classes of an example's class, or -1 for a class the table does not hold.
static int class_position(const symbol_t *s) {
    if (s == nullptr) return -1;
    int classes = loaded_class_count();
    const atom_t *table = classes > 0 ? static_cast<const atom_t *>(loaded_classes()->data) : nullptr;
    if (s->indx >= 0 && s->indx < classes && table[s->indx].sym == s) return s->indx;
    for (int k = 0; k < classes; k++)
        if (table[k].sym == s) return k;
    return -1;
}

void class_weights(const vec_t *dataset, int mip, double *pos) {
    int classes = loaded_class_count();
    for (int k = 0; k < classes; k++) pos[k] = 0;
    // Each class's total adds the same weights in the same order as count_class does.
    if (mip) {
        examples_of(dataset);
        state_array_t s = bag_states(dataset, BAG_COVERED);
        for (example_t *e = first_open_example(&s); e != nullptr; e = next_open_example(&s, e)) {
            int k = class_position(e->cls.sym);
            if (k >= 0) pos[k] += e->weight;
            s.flags[e->natex_index] |= BAG_COVERED;
        }
        FREE_STATE_ARRAY(s);
    } else {
        const example_t *e = examples_of(dataset);
        for (int i = 0; i < dataset->max; i++) {
            int k = class_position(e[i].cls.sym);
            if (k >= 0) pos[k] += e[i].weight;
        }
    }
    // A class listed twice has the total of its first place in both.
    for (int k = 0; k < classes; k++) {
        int first = class_position(vref(atom_t, loaded_classes(), k)->sym);
        if (first != k) pos[k] = pos[first];
    }
}

// ---------------------------------------------------------------------------------------------
// Coverage totals of one form. The twin walks the instances of bags not yet covered: a bag is
// counted as uncovered at its first instance, and moves to the covered totals (with the
// covering instance's weight) when a later instance is covered.

// Adds an example of weight w to the coverage totals t.
static void add_coverage(double t[4], double w, bool covered, bool of_cls) {
    if (covered) {
        t[0] += w;
        if (!of_cls) t[2] += w;
    } else {
        t[1] += w;
        if (of_cls) t[3] += w;
    }
}

// count_coverage's walk over examples [from, to) of e, adding to t (covered, uncovered,
// covered wrong, uncovered target); false when check is set and a weight is not whole.
static bool coverage_walk(const coded_form_t *f, bool every, const symbol_t *cls, const example_t *e,
                          int from, int to, double t[4], bool check) {
    if (!every && blocks_pay(f->codes > 0, f->values > 0, f->unsafe > 0)) {
        // A block of examples at a time, the sums added in order.
        int row[COVER_BLOCK];
        unsigned char covered[COVER_BLOCK];
        for (int i = from; i < to; i++) {
            const int b = (i - from) % COVER_BLOCK;
            if (b == 0) {
                int count = to - i < COVER_BLOCK ? to - i : COVER_BLOCK;
                block_rows(&e[i], count, f->codes > 0, row);
                covers_block(f, &e[i], row, count, covered);
            }
            double w = e[i].weight;
            if (check && !whole_weight(w)) return false;
            add_coverage(t, w, covered[b] != 0, of_class(&e[i], cls) != 0);
        }
        return true;
    }
    rows_ahead_t rows;
    start_rows_ahead(&rows, f, e, from, to);
    for (int i = from; i < to; i++) {
        int row = next_row_ahead(&rows, f, e, i, to);
        if (!every && (row < 0 || f->values > 0)) prefetch_ahead(e, i, to);
        double w = e[i].weight;
        if (check && !whole_weight(w)) return false;
        add_coverage(t, w, every || covers_at(f, &e[i], row), of_class(&e[i], cls) != 0);
    }
    return true;
}

// The coverage totals of form into t, split over W's pool where it pays (W may be null: one
// thread).
static void coverage_totals(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                            double t[4]) {
    for (int x = 0; x < 4; x++) t[x] = 0;
    const example_t *e = examples_of(dataset);
    // A form without conditions covers everything: its count needs no example's values.
    const bool every = num_conditions(form) == 0;
    coded_condition_t room[STACK_ITEMS];
    coded_form_t f = every ? plain_form(form) : code_short(form, room, dataset->max);
    int ranges = W != nullptr ? walk_ranges(W, dataset->max, !every && f.unsafe > 0) : 1;
    if (ranges > 1) {
        double *sums = reserve_items<double>(&W->coverage.split_sums, 4 * static_cast<size_t>(ranges));
        auto walk = [&f, every, cls, e, sums](int range, int from, int to) {
            double *mine = &sums[4 * range];
            for (int x = 0; x < 4; x++) mine[x] = 0;
            return coverage_walk(&f, every, cls, e, from, to, mine, true);
        };
        if (run_ranges(W, ranges, dataset->max, &walk)) {
            for (int range = 0; range < ranges; range++)
                for (int x = 0; x < 4; x++) t[x] += sums[4 * range + x];
            return;
        }
    }
    coverage_walk(&f, every, cls, e, 0, dataset->max, t, false);
}

void count_coverage(const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *covered,
                    double *uncovered, double *covered_wrong, double *uncovered_target) {
    double t[4];
    coverage_totals(nullptr, form, cls, dataset, t);
    *covered = t[0];
    *uncovered = t[1];
    *covered_wrong = t[2];
    *uncovered_target = t[3];
}

// The walk of count_coverage_MIP on the bag words flags (zero at the start), which it leaves
// with BAG_COVERED set for the covered bags: the instances of the bags not yet covered, in order,
// their tests made ahead on W's pool where that pays (W may be null).
static void coverage_walk_MIP(work_t *W, const coded_form_t *form, const symbol_t *cls, const vec_t *dataset,
                              unsigned *flags, double *covered, double *uncovered, double *covered_wrong,
                              double *uncovered_target) {
    *covered = 0;
    *uncovered = 0;
    *covered_wrong = 0;
    *uncovered_target = 0;
    const example_t *e = examples_of(dataset);
    const int n = dataset->max;
    bag_test_t test = start_bag_test(W, form, e, n);
    for (int i = 0; i < n; i++) {
        int row = bag_test_row(&test, i);
        unsigned *f = &flags[e[i].natex_index];
        if (*f & BAG_COVERED) continue;
        double w = e[i].weight;
        if (bag_covers(&test, i, row)) {
            if (!of_class(&e[i], cls)) *covered_wrong += w;
            *f |= BAG_COVERED;
            *covered += w;
            if (*f & BAG_UNCOVERED) *uncovered -= w;
            if (*f & BAG_UNCOVERED_TARGET) *uncovered_target -= w;
        } else if (!(*f & BAG_UNCOVERED)) {
            *f |= BAG_UNCOVERED;
            *uncovered += w;
            if (of_class(&e[i], cls)) {
                *f |= BAG_UNCOVERED_TARGET;
                *uncovered_target += w;
            }
        }
    }
}

// count_coverage_MIP on W's pool (W may be null).
static void coverage_MIP_on(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                            double *covered, double *uncovered, double *covered_wrong,
                            double *uncovered_target) {
    state_array_t s = bag_states(dataset, BAG_COVERED);
    coded_condition_t room[STACK_ITEMS];
    coded_form_t f = code_short(form, room, dataset->max);
    coverage_walk_MIP(W, &f, cls, dataset, s.flags, covered, uncovered, covered_wrong, uncovered_target);
    FREE_STATE_ARRAY(s);
}

void count_coverage_MIP(const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *covered,
                        double *uncovered, double *covered_wrong, double *uncovered_target) {
    coverage_MIP_on(nullptr, form, cls, dataset, covered, uncovered, covered_wrong, uncovered_target);
}

// ---------------------------------------------------------------------------------------------
// (p, n) of one form: p = covered - covered wrongly, n = covered wrongly.

// count_pn on W's pool (W may be null).
static void pn_on(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *p,
                  double *n) {
    double t[4];
    coverage_totals(W, form, cls, dataset, t);
    *p = t[0] - t[2];
    *n = t[2];
}

void count_pn(const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *p, double *n) {
    pn_on(nullptr, form, cls, dataset, p, n);
}

// count_pn_noting's walk over examples [from, to) of e: notes in covered, sums added to *in and
// *wrong; false when check is set and a weight is not whole.
static bool noting_walk(const coded_form_t *f, const symbol_t *cls, const example_t *e, int from, int to,
                        unsigned char *covered, double *in, double *wrong, bool check) {
    if (blocks_pay(f->codes > 0, f->values > 0, f->unsafe > 0)) {
        // A block of examples at a time, the sums added in order.
        int row[COVER_BLOCK];
        for (int i = from; i < to; i++) {
            if ((i - from) % COVER_BLOCK == 0) {
                int count = to - i < COVER_BLOCK ? to - i : COVER_BLOCK;
                block_rows(&e[i], count, f->codes > 0, row);
                covers_block(f, &e[i], row, count, &covered[i]);
            }
            double w = e[i].weight;
            if (check && !whole_weight(w)) return false;
            if (!covered[i]) continue;
            *in += w;
            if (!of_class(&e[i], cls)) *wrong += w;
        }
        return true;
    }
    rows_ahead_t rows;
    start_rows_ahead(&rows, f, e, from, to);
    for (int i = from; i < to; i++) {
        int row = next_row_ahead(&rows, f, e, i, to);
        if (row < 0 || f->values > 0) prefetch_ahead(e, i, to);
        covered[i] = static_cast<unsigned char>(covers_at(f, &e[i], row));
        double w = e[i].weight;
        if (check && !whole_weight(w)) return false;
        if (!covered[i]) continue;
        *in += w;
        if (!of_class(&e[i], cls)) *wrong += w;
    }
    return true;
}

unsigned char *count_pn_noting(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                               double *p, double *n) {
    *p = 0;
    *n = 0;
    unsigned char *covered =
        reserve_items<unsigned char>(&W->coverage.notes, static_cast<size_t>(dataset->max));
    double in = 0, wrong = 0;  // the covered and covered-wrong totals of count_coverage
    const example_t *e = examples_of(dataset);
    coded_condition_t room[STACK_ITEMS];
    coded_form_t f = code_short(form, room, dataset->max);
    int ranges = walk_ranges(W, dataset->max, f.unsafe > 0);
    bool split = false;
    if (ranges > 1) {
        double *sums = reserve_items<double>(&W->coverage.split_sums, 2 * static_cast<size_t>(ranges));
        auto walk = [&f, cls, e, covered, sums](int range, int from, int to) {
            sums[2 * range] = sums[2 * range + 1] = 0;
            return noting_walk(&f, cls, e, from, to, covered, &sums[2 * range], &sums[2 * range + 1], true);
        };
        split = run_ranges(W, ranges, dataset->max, &walk);
        for (int range = 0; split && range < ranges; range++) {
            in += sums[2 * range];
            wrong += sums[2 * range + 1];
        }
    }
    if (!split) noting_walk(&f, cls, e, 0, dataset->max, covered, &in, &wrong, false);
    *p = in - wrong;
    *n = wrong;
    return covered;
}

void count_pn_MIP(const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *p, double *n) {
    *p = 0;
    *n = 0;
    double covered, uncovered, wrong, uncovered_target;
    count_coverage_MIP(form, cls, dataset, &covered, &uncovered, &wrong, &uncovered_target);
    *p = covered - wrong;
    *n = wrong;
}

const uint64_t *count_pn_noting_MIP(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                                    double *p, double *n) {
    state_array_t s = bag_states(dataset, BAG_COVERED);
    double covered, uncovered, wrong, uncovered_target;
    coded_condition_t room[STACK_ITEMS];
    coded_form_t f = code_short(form, room, dataset->max);
    coverage_walk_MIP(W, &f, cls, dataset, s.flags, &covered, &uncovered, &wrong, &uncovered_target);
    *p = covered - wrong;
    *n = wrong;
    size_t words = (static_cast<size_t>(s.size) + 63) / 64;
    uint64_t *bags = reserve_items<uint64_t>(&W->coverage.bag_notes, words > 0 ? words : 1);
    std::memset(bags, 0, words * sizeof(uint64_t));
    for (int b = 0; b < s.size; b++)
        if (s.flags[b] & BAG_COVERED) bags[b / 64] |= uint64_t{1} << (b % 64);
    FREE_STATE_ARRAY(s);
    return bags;
}

// ---------------------------------------------------------------------------------------------
// Ordered counts of a rule list. Both start alike: the rules before a give their stored counts
// and the rules after a are zeroed. The single-instance count then credits each example to the
// first of the candidate and the later rules that covers it; the twin first counts every bag as
// uncovered (bit 2, by its first instance) and then lets the candidate and each later rule in
// turn take the bags still without bit 1 that it covers.

// Steps shared by both: stored counts of the rules before a, fresh counts for those after.
static rule_t *ruleset_start(int a, vec_t *rules, double *covered, double *uncovered, double *covered_wrong,
                             double *uncovered_target) {
    assert(rules != nullptr && rules->item_sz == static_cast<int>(sizeof(rule_t)));
    assert(a >= -1 && a <= rules->max);
    *covered = 0;
    *uncovered = 0;
    *covered_wrong = 0;
    *uncovered_target = 0;
    rule_t *r = static_cast<rule_t *>(rules->data);
    for (int j = 0; j < a; j++) {
        *covered += r[j].p + r[j].n;
        *covered_wrong += r[j].n;
    }
    for (int j = a + 1; j < rules->max; j++) {
        r[j].p = 0;
        r[j].n = 0;
    }
    return r;
}

// The walk of count_ruleset over examples [from, to): totals t (covered, uncovered, covered
// wrong, uncovered target) and the later rules' counts c (by rule position) added to; false when
// check is set and a weight is not whole. c is the rules themselves on one thread, or a range's
// own counts.
struct ruleset_walk_t {
    bool candidate;
    int a, R;
    const symbol_t *cls;
    const rule_t *r;
    const example_t *e;
    const coded_form_t *forms;
    forms_use_t use;
};

template <typename counts_t>
static bool ruleset_walk(const ruleset_walk_t *S, int from, int to, double t[4], counts_t *c, bool check) {
    const example_t *e = S->e;
    const coded_form_t *forms = S->forms;
    const int R = S->R;
    // Without a form that may end the run, a block of examples at a time: the candidate's
    // covers, then the later rules' first cover of the examples it leaves.
    const bool blocks = blocks_pay(S->use.codes, S->use.values, S->use.unsafe);
    int block_row[COVER_BLOCK], later[COVER_BLOCK];
    unsigned char covered[COVER_BLOCK] = {};
    for (int i = from; i < to; i++) {
        const int b = (i - from) % COVER_BLOCK;
        if (blocks && b == 0) {
            int count = to - i < COVER_BLOCK ? to - i : COVER_BLOCK;
            block_rows(&e[i], count, S->use.codes, block_row);
            if (S->candidate) covers_block(&forms[R], &e[i], block_row, count, covered);
            first_covering_block(forms, S->a + 1, R, &e[i], block_row, count, later, covered);
        }
        int row = blocks ? block_row[b] : coded_row(&e[i], S->use.codes);
        if (!blocks && (row < 0 || S->use.values)) prefetch_ahead(e, i, to);
        double w = e[i].weight;
        if (check && !whole_weight(w)) return false;
        if (S->candidate && (blocks ? covered[b] != 0 : covers_at(&forms[R], &e[i], row) != 0)) {
            t[0] += w;
            if (!of_class(&e[i], S->cls)) t[2] += w;
            continue;
        }
        int j = S->a + 1;
        if (blocks)
            j = later[b];
        else
            while (j < R && !covers_at(&forms[j], &e[i], row)) j++;
        if (j < R) {
            t[0] += w;
            if (of_class(&e[i], S->r[j].cl)) {
                c[j].p += w;
            } else {
                c[j].n += w;
                t[2] += w;
            }
        } else {
            t[1] += w;
            if (of_class(&e[i], S->cls)) t[3] += w;
        }
    }
    return true;
}

void count_ruleset(work_t *W, const vec_t *candidate, int a, const symbol_t *cls, vec_t *rules,
                   const vec_t *dataset, double *covered, double *uncovered, double *covered_wrong,
                   double *uncovered_target) {
    rule_t *r = ruleset_start(a, rules, covered, uncovered, covered_wrong, uncovered_target);
    const vec_t *more[] = {candidate};
    const int R = rules->max, n = dataset->max;
    ruleset_walk_t S = {.candidate = candidate != nullptr,
                        .a = a,
                        .R = R,
                        .cls = cls,
                        .r = r,
                        .e = examples_of(dataset),
                        .forms = code_rule_forms(&W->coverage.coded_forms, &W->coverage.coded_items, rules,
                                                 a + 1, more, 1, n),
                        .use = {}};
    forms_use(S.forms, a + 1, R + 1, &S.use);
    forms_use(S.forms, R, R + 1, &S.use);
    double t[4] = {*covered, *uncovered, *covered_wrong, *uncovered_target};
    int ranges = walk_ranges(W, n, S.use.unsafe, t[0]);
    bool split = false;
    // Each range's four totals, then its counts of the R rules.
    const size_t part = 4 * sizeof(double) + static_cast<size_t>(R) * sizeof(rule_counts_t);
    char *parts = nullptr;
    if (ranges > 1 && whole_weight(t[2])) {
        parts = reserve_items<char>(&W->coverage.split_sums, part * static_cast<size_t>(ranges));
        auto walk = [&S, parts, part](int range, int from, int to) {
            char *mine = parts + part * static_cast<size_t>(range);
            std::memset(mine, 0, part);
            return ruleset_walk(&S, from, to, reinterpret_cast<double *>(mine),
                                reinterpret_cast<rule_counts_t *>(mine + 4 * sizeof(double)), true);
        };
        split = run_ranges(W, ranges, n, &walk);
    }
    if (split) {
        for (int range = 0; range < ranges; range++) {
            const char *mine = parts + part * static_cast<size_t>(range);
            const double *sums = reinterpret_cast<const double *>(mine);
            const auto *c = reinterpret_cast<const rule_counts_t *>(mine + 4 * sizeof(double));
            for (int x = 0; x < 4; x++) t[x] += sums[x];
            for (int j = a + 1; j < R; j++) {
                r[j].p += c[j].p;
                r[j].n += c[j].n;
            }
        }
    } else {
        ruleset_walk(&S, 0, n, t, r, false);
    }
    *covered = t[0];
    *uncovered = t[1];
    *covered_wrong = t[2];
    *uncovered_target = t[3];
}

// The candidates a walk of count_ruleset_together tests a block at a time.
constexpr int MOST_BLOCK_CANDIDATES = 8;

// The walk of count_ruleset_together over examples [from, to), adding to totals (k of them)
// and to the later rules' counts (k * R); false when check is set and a weight is not whole.
struct together_walk_t {
    int k, a, R;
    const vec_t *const *candidate;
    const symbol_t *const *cls;
    const rule_t *r;
    const example_t *e;
    int n;
    const int *first_later;
    const unsigned char *const *noted;
    const coded_form_t *forms;
    forms_use_t use;
};

static bool together_walk(const together_walk_t *S, int from, int to, ruleset_totals_t *totals,
                          rule_counts_t *later_counts, bool check) {
    const example_t *e = S->e;
    const coded_form_t *forms = S->forms;
    const int k = S->k, a = S->a, R = S->R;
    // Without a form that may end the run, a block of examples at a time: the later rules'
    // first cover and the candidates' covers of each example, then the sums in order.
    const bool blocks = blocks_pay(S->use.codes, S->use.values, S->use.unsafe) && k <= MOST_BLOCK_CANDIDATES;
    int row[COVER_BLOCK], later[COVER_BLOCK];
    unsigned char covers[MOST_BLOCK_CANDIDATES][COVER_BLOCK];
    for (int i = from; i < to; i++) {
        const int b = (i - from) % COVER_BLOCK;
        if (blocks && b == 0) {
            int count = to - i < COVER_BLOCK ? to - i : COVER_BLOCK;
            block_rows(&e[i], count, S->use.codes, row);
            if (S->first_later == nullptr) first_covering_block(forms, a + 1, R, &e[i], row, count, later);
            for (int q = 0; q < k; q++)
                if (S->candidate[q] != nullptr && (S->noted == nullptr || S->noted[q] == nullptr))
                    covers_block(&forms[R + q], &e[i], row, count, covers[q]);
        }
        int row_i = blocks ? row[b] : coded_row(&e[i], S->use.codes);
        if (!blocks && (row_i < 0 || S->use.values)) prefetch_ahead(e, i, to);
        double w = e[i].weight;
        if (check && !whole_weight(w)) return false;
        int j = a + 1;
        if (S->first_later != nullptr) {
            j = S->first_later[e[i].natex_index];
            assert(j > a && j <= R);
        } else if (blocks) {
            j = later[b];
        } else {
            while (j < R && !covers_at(&forms[j], &e[i], row_i)) j++;
        }
        for (int q = 0; q < k; q++) {
            ruleset_totals_t *t = &totals[q];
            const unsigned char *known = S->noted != nullptr ? S->noted[q] : nullptr;
            if (S->candidate[q] != nullptr && (known != nullptr ? known[e[i].natex_index] != 0
                                               : blocks         ? covers[q][b] != 0
                                                        : covers_at(&forms[R + q], &e[i], row_i) != 0)) {
                t->covered += w;
                if (!of_class(&e[i], S->cls[q])) t->covered_wrong += w;
            } else if (j < R) {
                t->covered += w;
                rule_counts_t *c =
                    &later_counts[static_cast<size_t>(q) * static_cast<size_t>(R) + static_cast<size_t>(j)];
                if (of_class(&e[i], S->r[j].cl)) {
                    c->p += w;
                } else {
                    c->n += w;
                    t->covered_wrong += w;
                }
            } else {
                t->uncovered += w;
                if (of_class(&e[i], S->cls[q])) t->uncovered_target += w;
            }
        }
    }
    return true;
}

void count_ruleset_together(work_t *W, int k, const vec_t *const candidate[], const symbol_t *const cls[],
                            int a, const vec_t *rules, const vec_t *dataset, const int *first_later,
                            const unsigned char *const noted[], ruleset_totals_t totals[],
                            const rule_counts_t **later) {
    assert(rules != nullptr && rules->item_sz == static_cast<int>(sizeof(rule_t)));
    assert(a >= -1 && a <= rules->max && k > 0);
    const rule_t *r = static_cast<const rule_t *>(rules->data);
    int R = rules->max;
    size_t cells = static_cast<size_t>(k) * static_cast<size_t>(R > 0 ? R : 1);
    rule_counts_t *later_counts = reserve_items<rule_counts_t>(&W->coverage.later, cells);
    std::memset(later_counts, 0, cells * sizeof(rule_counts_t));
    ruleset_totals_t start = {0, 0, 0, 0};
    for (int j = 0; j < a; j++) {
        start.covered += r[j].p + r[j].n;
        start.covered_wrong += r[j].n;
    }
    for (int q = 0; q < k; q++) totals[q] = start;
    // The later rules are tested only without first_later, a candidate only without its notes.
    const int from = first_later != nullptr ? R : a + 1;
    together_walk_t S = {.k = k,
                         .a = a,
                         .R = R,
                         .candidate = candidate,
                         .cls = cls,
                         .r = r,
                         .e = examples_of(dataset),
                         .n = dataset->max,
                         .first_later = first_later,
                         .noted = noted,
                         .forms = code_rule_forms(&W->coverage.coded_forms, &W->coverage.coded_items, rules,
                                                  from, candidate, k, dataset->max),
                         .use = {}};
    forms_use(S.forms, from, R, &S.use);
    for (int q = 0; q < k; q++)
        if (noted == nullptr || noted[q] == nullptr) forms_use(S.forms, R + q, R + q + 1, &S.use);
    *later = later_counts;
    int ranges = walk_ranges(W, S.n, S.use.unsafe, start.covered);
    if (ranges > 1 && whole_weight(start.covered_wrong)) {
        // Each range's totals and counts: k totals, then the k * R counts.
        size_t part = static_cast<size_t>(k) * sizeof(ruleset_totals_t) + cells * sizeof(rule_counts_t);
        char *parts = reserve_items<char>(&W->coverage.split_sums, part * static_cast<size_t>(ranges));
        auto walk = [&S, parts, part, k](int range, int from_i, int to_i) {
            char *mine = parts + part * static_cast<size_t>(range);
            auto *t = reinterpret_cast<ruleset_totals_t *>(mine);
            auto *c =
                reinterpret_cast<rule_counts_t *>(mine + static_cast<size_t>(k) * sizeof(ruleset_totals_t));
            std::memset(mine, 0, part);
            return together_walk(&S, from_i, to_i, t, c, true);
        };
        if (run_ranges(W, ranges, S.n, &walk)) {
            for (int range = 0; range < ranges; range++) {
                const char *mine = parts + part * static_cast<size_t>(range);
                const auto *t = reinterpret_cast<const ruleset_totals_t *>(mine);
                const auto *c = reinterpret_cast<const rule_counts_t *>(mine + static_cast<size_t>(k) *
                                                                                   sizeof(ruleset_totals_t));
                for (int q = 0; q < k; q++) {
                    totals[q].covered += t[q].covered;
                    totals[q].uncovered += t[q].uncovered;
                    totals[q].covered_wrong += t[q].covered_wrong;
                    totals[q].uncovered_target += t[q].uncovered_target;
                }
                for (size_t x = 0; x < cells; x++) {
                    later_counts[x].p += c[x].p;
                    later_counts[x].n += c[x].n;
                }
            }
            return;
        }
    }
    together_walk(&S, 0, S.n, totals, later_counts, false);
}

void count_ruleset_together_MIP(work_t *W, int k, const vec_t *const candidate[], const symbol_t *const cls[],
                                int a, const vec_t *rules, const vec_t *dataset, ruleset_totals_t totals[],
                                const rule_counts_t **later) {
    assert(rules != nullptr && rules->item_sz == static_cast<int>(sizeof(rule_t)));
    assert(a >= -1 && a <= rules->max && k > 0 && k <= 8);
    const rule_t *r = static_cast<const rule_t *>(rules->data);
    const example_t *e = examples_of(dataset);
    int R = rules->max, n = dataset->max;
    size_t cells = static_cast<size_t>(k) * static_cast<size_t>(R > 0 ? R : 1);
    rule_counts_t *later_counts = reserve_items<rule_counts_t>(&W->coverage.later, cells);
    std::memset(later_counts, 0, cells * sizeof(rule_counts_t));
    // Bit q: candidate q took the bag; SEEN: counted as uncovered; LATER: a later rule takes it.
    constexpr unsigned SEEN = 1u << 30, LATER = 1u << 29;
    state_array_t s = bag_states(dataset, 0);
    unsigned *bits = s.flags;
    // The covering instances of the later rules' bags, rule after rule; rule j's end at ends[j].
    int *takes = reserve_items<int>(&W->coverage.bag_takes, static_cast<size_t>(s.size > 0 ? s.size : 1));
    int *ends = reserve_items<int>(&W->coverage.take_ends, static_cast<size_t>(R > 0 ? R : 1));
    int taken = 0;
    ruleset_totals_t start = {0, 0, 0, 0};
    for (int j = 0; j < a; j++) {
        start.covered += r[j].p + r[j].n;
        start.covered_wrong += r[j].n;
    }
    for (int q = 0; q < k; q++) totals[q] = start;
    const coded_form_t *forms =
        code_rule_forms(&W->coverage.coded_forms, &W->coverage.coded_items, rules, a + 1, candidate, k, n);
    // Every bag starts uncovered, by its first instance.
    for (int i = 0; i < n; i++) {
        assert(e[i].natex_index >= 0 && e[i].natex_index < s.size);
        unsigned *f = &bits[e[i].natex_index];
        if (*f & SEEN) continue;
        *f |= SEEN;
        for (int q = 0; q < k; q++) {
            totals[q].uncovered += e[i].weight;
            if (of_class(&e[i], cls[q])) totals[q].uncovered_target += e[i].weight;
        }
    }
    // The later rules in turn, each by its first covering instance of a bag still open.
    for (int j = a + 1; j < R; j++) {
        bag_test_t test = start_bag_test(W, &forms[j], e, n);
        for (int i = 0; i < n; i++) {
            int row = bag_test_row(&test, i);
            unsigned *f = &bits[e[i].natex_index];
            if ((*f & LATER) || !bag_covers(&test, i, row)) continue;
            *f |= LATER;
            takes[taken++] = i;
        }
        ends[j] = taken;
    }
    for (int q = 0; q < k; q++) {
        ruleset_totals_t *t = &totals[q];
        const unsigned mine = 1u << q;
        if (candidate[q] != nullptr) {
            bag_test_t test = start_bag_test(W, &forms[R + q], e, n);
            for (int i = 0; i < n; i++) {
                int row = bag_test_row(&test, i);
                unsigned *f = &bits[e[i].natex_index];
                if ((*f & mine) || !bag_covers(&test, i, row)) continue;
                *f |= mine;
                double w = e[i].weight;
                t->covered += w;
                if (!of_class(&e[i], cls[q])) t->covered_wrong += w;
                t->uncovered -= w;
                if (of_class(&e[i], cls[q])) t->uncovered_target -= w;
            }
        }
        rule_counts_t *counts = &later_counts[static_cast<size_t>(q) * static_cast<size_t>(R)];
        int j = a + 1;
        for (int m = 0; m < taken; m++) {
            while (m >= ends[j]) j++;
            const example_t *x = &e[takes[m]];
            if (candidate[q] != nullptr && (bits[x->natex_index] & mine)) continue;
            double w = x->weight;
            t->covered += w;
            if (of_class(x, r[j].cl)) {
                counts[j].p += w;
            } else {
                counts[j].n += w;
                t->covered_wrong += w;
            }
            t->uncovered -= w;
            if (of_class(x, cls[q])) t->uncovered_target -= w;
        }
    }
    FREE_STATE_ARRAY(s);
    *later = later_counts;
}

// One pass of the twin: form takes every bag still without bit 1 that it covers, by the first
// covering instance. rule is the rule whose counts it gets, or null for the candidate, whose
// wrong cover is judged against the target class.
static void take_covered_bags(work_t *W, state_array_t *s, const vec_t *form, rule_t *rule,
                              const symbol_t *cls, double *covered, double *uncovered, double *covered_wrong,
                              double *uncovered_target) {
    const example_t *e = examples_of(s->datas);
    const int n = s->datas->max;
    coded_condition_t room[STACK_ITEMS];
    coded_form_t coded = code_short(form, room, n);
    bag_test_t test = start_bag_test(W, &coded, e, n);
    for (int i = 0; i < n; i++) {
        int row = bag_test_row(&test, i);
        assert(e[i].natex_index >= 0 && e[i].natex_index < s->size);
        unsigned *f = &s->flags[e[i].natex_index];
        // The bags open for first_open_flag: the word lacks one of the mask's bits.
        if ((*f & s->mask) == s->mask || !bag_covers(&test, i, row)) continue;
        double w = e[i].weight;
        *f |= BAG_COVERED;
        *covered += w;
        if (rule == nullptr) {
            if (!of_class(&e[i], cls)) *covered_wrong += w;
        } else if (of_class(&e[i], rule->cl)) {
            rule->p += w;
        } else {
            rule->n += w;
            *covered_wrong += w;
        }
        *uncovered -= w;
        if (of_class(&e[i], cls)) *uncovered_target -= w;
    }
}

void count_ruleset_MIP(work_t *W, const vec_t *candidate, int a, const symbol_t *cls, vec_t *rules,
                       const vec_t *dataset, double *covered, double *uncovered, double *covered_wrong,
                       double *uncovered_target) {
    rule_t *r = ruleset_start(a, rules, covered, uncovered, covered_wrong, uncovered_target);
    const example_t *e = examples_of(dataset);
    state_array_t s = bag_states(dataset, BAG_UNCOVERED);
    int i = 0;
    for (unsigned *f = first_open_flag(&s, &i); f != nullptr; f = next_open_flag(&s, &i)) {
        *uncovered += e[i].weight;
        if (of_class(&e[i], cls)) *uncovered_target += e[i].weight;
        *f |= BAG_UNCOVERED;
    }
    s.mask = BAG_COVERED;
    if (candidate != nullptr)
        take_covered_bags(W, &s, candidate, nullptr, cls, covered, uncovered, covered_wrong,
                          uncovered_target);
    for (int j = a + 1; j < rules->max; j++)
        take_covered_bags(W, &s, r[j].antec, &r[j], cls, covered, uncovered, covered_wrong, uncovered_target);
    FREE_STATE_ARRAY(s);
}

// ---------------------------------------------------------------------------------------------
// Covered sets

void covered_sets(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset, bitset_t *pos_set,
                  bitset_t *neg_set) {
    *pos_set = bitset_t{.bits = nullptr, .sz = 0};
    *neg_set = bitset_t{.bits = nullptr, .sz = 0};
    const example_t *e = examples_of(dataset);
    coded_condition_t room[STACK_ITEMS];
    coded_form_t f = code_short(form, room, dataset->max);
    if (!W->settings->MIP) {
        *pos_set = new_bitset(dataset->max);
        *neg_set = new_bitset(dataset->max);
        rows_ahead_t rows;
        start_rows_ahead(&rows, &f, e, 0, dataset->max);
        for (int i = 0; i < dataset->max; i++)
            if (covers_at(&f, &e[i], next_row_ahead(&rows, &f, e, i, dataset->max)))
                bitset_add(of_class(&e[i], cls) ? *pos_set : *neg_set, i);
        return;
    }
    *pos_set = new_bitset(max_natex() + 1);
    *neg_set = new_bitset(max_natex() + 1);
    state_array_t s = bag_states(dataset, BAG_COVERED);
    rows_ahead_t rows;
    start_rows_ahead(&rows, &f, e, 0, dataset->max);
    for (int i = 0; i < dataset->max; i++) {
        int row = next_row_ahead(&rows, &f, e, i, dataset->max);
        assert(e[i].natex_index >= 0 && e[i].natex_index < s.size);
        unsigned *word = &s.flags[e[i].natex_index];
        if ((*word & BAG_COVERED) || !covers_at(&f, &e[i], row)) continue;
        bitset_add(of_class(&e[i], cls) ? *pos_set : *neg_set, e[i].natex_index);
        *word |= BAG_COVERED;
    }
    FREE_STATE_ARRAY(s);
}

// ---------------------------------------------------------------------------------------------
// Per-bag instance counters and soft counts

static unsigned *bag_counter(state_array_t c, const example_t *e) {
    assert(c.flags != nullptr && e->natex_index >= 0 && e->natex_index < c.size);
    return &c.flags[e->natex_index];
}

void count_natex_instances(const vec_t *form, const symbol_t *cls, const vec_t *dataset, state_array_t pos,
                           state_array_t neg) {
    const example_t *e = examples_of(dataset);
    coded_condition_t room[STACK_ITEMS];
    coded_form_t f = code_short(form, room, dataset->max);
    rows_ahead_t rows;
    start_rows_ahead(&rows, &f, e, 0, dataset->max);
    for (int i = 0; i < dataset->max; i++) {
        int row = next_row_ahead(&rows, &f, e, i, dataset->max);
        if (row < 0 || f.values > 0) prefetch_ahead(e, i, dataset->max);
        if (!covers_at(&f, &e[i], row)) continue;
        ++*bag_counter(of_class(&e[i], cls) ? pos : neg, &e[i]);
    }
}

// Each term is the chance that the bag is explained by one of its k newly covered instances
// and by none of its earlier ones, when every covered instance fails to explain its bag with
// probability E. With E = 0 a bag with new instances and no earlier ones counts exactly 1.
void soft_count_MIP(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                    state_array_t pos, state_array_t neg, double *p, double *n) {
    *p = 0;
    *n = 0;
    const example_t *e = examples_of(dataset);
    int bags = max_natex() + 1;
    assert(pos.size >= bags && neg.size >= bags);
    // Newly covered instances per bag, one word per bag for each side.
    unsigned *new_pos = reserve_items<unsigned>(&W->coverage.new_pos, static_cast<size_t>(bags));
    unsigned *new_neg = reserve_items<unsigned>(&W->coverage.new_neg, static_cast<size_t>(bags));
    std::memset(new_pos, 0, static_cast<size_t>(bags) * sizeof(unsigned));
    std::memset(new_neg, 0, static_cast<size_t>(bags) * sizeof(unsigned));
    coded_condition_t room[STACK_ITEMS];
    coded_form_t f = form != nullptr ? code_short(form, room, dataset->max) : plain_form(nullptr);
    rows_ahead_t rows;
    start_rows_ahead(&rows, &f, e, 0, dataset->max);
    for (int i = 0; i < dataset->max; i++) {
        int row = next_row_ahead(&rows, &f, e, i, dataset->max);
        if (form != nullptr && (row < 0 || f.values > 0)) prefetch_ahead(e, i, dataset->max);
        if (form != nullptr && !covers_at(&f, &e[i], row)) continue;
        assert(e[i].natex_index >= 0 && e[i].natex_index < bags);
        ++(of_class(&e[i], cls) ? new_pos : new_neg)[e[i].natex_index];
    }
    double E = W->settings->MIP_error;
    for (int b = 0; b < bags; b++) {
        if (new_pos[b] > 0)
            *p += std::pow(E, pos.flags[b]) - std::pow(E, static_cast<double>(pos.flags[b]) + new_pos[b]);
        if (new_neg[b] > 0)
            *n += std::pow(E, neg.flags[b]) - std::pow(E, static_cast<double>(neg.flags[b]) + new_neg[b]);
    }
}

void count_pn_by_mode(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *p,
                      double *n) {
    if (W->settings->MIP) {
        double covered, uncovered, wrong, uncovered_target;
        coverage_MIP_on(W, form, cls, dataset, &covered, &uncovered, &wrong, &uncovered_target);
        *p = covered - wrong;
        *n = wrong;
    } else {
        pn_on(W, form, cls, dataset, p, n);
    }
}

void count_coverage_by_mode(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                            double *covered, double *uncovered, double *covered_wrong,
                            double *uncovered_target) {
    if (W->settings->MIP)
        coverage_MIP_on(W, form, cls, dataset, covered, uncovered, covered_wrong, uncovered_target);
    else
        count_coverage(form, cls, dataset, covered, uncovered, covered_wrong, uncovered_target);
}

void count_class_by_mode(work_t *W, const symbol_t *cls, const vec_t *dataset, double *pos, double *neg) {
    if (W->settings->MIP)
        count_class_MIP(cls, dataset, pos, neg);
    else
        count_class(cls, dataset, pos, neg);
}
