// symbol_search.cpp -- symbol statistics, the best symbol, the best second attribute and greedy
// symbol sets.
// The statistics table has a slot per value symbol (by its number) and is kept for the run; a
// rebuild resets only the slots of the symbols the last one listed, so its cost follows the
// data searched, not the number of values in the names. The per-bag work words are likewise
// cleared bag by bag for the bags a walk touched.
#include "stats/symbol_search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "core/threads.h"
#include "data/example.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "stats/coverage.h"
#include "stats/information.h"
#include "stats/sampling.h"
#include "stats/view_statistics.h"

namespace {

struct symbol_stat_t {
    double pos, neg;  // weight of the examples (bags) with the symbol, by class
    int last;         // position of the last example that counted it; -1 while not listed
    int order;        // its place in the list
};

// The work record's areas as what they hold (stats/work.h says what each is).
symbol_stat_t *stats_of(work_t *W) { return static_cast<symbol_stat_t *>(W->symbols.stats.data); }
int stats_room(const work_t *W) { return static_cast<int>(W->symbols.stats.bytes / sizeof(symbol_stat_t)); }
unsigned *bag_flags(work_t *W) { return static_cast<unsigned *>(W->symbols.bag_flags.data); }
int *bag_hits(work_t *W) { return static_cast<int *>(W->symbols.bag_hits.data); }
uint64_t *bag_symbols(work_t *W) { return static_cast<uint64_t *>(W->symbols.bag_symbols.data); }
int bag_room(const work_t *W) { return static_cast<int>(W->symbols.bag_flags.bytes / sizeof(unsigned)); }

// Per bag number: the walk's state bits, and how many of the bag's instances had the symbol.
enum { BAG_SEEN = 1, BAG_COUNTED = 2 | 8 };

// Values of the symbol kinds are the known ones here.
int has_symbols(const aval_t *v) { return v->kind == AV_SYMBOL || v->kind == AV_SET; }

// 1 when the value is s or a set holding s.
int value_has(const aval_t *v, const symbol_t *s) {
    return v->kind == AV_SYMBOL ? v->u.sym == s : v->kind == AV_SET && symbol_in_set(s, v->u.set);
}

symbol_stat_t *stat_of(work_t *W, const symbol_t *s) {
    // The loader makes every symbol of a value a value symbol, numbered below Value_count.
    assert(s != nullptr && s->type == SYM_VALUE && s->indx >= 0 && s->indx < stats_room(W));
    return &stats_of(W)[s->indx];
}

psymbol_t listed(work_t *W, int i) { return static_cast<psymbol_t *>(W->symbols.listed->data)[i]; }

// Clears what the last rebuild wrote and makes room for every value symbol.
void begin_rebuild(work_t *W) {
    symbol_work_t *y = &W->symbols;
    if (y->listed == nullptr) y->listed = new_vec(sizeof(psymbol_t), 16);
    for (int i = 0; i < y->listed->max; i++) *stat_of(W, listed(W, i)) = symbol_stat_t{0, 0, -1, -1};
    y->listed->max = 0;
    y->total_pos = y->total_neg = 0;
    if (stats_room(W) < value_count()) {
        symbol_stat_t *st = reserve_items<symbol_stat_t>(&y->stats, static_cast<size_t>(value_count()));
        for (int i = 0; i < value_count(); i++) st[i].last = -1;
    }
}

void add_weight(double *pos, double *neg, double w, int positive) {
    if (positive)
        *pos += w;
    else
        *neg += w;
}

// The slot of s, listing s when this rebuild meets it first; position marks the example.
symbol_stat_t *enter(work_t *W, psymbol_t s, int position) {
    symbol_stat_t *st = stat_of(W, s);
    if (st->last == -1) {
        st->order = W->symbols.listed->max;
        vpush(W->symbols.listed, &s);
    }
    st->last = position;
    return st;
}

void trace_symbol(work_t *W, int position, const symbol_t *s, const symbol_stat_t *st) {
    if (W->settings->Trace_level >= 4)
        std::fprintf(Out, "// sym %d: stats for %s[%d] now %g/%g\n", position, s->name, s->indx, st->pos,
                     st->neg);
}

// The per-bag work words for every bag number, all clear.
void bag_work(work_t *W) {
    size_t need = static_cast<size_t>(max_natex() + 1);
    if (static_cast<size_t>(bag_room(W)) >= need) return;
    reserve_items<unsigned>(&W->symbols.bag_flags, need);
    reserve_items<int>(&W->symbols.bag_hits, need);
    reserve_items<uint64_t>(&W->symbols.bag_symbols, need);
}

void clear_bag_work(work_t *W, const vec_t *dataset) {
    const example_t *e = dataset_examples(dataset);
    for (int i = 0; i < dataset->max; i++) {
        bag_flags(W)[e[i].natex_index] = 0;
        bag_hits(W)[e[i].natex_index] = 0;
        bag_symbols(W)[e[i].natex_index] = 0;
    }
}

int bag_of(work_t *W, const example_t *e) {
    assert(e->natex_index >= 0 && e->natex_index < bag_room(W));
    return e->natex_index;
}

// best_symbol's choice on the current statistics: strictly greater scores win, so the first
// met wins ties. Negative operators score what the symbol leaves out.
psymbol_t choose_symbol(work_t *W, int op, score_basis_t basis, double *p, double *n) {
    int negative = op == OPNEQ || op == OPOUT;
    double best = -INFINITY;
    psymbol_t chosen = nullptr;
    *p = *n = 0;
    for (int i = 0; i < W->symbols.listed->max; i++) {
        psymbol_t s = listed(W, i);
        double sp, sn;
        if (negative)
            symbol_pn_neg(W, s, &sp, &sn);
        else
            symbol_pn(W, s, &sp, &sn);
        double score = search_score(W->settings, basis, sp, sn, sp + sn);
        if (W->settings->Trace_level >= 3) {
            const symbol_stat_t *st = stat_of(W, s);
            std::fprintf(Out, "// %sgain(%s)=%g (covers  %g/%g)\n", negative ? "n" : "p", s->name, score,
                         st->pos, st->neg);
        }
        if (score > best) {
            best = score;
            chosen = s;
            *p = sp;
            *n = sn;
        }
    }
    return chosen;
}

// Comparison of the known values of two attributes of one instance (same kind, both known).
int attributes_compare(int op, const aval_t *a, const aval_t *b) {
    switch (op) {
    case OPEQ:
        return a->u.sym == b->u.sym;
    case OPNEQ:
        return a->u.sym != b->u.sym;
    case OPLE:
        return a->u.num <= b->u.num;
    default:
        return a->u.num >= b->u.num;
    }
}

// (p, n) of "attribute a op attribute j" over dataset, by bags in MIP mode.
void count_comparison(work_t *W, int a, int op, int j, int kind, const symbol_t *cls, const vec_t *dataset,
                      double *p, double *n) {
    *p = *n = 0;
    const example_t *e = dataset_examples(dataset);
    if (W->settings->MIP) bag_work(W);
    for (int i = 0; i < dataset->max; i++) {
        if (W->settings->MIP && bag_flags(W)[bag_of(W, &e[i])] != 0) continue;
        const aval_t *va = read_value(&e[i], a), *vj = read_value(&e[i], j);
        if (va->kind != kind || vj->kind != kind || !attributes_compare(op, va, vj)) continue;
        add_weight(p, n, e[i].weight, e[i].cls.sym == cls);
        if (W->settings->MIP) bag_flags(W)[e[i].natex_index] = BAG_SEEN;
    }
    if (W->settings->MIP) clear_bag_work(W, dataset);
}

// Each bag counts once for each of its symbols, by its first instance with it: the sums of the
// one walk per symbol, from a single walk that keeps a bit per bag and listed symbol. Every
// symbol's weights are still added in dataset order, so the sums are the same to the bit.
void count_bags_once(work_t *W, const symbol_t *cls, int attr, const vec_t *dataset) {
    const example_t *e = dataset_examples(dataset);
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], attr);
        if (!has_symbols(v)) continue;
        int b = bag_of(W, &e[i]), positive = e[i].cls.sym == cls;
        int members = v->kind == AV_SYMBOL ? 1 : v->u.set->max;
        const psymbol_t *member =
            v->kind == AV_SYMBOL ? &v->u.sym : static_cast<const psymbol_t *>(v->u.set->data);
        for (int k = 0; k < members; k++) {
            symbol_stat_t *st = stat_of(W, member[k]);
            uint64_t bit = uint64_t{1} << st->order;
            if (bag_symbols(W)[b] & bit) continue;
            bag_symbols(W)[b] |= bit;
            add_weight(&st->pos, &st->neg, e[i].weight, positive);
        }
    }
    clear_bag_work(W, dataset);
}

