// symbol_search.cpp -- symbol statistics, the best symbol, the best second attribute and greedy
// symbol sets.
// The statistics table has a slot per value symbol (by its number) and is kept for the run; a
// rebuild resets only the slots of the symbols the last one listed, so its cost follows the
// data searched, not the number of values in the names. The per-bag work words are likewise
// cleared bag by bag for the bags a walk touched.
#include "stats/symbol_search.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/example.h"
#include "data/names.h"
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

symbol_stat_t *Stats = nullptr;  // indexed by value number
int Stats_size = 0;
vec_t *Listed = nullptr;  // psymbol_t: the symbols of the last rebuild, in first-met order
double Total_pos = 0, Total_neg = 0;

// Per bag number: the walk's state bits, and how many of the bag's instances had the symbol.
enum { BAG_SEEN = 1, BAG_COUNTED = 2 | 8 };
unsigned *Bag_flags = nullptr;
int *Bag_hits = nullptr;
uint64_t *Bag_symbols = nullptr;  // the one-walk count: bit k for the k-th listed symbol
int Bag_work_size = 0;

vec_t *Set_form = nullptr;  // gsym_t: the one condition of a symbol-set search

// Values of the symbol kinds are the known ones here.
int has_symbols(const aval_t *v) { return v->kind == AV_SYMBOL || v->kind == AV_SET; }

// 1 when the value is s or a set holding s.
int value_has(const aval_t *v, const symbol_t *s) {
    return v->kind == AV_SYMBOL ? v->u.sym == s : v->kind == AV_SET && symbol_in_set(s, v->u.set);
}

symbol_stat_t *stat_of(const symbol_t *s) {
    // The loader makes every symbol of a value a value symbol, numbered below Value_count.
    assert(s != nullptr && s->type == SYM_VALUE && s->indx >= 0 && s->indx < Stats_size);
    return &Stats[s->indx];
}

psymbol_t listed(int i) { return static_cast<psymbol_t *>(Listed->data)[i]; }

// Clears what the last rebuild wrote and makes room for every value symbol.
void begin_rebuild() {
    if (Listed == nullptr) Listed = new_vec(sizeof(psymbol_t), 16);
    for (int i = 0; i < Listed->max; i++) *stat_of(listed(i)) = symbol_stat_t{0, 0, -1, -1};
    Listed->max = 0;
    Total_pos = Total_neg = 0;
    if (Stats_size < Value_count) {
        safe_free(Stats);
        Stats = static_cast<symbol_stat_t *>(
            checked_calloc(static_cast<size_t>(Value_count), sizeof(symbol_stat_t)));
        Stats_size = Value_count;
        for (int i = 0; i < Stats_size; i++) Stats[i].last = -1;
    }
}

void add_weight(double *pos, double *neg, double w, int positive) {
    if (positive)
        *pos += w;
    else
        *neg += w;
}

// The slot of s, listing s when this rebuild meets it first; position marks the example.
symbol_stat_t *enter(psymbol_t s, int position) {
    symbol_stat_t *st = stat_of(s);
    if (st->last == -1) {
        st->order = Listed->max;
        vpush(Listed, &s);
    }
    st->last = position;
    return st;
}

void trace_symbol(int position, const symbol_t *s, const symbol_stat_t *st) {
    if (Trace_level >= 4)
        std::fprintf(Out, "// sym %d: stats for %s[%d] now %g/%g\n", position, s->name, s->indx, st->pos,
                     st->neg);
}

// The per-bag work words for every bag number, all clear.
void bag_work() {
    int need = Max_natex + 1;
    if (Bag_work_size >= need) return;
    safe_free(Bag_flags);
    safe_free(Bag_hits);
    safe_free(Bag_symbols);
    Bag_flags = static_cast<unsigned *>(checked_calloc(static_cast<size_t>(need), sizeof(unsigned)));
    Bag_hits = static_cast<int *>(checked_calloc(static_cast<size_t>(need), sizeof(int)));
    Bag_symbols = static_cast<uint64_t *>(checked_calloc(static_cast<size_t>(need), sizeof(uint64_t)));
    Bag_work_size = need;
}