// A gather's list holds at most this many symbols of an attribute: a bit of the bag's mask each.
constexpr int GATHER_SYMBOLS = 63;
constexpr uint64_t KNOWN_BIT = uint64_t{1} << GATHER_SYMBOLS;

// A symbol met by a gather, with the weights of the bags it counted, by class.
struct gathered_symbol_t {
    symbol_t *symbol;
    double pos, neg;
};
static_assert(std::is_trivially_copyable_v<gathered_symbol_t>);

// What a gather found of one attribute: its symbols listed (count of them) and the totals P and
// N of the bags with a known value; not usable when it met more symbols than a list holds.
struct gathered_symbols_t {
    int attr, count, usable;
    double P, N;
    bag_words_t masks;  // its masks in the mask area
    int coded;          // every example is the ranked dataset's, read by its code in column
    int by_rows;        // coded, of at most GATHER_SYMBOLS codes, gathered in row order
    value_column_t column;
};
static_assert(std::is_trivially_copyable_v<gathered_symbols_t>);

// A gather's walk over the view, split by attribute: each task walks every example for its
// attributes (bag_words' ranges), which only it writes. Every symbol's weights are added in the
// view's order, as symbol_stats_MIP's own walks add them.
struct symbol_gather_t {
    const example_t *e;
    int count, values, tasks;
    const symbol_t *cls;
    const int *index;
    gathered_symbols_t *attr;
    int attrs;
    int *order;
    gathered_symbol_t *list;
    uint64_t *mask;
};

void gather_symbols_task(void *context, int task) {
    symbol_gather_t *G = static_cast<symbol_gather_t *>(context);
    int first = task_first(G->attrs, G->tasks, task), end = task_first(G->attrs, G->tasks, task + 1);
    if (first == end) return;
    // The values the task reads where it has no codes: up to its last attribute's.
    bool coded = true, left = false;
    for (int k = first; k < end; k++) {
        coded = coded && G->attr[k].coded;
        left = left || !G->attr[k].by_rows;
    }
    if (!left) return;
    size_t reach = static_cast<size_t>(G->attr[end - 1].attr + 1) * sizeof(aval_t);
    for (int i = 0; i < G->count; i++) {
        const example_t *x = &G->e[i];
        int row = value_code_row(x);
        if (!coded) prefetch_ahead(G->e, i, G->count, reach);
        int positive = x->cls.sym == G->cls;
        double w = x->weight;
        for (int k = first; k < end; k++) {
            gathered_symbols_t *a = &G->attr[k];
            if (!a->usable || a->by_rows) continue;
            int members;
            const psymbol_t *member;
            if (a->coded) {
                int code = column_code(&a->column, row);
                if (code == 0) continue;
                members = 1;
                member = &a->column.symbol[code - 1];
            } else {
                const aval_t *v = read_value(x, a->attr);
                if (!has_symbols(v)) continue;
                members = v->kind == AV_SYMBOL ? 1 : v->u.set->max;
                member = v->kind == AV_SYMBOL ? &v->u.sym : static_cast<const psymbol_t *>(v->u.set->data);
            }
            uint64_t *m = &G->mask[a->masks.base + static_cast<size_t>(G->index[i]) * a->masks.stride];
            if (!(*m & KNOWN_BIT)) {
                *m |= KNOWN_BIT;
                add_weight(&a->P, &a->N, w, positive);
            }
            gathered_symbol_t *list = &G->list[static_cast<size_t>(k) * GATHER_SYMBOLS];
            for (int j = 0; j < members; j++) {
                assert(member[j]->type == SYM_VALUE && member[j]->indx >= 0 && member[j]->indx < G->values);
                int *o = &G->order[static_cast<size_t>(k) * G->values + member[j]->indx];
                if (*o == 0) {
                    if (a->count == GATHER_SYMBOLS) {
                        a->usable = 0;
                        break;
                    }
                    list[a->count] = gathered_symbol_t{member[j], 0, 0};
                    *o = ++a->count;
                }
                uint64_t bit = uint64_t{1} << (*o - 1);
                if (*m & bit) continue;
                *m |= bit;
                add_weight(&list[*o - 1].pos, &list[*o - 1].neg, w, positive);
            }
        }
    }
}