void clear_bag_work(const vec_t *dataset) {
    const example_t *e = dataset_examples(dataset);
    for (int i = 0; i < dataset->max; i++) {
        Bag_flags[e[i].natex_index] = 0;
        Bag_hits[e[i].natex_index] = 0;
        Bag_symbols[e[i].natex_index] = 0;
    }
}

int bag_of(const example_t *e) {
    assert(e->natex_index >= 0 && e->natex_index < Bag_work_size);
    return e->natex_index;
}

// best_symbol's choice on the current statistics: strictly greater scores win, so the first
// met wins ties. Negative operators score what the symbol leaves out.
psymbol_t choose_symbol(int op, score_basis_t basis, double *p, double *n) {
    int negative = op == OPNEQ || op == OPOUT;
    double best = -INFINITY;
    psymbol_t chosen = nullptr;
    *p = *n = 0;
    for (int i = 0; i < Listed->max; i++) {
        psymbol_t s = listed(i);
        double sp, sn;
        if (negative)
            symbol_pn_neg(s, &sp, &sn);
        else
            symbol_pn(s, &sp, &sn);
        double score = search_score(basis, sp, sn, sp + sn);
        if (Trace_level >= 3) {
            const symbol_stat_t *st = stat_of(s);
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
void count_comparison(int a, int op, int j, int kind, const symbol_t *cls, const vec_t *dataset, double *p,
                      double *n) {
    *p = *n = 0;
    const example_t *e = dataset_examples(dataset);
    if (MIP) bag_work();
    for (int i = 0; i < dataset->max; i++) {
        if (MIP && Bag_flags[bag_of(&e[i])] != 0) continue;
        const aval_t *va = read_value(&e[i], a), *vj = read_value(&e[i], j);
        if (va->kind != kind || vj->kind != kind || !attributes_compare(op, va, vj)) continue;
        add_weight(p, n, e[i].weight, e[i].cls.sym == cls);
        if (MIP) Bag_flags[e[i].natex_index] = BAG_SEEN;
    }
    if (MIP) clear_bag_work(dataset);
}

// Each bag counts once for each of its symbols, by its first instance with it: the sums of the
// one walk per symbol, from a single walk that keeps a bit per bag and listed symbol. Every
// symbol's weights are still added in dataset order, so the sums are the same to the bit.
void count_bags_once(const symbol_t *cls, int attr, const vec_t *dataset) {
    const example_t *e = dataset_examples(dataset);
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], attr);
        if (!has_symbols(v)) continue;
        int b = bag_of(&e[i]), positive = e[i].cls.sym == cls;
        int members = v->kind == AV_SYMBOL ? 1 : v->u.set->max;
        const psymbol_t *member =
            v->kind == AV_SYMBOL ? &v->u.sym : static_cast<const psymbol_t *>(v->u.set->data);
        for (int k = 0; k < members; k++) {
            symbol_stat_t *st = stat_of(member[k]);
            uint64_t bit = uint64_t{1} << st->order;
            if (Bag_symbols[b] & bit) continue;
            Bag_symbols[b] |= bit;
            add_weight(&st->pos, &st->neg, e[i].weight, positive);
        }
    }
    clear_bag_work(dataset);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Statistics and their accessors

void symbol_stats(const symbol_t *cls, int attr, const vec_t *dataset) {
    begin_rebuild();
    held_symbols_t held;
    if (held_symbol_stats(dataset, cls, attr, &held)) {
        for (int k = 0; k < held.count; k++) {
            symbol_stat_t *st = enter(held.list[k].symbol, k);
            st->pos = held.list[k].pos;
            st->neg = held.list[k].neg;
        }
        Total_pos = held.P;
        Total_neg = held.N;
        return;
    }
    const example_t *e = dataset_examples(dataset);
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], attr);
        if (!has_symbols(v)) continue;
        int positive = e[i].cls.sym == cls;
        double w = e[i].weight;
        add_weight(&Total_pos, &Total_neg, w, positive);
        if (v->kind == AV_SYMBOL) {
            symbol_stat_t *st = enter(v->u.sym, i);
            add_weight(&st->pos, &st->neg, w, positive);
            continue;
        }
        const psymbol_t *member = static_cast<const psymbol_t *>(v->u.set->data);
        for (int k = 0; k < v->u.set->max; k++) {
            symbol_stat_t *st = stat_of(member[k]);
            if (st->last != i) {  // not yet counted for this example
                enter(member[k], i);
                add_weight(&st->pos, &st->neg, w, positive);
            }
            trace_symbol(i, member[k], st);
        }
    }
}