// The walk of gather_symbols_task over the view in the order of its rows (order_view_by_rows),
// for attributes that are all read by their codes, of at most GATHER_SYMBOLS codes, and instances
// that all weigh 1: every sum is then a count, the same in any order. A bag's mask has the bit
// code - 1 for each of its codes, and the attribute's list holds, while the walk lasts, the
// counts of its code c at place c - 1 (list_in_view_order puts them in the view's order).
struct row_symbols_t {
    view_rows_t rows;
    int tasks;
    gathered_symbols_t *attr;
    int attrs;
    gathered_symbol_t *list;
    uint64_t *mask;
};

void row_symbols_task(void *context, int task) {
    const row_symbols_t *G = static_cast<const row_symbols_t *>(context);
    int first = task_first(G->attrs, G->tasks, task), end = task_first(G->attrs, G->tasks, task + 1);
    if (first == end) return;
    // The task's attributes keep their masks of a bag side by side: a row's are one place.
    uint64_t *mask = G->mask + G->attr[first].masks.base;
    const size_t stride = static_cast<size_t>(G->attr[first].masks.stride);
    walk_view_rows(&G->rows, [G, first, end, mask, stride](int row, uint32_t bag) {
        int positive = G->rows.positive[bag];
        uint64_t *m = &mask[static_cast<size_t>(bag) * stride];
        for (int k = first; k < end; k++, m++) {
            gathered_symbols_t *a = &G->attr[k];
            if (!a->by_rows) continue;
            int code = column_code(&a->column, row);
            if (code == 0) continue;
            if (!(*m & KNOWN_BIT)) {
                *m |= KNOWN_BIT;
                add_weight(&a->P, &a->N, 1.0, positive);
            }
            uint64_t bit = uint64_t{1} << (code - 1);
            if (*m & bit) continue;
            *m |= bit;
            gathered_symbol_t *c = &G->list[static_cast<size_t>(k) * GATHER_SYMBOLS + (code - 1)];
            add_weight(&c->pos, &c->neg, 1.0, positive);
        }
    });
}

// The lists of a walk in row order put in the order in which the view's instances meet their
// symbols, as the walk in the view's order lists them, with their places in order (the place
// plus 1 by attribute and value number) as that walk leaves them: the view is read from its start
// until every attribute has met every code it counted.
void list_in_view_order(const example_t *e, int count, gathered_symbols_t *attr, int attrs, int values,
                        int *order, gathered_symbol_t *lists) {
    int unmet = 0;
    for (int k = 0; k < attrs; k++)
        for (int c = 0; attr[k].by_rows && c < attr[k].column.count; c++) {
            const gathered_symbol_t *counted = &lists[static_cast<size_t>(k) * GATHER_SYMBOLS + c];
            if (counted->pos + counted->neg > 0) unmet++;
        }
    for (int i = 0; i < count && unmet > 0; i++) {
        int row = value_code_row(&e[i]);
        for (int k = 0; k < attrs; k++) {
            if (!attr[k].by_rows) continue;
            int code = column_code(&attr[k].column, row);
            if (code == 0) continue;
            int *o = &order[static_cast<size_t>(k) * values + attr[k].column.symbol[code - 1]->indx];
            if (*o != 0) continue;
            *o = ++attr[k].count;
            unmet--;
        }
    }
    for (int k = 0; k < attrs; k++) {
        if (!attr[k].by_rows) continue;
        gathered_symbol_t *list = &lists[static_cast<size_t>(k) * GATHER_SYMBOLS], counted[GATHER_SYMBOLS];
        const int codes = attr[k].column.count;
        std::memcpy(counted, list, static_cast<size_t>(codes) * sizeof(gathered_symbol_t));
        for (int c = 0; c < codes; c++) {
            symbol_t *symbol = attr[k].column.symbol[c];
            int o = order[static_cast<size_t>(k) * values + symbol->indx];
            if (o != 0) list[o - 1] = gathered_symbol_t{symbol, counted[c].pos, counted[c].neg};
        }
    }
}

// Gathers the bag-level statistics of the attributes attr[0 .. attrs-1] over dataset for cls
// (every instance counted with its weight), clearing what the last gather listed first.
void gather_symbol_stats(work_t *W, const vec_t *dataset, const symbol_t *cls, const int *attr, int attrs,
                         bool split, unsigned hold) {
    symbol_work_t *y = &W->symbols;
    int values = value_count();
    int *order = static_cast<int *>(y->gather_order.data);
    const gathered_symbols_t *old = static_cast<const gathered_symbols_t *>(y->gather_attrs.data);
    const gathered_symbol_t *old_list = static_cast<const gathered_symbol_t *>(y->gather_list.data);
    for (int k = 0; k < y->gathered_attrs; k++)
        for (int j = 0; j < old[k].count; j++)
            order[static_cast<size_t>(k) * y->gathered_values +
                  old_list[k * GATHER_SYMBOLS + j].symbol->indx] = 0;
    y->gathered_hold = 0;
    bool unit_weights;
    int bags = number_gather_bags(W, dataset, hold, &unit_weights, &y->gather_coded);
    size_t masks = static_cast<size_t>(attrs) * static_cast<size_t>(bags);
    symbol_gather_t G = {
        .e = dataset_examples(dataset),
        .count = dataset->max,
        .values = values,
        .tasks = split && attrs > 1 ? std::min(W->pool.threads, attrs) : 1,
        .cls = cls,
        .index = static_cast<const int *>(W->gather_bags.index.data),
        .attr = reserve_items<gathered_symbols_t>(&y->gather_attrs, static_cast<size_t>(attrs)),
        .attrs = attrs,
        .order = reserve_items_keeping<int>(&y->gather_order,
                                            static_cast<size_t>(attrs) * static_cast<size_t>(values)),
        .list =
            reserve_items<gathered_symbol_t>(&y->gather_list, static_cast<size_t>(attrs) * GATHER_SYMBOLS),
        .mask = reserve_items<uint64_t>(&y->gather_masks, masks)};
    std::memset(G.mask, 0, masks * sizeof(uint64_t));
    for (int k = 0; k < attrs; k++) {
        gathered_symbols_t *a = &G.attr[k];
        *a = gathered_symbols_t{attr[k], 0, 1, 0, 0, bag_words(attrs, G.tasks, bags, k), 0, 0, {}};
        a->coded = y->gather_coded && value_column(attr[k], &a->column) && a->column.symbol != nullptr;
    }
    y->gathered_attrs = attrs;
    y->gathered_values = values;
    // With weights of 1 the coded attributes of few codes gather in row order, the others walk.
    bool by_rows = false, rest = false;
    for (int k = 0; k < attrs; k++)
        by_rows = by_rows || (G.attr[k].coded && G.attr[k].column.count <= GATHER_SYMBOLS);
    row_symbols_t R = {{}, G.tasks, G.attr, attrs, G.list, G.mask};
    if (unit_weights && by_rows && order_gather_rows(W, dataset, bags, cls, hold, &R.rows)) {
        for (int k = 0; k < attrs; k++) {
            gathered_symbols_t *a = &G.attr[k];
            a->by_rows = a->coded && a->column.count <= GATHER_SYMBOLS;
            for (int c = 0; a->by_rows && c < a->column.count; c++)
                G.list[static_cast<size_t>(k) * GATHER_SYMBOLS + c] = gathered_symbol_t{nullptr, 0, 0};
        }
        run_tasks(&W->pool, R.tasks, row_symbols_task, &R);
        list_in_view_order(G.e, G.count, G.attr, attrs, values, G.order, G.list);
    }
    for (int k = 0; k < attrs; k++) rest = rest || !G.attr[k].by_rows;
    if (rest) run_tasks(&W->pool, G.tasks, gather_symbols_task, &G);
}