void symbol_stats_MIP(const symbol_t *cls, int attr, const vec_t *dataset, const state_array_t *pos_counts,
                      const state_array_t *neg_counts, double E) {
    begin_rebuild();
    bag_work();
    const example_t *e = dataset_examples(dataset);
    // The totals count a bag by its first instance with a known value; every symbol met is listed.
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], attr);
        if (!has_symbols(v)) continue;
        int b = bag_of(&e[i]);
        if (!(Bag_flags[b] & BAG_SEEN)) {
            Bag_flags[b] |= BAG_SEEN;
            add_weight(&Total_pos, &Total_neg, e[i].weight, e[i].cls.sym == cls);
        }
        if (v->kind == AV_SYMBOL) {
            enter(v->u.sym, i);
            continue;
        }
        const psymbol_t *member = static_cast<const psymbol_t *>(v->u.set->data);
        for (int k = 0; k < v->u.set->max; k++) enter(member[k], i);
    }
    clear_bag_work(dataset);
    if (E < 1e-9 && Trace_level < 4 && Listed->max <= 64) {
        count_bags_once(cls, attr, dataset);
        return;
    }
    // Then one walk per symbol, in list order, over the bags it has not counted yet.
    for (int k = 0; k < Listed->max; k++) {
        psymbol_t s = listed(k);
        symbol_stat_t *st = stat_of(s);
        for (int i = 0; i < dataset->max; i++) {
            int b = bag_of(&e[i]);
            if ((Bag_flags[b] & BAG_COUNTED) == BAG_COUNTED || !value_has(read_value(&e[i], attr), s))
                continue;
            int positive = e[i].cls.sym == cls;
            double w = e[i].weight;
            if (E >= 1e-9) {
                double h = covered_before(pos_counts, neg_counts, b, positive);
                w = w * (1 - E) * std::pow(E, h + Bag_hits[b]);  // in this order, to the last bit
                Bag_hits[b]++;
            } else {
                Bag_flags[b] |= BAG_COUNTED;
            }
            add_weight(&st->pos, &st->neg, w, positive);
            trace_symbol(i, s, st);
        }
        clear_bag_work(dataset);
    }
}

int stats_symbol_count() { return Listed == nullptr ? 0 : Listed->max; }

symbol_t *stats_symbol(int i) {
    assert(i >= 0 && i < stats_symbol_count());
    return listed(i);
}

void stats_totals(double *P, double *N) {
    *P = Total_pos;
    *N = Total_neg;
}

void symbol_pn(const symbol_t *s, double *p, double *n) {
    const symbol_stat_t *st = stat_of(s);
    *p = st->pos;
    *n = st->neg;
}

void symbol_pn_neg(const symbol_t *s, double *p, double *n) {
    const symbol_stat_t *st = stat_of(s);
    *p = Total_pos - st->pos;
    *n = Total_neg - st->neg;
}

double symbol_gain(const symbol_t *s, double I) {
    double p, n;
    symbol_pn(s, &p, &n);
    return gain(I, p, n);
}

double symbol_gain_neg(const symbol_t *s, double I) {
    double p, n;
    symbol_pn_neg(s, &p, &n);
    return gain(I, p, n);
}

// ---------------------------------------------------------------------------------------------
// Searches