// The gathered statistics of attr over dataset for cls: from the gather of the held view, made
// now for every symbolic and set-valued attribute when it is not yet made; else from a gather of
// attr alone. Null when attr met more symbols than a gather lists, or the held view's gather has
// no room for it; symbol_stats_MIP then walks for it alone.
const gathered_symbols_t *gathered_symbols(work_t *W, const vec_t *dataset, const symbol_t *cls, int attr) {
    symbol_work_t *y = &W->symbols;
    const view_hold_t *V = &W->view;
    if (view_held(V, dataset, cls)) {
        if (y->gathered_hold != V->holds) {
            vec_t *asked = new_vec(sizeof(int), 16);
            // Each attribute takes 8 bytes per bag and 4 per value: as many as fit in 128 bytes
            // per example are gathered, the others walk alone.
            size_t room = 128 * static_cast<size_t>(dataset->max) + 4096, used = 0;
            size_t need = 8 * static_cast<size_t>(dataset->max) + 4 * static_cast<size_t>(value_count());
            for (int a = 0; a < attr_count(); a++) {
                if (!(attr_is_symbolic(a) || attr_is_set(a)) || used + need > room) continue;
                used += need;
                vpush(asked, &a);
            }
            gather_symbol_stats(W, dataset, cls, static_cast<const int *>(asked->data), asked->max,
                                pool_splits(&W->pool, dataset->max), V->holds);
            free_vec(asked);
            y->gathered_hold = V->holds;
        }
        const gathered_symbols_t *a = static_cast<const gathered_symbols_t *>(y->gather_attrs.data);
        for (int k = 0; k < y->gathered_attrs; k++)
            if (a[k].attr == attr) return a[k].usable ? &a[k] : nullptr;
        return nullptr;  // a gather of its own would undo the held view's
    }
    gather_symbol_stats(W, dataset, cls, &attr, 1, false, 0);
    const gathered_symbols_t *a = static_cast<const gathered_symbols_t *>(y->gather_attrs.data);
    return a->usable ? a : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Statistics and their accessors

void symbol_stats(work_t *W, const symbol_t *cls, int attr, const vec_t *dataset) {
    begin_rebuild(W);
    held_symbols_t held;
    if (held_symbol_stats(&W->view, &W->pool, dataset, cls, attr, &held)) {
        for (int k = 0; k < held.count; k++) {
            symbol_stat_t *st = enter(W, held.list[k].symbol, k);
            st->pos = held.list[k].pos;
            st->neg = held.list[k].neg;
        }
        W->symbols.total_pos = held.P;
        W->symbols.total_neg = held.N;
        return;
    }
    const example_t *e = dataset_examples(dataset);
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], attr);
        if (!has_symbols(v)) continue;
        int positive = e[i].cls.sym == cls;
        double w = e[i].weight;
        add_weight(&W->symbols.total_pos, &W->symbols.total_neg, w, positive);
        if (v->kind == AV_SYMBOL) {
            symbol_stat_t *st = enter(W, v->u.sym, i);
            add_weight(&st->pos, &st->neg, w, positive);
            continue;
        }
        const psymbol_t *member = static_cast<const psymbol_t *>(v->u.set->data);
        for (int k = 0; k < v->u.set->max; k++) {
            symbol_stat_t *st = stat_of(W, member[k]);
            if (st->last != i) {  // not yet counted for this example
                enter(W, member[k], i);
                add_weight(&st->pos, &st->neg, w, positive);
            }
            trace_symbol(W, i, member[k], st);
        }
    }
}

void symbol_stats_MIP(work_t *W, const symbol_t *cls, int attr, const vec_t *dataset,
                      const state_array_t *pos_counts, const state_array_t *neg_counts, double E) {
    begin_rebuild(W);
    // Hard counts of bags take one walk over the view, or none where a gather has them already;
    // the trace of every instance only a walk per symbol writes.
    if (E < 1e-9 && W->settings->Trace_level < 4) {
        if (const gathered_symbols_t *g = gathered_symbols(W, dataset, cls, attr)) {
            const symbol_work_t *y = &W->symbols;
            const gathered_symbol_t *list =
                static_cast<const gathered_symbol_t *>(y->gather_list.data) +
                (g - static_cast<const gathered_symbols_t *>(y->gather_attrs.data)) * GATHER_SYMBOLS;
            for (int k = 0; k < g->count; k++) {
                symbol_stat_t *st = enter(W, list[k].symbol, k);
                st->pos = list[k].pos;
                st->neg = list[k].neg;
            }
            W->symbols.total_pos = g->P;
            W->symbols.total_neg = g->N;
            return;
        }
    }
    bag_work(W);
    const example_t *e = dataset_examples(dataset);
    // The totals count a bag by its first instance with a known value; every symbol met is listed.
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], attr);
        if (!has_symbols(v)) continue;
        int b = bag_of(W, &e[i]);
        if (!(bag_flags(W)[b] & BAG_SEEN)) {
            bag_flags(W)[b] |= BAG_SEEN;
            add_weight(&W->symbols.total_pos, &W->symbols.total_neg, e[i].weight, e[i].cls.sym == cls);
        }
        if (v->kind == AV_SYMBOL) {
            enter(W, v->u.sym, i);
            continue;
        }
        const psymbol_t *member = static_cast<const psymbol_t *>(v->u.set->data);
        for (int k = 0; k < v->u.set->max; k++) enter(W, member[k], i);
    }
    clear_bag_work(W, dataset);
    if (E < 1e-9 && W->settings->Trace_level < 4 && W->symbols.listed->max <= 64) {
        count_bags_once(W, cls, attr, dataset);
        return;
    }
    // Then one walk per symbol, in list order, over the bags it has not counted yet.
    for (int k = 0; k < W->symbols.listed->max; k++) {
        psymbol_t s = listed(W, k);
        symbol_stat_t *st = stat_of(W, s);
        for (int i = 0; i < dataset->max; i++) {
            int b = bag_of(W, &e[i]);
            if ((bag_flags(W)[b] & BAG_COUNTED) == BAG_COUNTED || !value_has(read_value(&e[i], attr), s))
                continue;
            int positive = e[i].cls.sym == cls;
            double w = e[i].weight;
            if (E >= 1e-9) {
                double h = covered_before(pos_counts, neg_counts, b, positive);
                w = w * (1 - E) * std::pow(E, h + bag_hits(W)[b]);  // in this order, to the last bit
                bag_hits(W)[b]++;
            } else {
                bag_flags(W)[b] |= BAG_COUNTED;
            }
            add_weight(&st->pos, &st->neg, w, positive);
            trace_symbol(W, i, s, st);
        }
        clear_bag_work(W, dataset);
    }
}

int stats_symbol_count(work_t *W) { return W->symbols.listed == nullptr ? 0 : W->symbols.listed->max; }

symbol_t *stats_symbol(work_t *W, int i) {
    assert(i >= 0 && i < stats_symbol_count(W));
    return listed(W, i);
}

void stats_totals(work_t *W, double *P, double *N) {
    *P = W->symbols.total_pos;
    *N = W->symbols.total_neg;
}

void symbol_pn(work_t *W, const symbol_t *s, double *p, double *n) {
    const symbol_stat_t *st = stat_of(W, s);
    *p = st->pos;
    *n = st->neg;
}

void symbol_pn_neg(work_t *W, const symbol_t *s, double *p, double *n) {
    const symbol_stat_t *st = stat_of(W, s);
    *p = W->symbols.total_pos - st->pos;
    *n = W->symbols.total_neg - st->neg;
}

double symbol_gain(work_t *W, const symbol_t *s, double I) {
    double p, n;
    symbol_pn(W, s, &p, &n);
    return gain(W->settings, I, p, n);
}

double symbol_gain_neg(work_t *W, const symbol_t *s, double I) {
    double p, n;
    symbol_pn_neg(W, s, &p, &n);
    return gain(W->settings, I, p, n);
}

// ---------------------------------------------------------------------------------------------
// Searches

symbol_t *best_symbol(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                      score_basis_t basis, const state_array_t *pos_counts, const state_array_t *neg_counts,
                      double *p, double *n) {
    if (W->settings->MIP)
        symbol_stats_MIP(W, cls, cond->attr, dataset, pos_counts, neg_counts, W->settings->MIP_error);
    else
        symbol_stats(W, cls, cond->attr, dataset);
    return choose_symbol(W, cond->op, basis, p, n);
}