symbol_t *best_symbol(const gsym_t *cond, const symbol_t *cls, const vec_t *dataset, score_basis_t basis,
                      const state_array_t *pos_counts, const state_array_t *neg_counts, double *p,
                      double *n) {
    if (MIP)
        symbol_stats_MIP(cls, cond->attr, dataset, pos_counts, neg_counts, MIP_error);
    else
        symbol_stats(cls, cond->attr, dataset);
    return choose_symbol(cond->op, basis, p, n);
}

symbol_t *best_attribute(const gsym_t *cond, const symbol_t *cls, const vec_t *dataset, score_basis_t basis,
                         double *score, double *p, double *n) {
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
        count_comparison(a, cond->op, j, kind, cls, dataset, &jp, &jn);
        double s = search_score(basis, jp, jn, jp + jn);
        if (chosen == nullptr || s > *score) {
            chosen = attr_def(j)->symbol;
            *score = s;
            *p = jp;
            *n = jn;
        }
    }
    return chosen;
}

vec_t *best_symbol_set(gsym_t *cond, const symbol_t *cls, vec_t *dataset, int by_gain, double *p, double *n) {
    if (cond->op != OPEQ && cond->op != OPIN)
        fatal_error("can't compute symbolsets with OPNEQ or OPOUT operators !!!\n");
    *p = *n = 0;
    score_basis_t basis = {info(5, 100), by_gain};
    vec_t view;
    dataset_view(&view, dataset);
    if (Set_form == nullptr) Set_form = new_vec(sizeof(gsym_t), 1);
    Set_form->max = 0;
    vpush(Set_form, cond);
    gsym_t *g = static_cast<gsym_t *>(Set_form->data);
    if (Trace_level >= 3) {
        double cp, cn;
        count_class_by_mode(cls, dataset, &cp, &cn);
        std::fprintf(Out, "// Computing best symbolset with (%g/%g)\n", cp, cn);
    }
    double P = 0, N = 0;
    vec_t *set = nullptr;
    for (;;) {
        if (MIP)
            symbol_stats_MIP(cls, cond->attr, &view, nullptr, nullptr, MIP_error);
        else
            symbol_stats(cls, cond->attr, &view);
        // A symbol of positives only is taken at once; every symbol passed over on the way is
        // credited with the set so far, so that its weights become those of the extended set.
        psymbol_t chosen = nullptr;
        double step_gain = 1.0;
        for (int i = 0; i < Listed->max && chosen == nullptr; i++) {
            symbol_stat_t *st = stat_of(listed(i));
            if (st->neg == 0 && st->pos > 0) {
                chosen = listed(i);
                P += st->pos;
                N += st->neg;
            } else {
                st->pos += P;
                st->neg += N;
            }
        }
        if (chosen == nullptr) {
            chosen = choose_symbol(cond->op, basis, &P, &N);
            if (chosen == nullptr) break;
            step_gain = gain(basis.I, P, N);
        }
        // A symbol that covers nothing left in the view can come back; it adds nothing.
        if (set != nullptr && symbol_in_set(chosen, set)) break;
        g->value = symbol_atom(chosen);
        remove_covered(Set_form, &view);
        basis.I = info(P, N);
        if (!(step_gain > 0) && set != nullptr) break;
        if (set == nullptr) set = new_vec(sizeof(psymbol_t), 4);
        vpush(set, &chosen);
        *p = P;
        *n = N;
        if (Trace_level >= 3) {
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

void free_symbol_work_areas() {
    safe_free(Stats);
    Stats = nullptr;
    Stats_size = 0;
    free_vec(Listed);
    Listed = nullptr;
    Total_pos = Total_neg = 0;
    safe_free(Bag_flags);
    safe_free(Bag_hits);
    safe_free(Bag_symbols);
    Bag_flags = nullptr;
    Bag_hits = nullptr;
    Bag_symbols = nullptr;
    Bag_work_size = 0;
    free_vec(Set_form);
    Set_form = nullptr;
}