symbol_t *best_attribute(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                         score_basis_t basis, double *score, double *p, double *n) {
    *score = -INFINITY;
    *p = *n = 0;
    int a = cond->attr;
    symbol_t *group = attr_group(a);
    if (group == nullptr) return nullptr;
    int kind;
    if (attr_is_symbolic(a) && (cond->op == OPEQ || cond->op == OPNEQ))
        kind = AV_SYMBOL;
    else if (attr_is_continuous(a) && (cond->op == OPLE || cond->op == OPGE))
        kind = AV_NUMBER;
    else
        return nullptr;
    symbol_t *chosen = nullptr;
    for (int j = a + 1; j < attr_count(); j++) {
        if (attr_group(j) != group) continue;
        if (kind == AV_SYMBOL ? !attr_is_symbolic(j) : !attr_is_continuous(j)) continue;
        double jp, jn;
        count_comparison(W, a, cond->op, j, kind, cls, dataset, &jp, &jn);
        double s = search_score(W->settings, basis, jp, jn, jp + jn);
        if (chosen == nullptr || s > *score) {
            chosen = attr_def(j)->symbol;
            *score = s;
            *p = jp;
            *n = jn;
        }
    }
    return chosen;
}

vec_t *best_symbol_set(work_t *W, gsym_t *cond, const symbol_t *cls, vec_t *dataset, int by_gain, double *p,
                       double *n) {
    if (cond->op != OPEQ && cond->op != OPIN)
        fatal_error("can't compute symbolsets with OPNEQ or OPOUT operators !!!\n");
    *p = *n = 0;
    score_basis_t basis = {info(W->settings, 5, 100), by_gain};
    vec_t view;
    dataset_view(&view, dataset);
    if (W->symbols.set_form == nullptr) W->symbols.set_form = new_vec(sizeof(gsym_t), 1);
    W->symbols.set_form->max = 0;
    vpush(W->symbols.set_form, cond);
    gsym_t *g = static_cast<gsym_t *>(W->symbols.set_form->data);
    if (W->settings->Trace_level >= 3) {
        double cp, cn;
        count_class_by_mode(W, cls, dataset, &cp, &cn);
        std::fprintf(Out, "// Computing best symbolset with (%g/%g)\n", cp, cn);
    }
    double P = 0, N = 0;
    vec_t *set = nullptr;
    for (;;) {
        if (W->settings->MIP)
            symbol_stats_MIP(W, cls, cond->attr, &view, nullptr, nullptr, W->settings->MIP_error);
        else
            symbol_stats(W, cls, cond->attr, &view);
        // A symbol of positives only is taken at once; every symbol passed over on the way is
        // credited with the set so far, so that its weights become those of the extended set.
        psymbol_t chosen = nullptr;
        double step_gain = 1.0;
        for (int i = 0; i < W->symbols.listed->max && chosen == nullptr; i++) {
            symbol_stat_t *st = stat_of(W, listed(W, i));
            if (st->neg == 0 && st->pos > 0) {
                chosen = listed(W, i);
                P += st->pos;
                N += st->neg;
            } else {
                st->pos += P;
                st->neg += N;
            }
        }
        if (chosen == nullptr) {
            chosen = choose_symbol(W, cond->op, basis, &P, &N);
            if (chosen == nullptr) break;
            step_gain = gain(W->settings, basis.I, P, N);
        }
        // A symbol that covers nothing left in the view can come back; it adds nothing.
        if (set != nullptr && symbol_in_set(chosen, set)) break;
        g->value = symbol_atom(chosen);
        remove_covered(W, W->symbols.set_form, &view);
        basis.I = info(W->settings, P, N);
        if (!(step_gain > 0) && set != nullptr) break;
        if (set == nullptr) set = new_vec(sizeof(psymbol_t), 4);
        vpush(set, &chosen);
        *p = P;
        *n = N;
        if (W->settings->Trace_level >= 3) {
            std::fputs("// adding symbol ", Out);
            print_symbol(Out, chosen);
            std::fprintf(Out, " covering (%g/%g)\n", P, N);
        }
    }
    if (set == nullptr) return nullptr;
    if (set->max == 1) {
        cond->value = symbol_atom(*static_cast<psymbol_t *>(set->data));
        free_vec(set);
        return nullptr;
    }
    return set;
}
