// refinement_value.cpp -- valuing refinements and choosing the constants of their wildcards.
// Both scratch forms live for the run: the grower values every refinement of every step.
#include "stats/refinement_value.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "rules/refinement.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/information.h"
#include "stats/sampling.h"
#include "stats/symbol_search.h"
#include "stats/threshold_presearch.h"
#include "stats/threshold_search.h"
#include "stats/view_statistics.h"

// Resets only the count, so storage from earlier calls is reused; whatever an earlier call left in
// the same form is gone.
static vec_t *emptied(vec_t **form) {
    if (*form == nullptr) *form = new_vec(sizeof(gsym_t), 4);
    (*form)->max = 0;
    return *form;
}

static gsym_t *gsyms(const vec_t *form) {
    assert(form != nullptr && form->item_sz == static_cast<int>(sizeof(gsym_t)));
    return static_cast<gsym_t *>(form->data);
}

// A condition whose constant is still to be chosen.
static int open_wildcard(const gsym_t *g) { return is_wildcard(g) && g->op != OP_NONE; }

// The stretch of refined that replaced the nonterminal of current at *first: *first .. *last,
// empty (last < first) when refined is shorter than current.
static void new_stretch(const vec_t *refined, const vec_t *current, int *first, int *last) {
    // One nonterminal gives way to grown + 1 symbols. With current a N b and refined a x N b,
    // grown is 1, the first difference is at 1, and the stretch is 1 .. 2 (x N). Dropping N gives
    // -1 and an empty stretch.
    int grown = vmax(refined) - vmax(current);
    *first = 0;
    *last = -1;
    if (grown < 0) return;
    const gsym_t *r = gsyms(refined), *c = gsyms(current);
    // The scan can reach the end of current when the forms share all of it. The cap on *last then
    // keeps the stretch inside refined, and for two equal forms leaves it empty.
    int k = 0;
    while (k < vmax(current) && std::memcmp(&r[k], &c[k], sizeof(gsym_t)) == 0) k++;
    *first = k;
    *last = k + grown < vmax(refined) ? k + grown : vmax(refined) - 1;
}

void added_conditions(const vec_t *refined, const vec_t *current, vec_t *out) {
    out->max = 0;
    int k, last;
    new_stretch(refined, current, &k, &last);
    const gsym_t *r = gsyms(refined);
    for (int i = k; i <= last; i++)
        if (r[i].nonterm == nullptr) vpush(out, &r[i]);
}

int refinement_value_only_reads(work_t *W, const vec_t *refined, const vec_t *current) {
    vec_t *added = emptied(&W->new_conditions);
    added_conditions(refined, current, added);
    int wildcards = 0;
    for (int i = 0; i < vmax(added); i++) {
        const gsym_t *g = vref(gsym_t, added, i);
        if (g->symbol_set != nullptr) return 0;
        if (!open_wildcard(g)) continue;
        wildcards++;
        switch (g->op) {
        case OPLE:
        case OPGE:
        case OPEQ:
        case OPNEQ:
        case OPIN:
        case OPOUT:
            break;
        default:
            return 0;  // best_constant ends the run
        }
    }
    return wildcards == 0 || vmax(added) == 1;
}

// Whether a threshold search on attr over a held view of count examples walks the view on its
// own: the held view's rank slots, gathered once for all its attributes, serve only attributes
// of fewer ranks than four times its examples, with a value per rank. The others are what a
// batch run ahead saves; the held ones cost a sweep each.
static bool searched_alone(int attr, int count) {
    value_column_t column;
    return !ranks_pay(count, value_rank_count(attr)) ||
           (value_column(attr, &column) && column.value == nullptr);
}

void presearch_refinements(work_t *W, const refiner_t *R, const vec_t *current, const symbol_t *cls,
                           const vec_t *view, score_basis_t basis) {
    if (!presearch_may(W, view, cls)) return;
    // Each refinement adds one condition at most: room for as many conditions as refinements.
    gsym_t *conds = reserve_items<gsym_t>(&W->presearch.conds, static_cast<size_t>(num_refinements(R)));
    int count = 0;
    vec_t *added = emptied(&W->new_conditions);
    for (int i = 0; i < num_refinements(R); i++) {
        const vec_t *r = refinement(R, i);
        // A repeated test is never searched: it is not valued, or takes a compared attribute.
        if (has_duplicate_test(r)) continue;
        added_conditions(r, current, added);
        // Several new conditions value their wildcards on narrowed views.
        if (vmax(added) != 1) continue;
        const gsym_t *g = gsyms(added);
        if (!open_wildcard(g) || g->symbol_set != nullptr || (g->op != OPLE && g->op != OPGE)) continue;
        if (!searched_alone(g->attr, view->max)) continue;
        conds[count++] = *g;
    }
    presearch_thresholds(W, conds, count, cls, view, basis);
}

double refinement_value(work_t *W, vec_t *refined, const symbol_t *cls, vec_t *view, const vec_t *current,
                        score_basis_t basis, const state_array_t *pos_counts, const state_array_t *neg_counts,
                        int repeated) {
    int k, last;
    new_stretch(refined, current, &k, &last);
    if (last < k) return 0;
    gsym_t *r = gsyms(refined);
    vec_t *added = emptied(&W->new_conditions);
    added_conditions(refined, current, added);
    int wildcards = 0;
    for (int i = 0; i < vmax(added); i++) wildcards |= open_wildcard(vref(gsym_t, added, i));
    if (vmax(added) == 0) return 0;

    double p, n;
    if (wildcards) {
        if (W->settings->Trace_level >= 4) {
            std::fputs("// wildcard values in ", Out);
            print_form(refined);
            std::fputs("\n", Out);
        }
        set_wildcards(W, added, cls, view, basis, pos_counts, neg_counts, repeated, &p, &n);
        const gsym_t *valued = gsyms(added);
        for (int i = k, j = 0; i <= last; i++)
            if (r[i].nonterm == nullptr) r[i] = valued[j++];
        if (W->settings->Trace_level >= 3) {
            std::fputs("// wildcards set to ", Out);
            print_form(refined);
            std::fputs("\n", Out);
        }
    } else {
        count_pn_by_mode(W, added, cls, view, &p, &n);
    }
    double value = basis.by_gain ? gain(W->settings, basis.I, p, n) : p;
    if (W->settings->Trace_level >= 3) {
        std::fprintf(Out, "// (oldinfo=%g) gain of", basis.I);
        print_form(added);
        std::fprintf(Out, " = %g (%g/%g)\n", value, p, n);
    }
    return value;
}

void set_wildcards(work_t *W, vec_t *form, const symbol_t *cls, vec_t *view, score_basis_t basis,
                   const state_array_t *pos_counts, const state_array_t *neg_counts, int repeated, double *p,
                   double *n) {
    *p = *n = 0;
    gsym_t *g = gsyms(form);
    if (vmax(form) == 1) {
        g->value = best_constant(W, g, cls, view, basis, pos_counts, neg_counts, repeated, p, n);
        g->symbol_set = nullptr;
        return;
    }
    if (pos_counts != nullptr) fatal_error(" je ne gere pas le cas difficile !!!\n");
    // Narrowing reorders the view's storage, and symbol statistics follow that order.
    release_view_statistics(&W->view);
    vec_t narrowed;
    dataset_view(&narrowed, view);
    vec_t *fixed = emptied(&W->fixed_conditions);
    for (int i = 0; i < vmax(form); i++)
        if (!open_wildcard(&g[i])) vpush(fixed, &g[i]);
    keep_covered(W, fixed, &narrowed);
    for (int i = 0; i < vmax(form); i++) {
        if (!open_wildcard(&g[i])) continue;
        g[i].value = best_constant(W, &g[i], cls, &narrowed, basis, nullptr, nullptr, repeated, p, n);
        g[i].symbol_set = nullptr;
        vpush(emptied(&W->fixed_conditions), &g[i]);
        keep_covered(W, W->fixed_conditions, &narrowed);
    }
}

atom_t best_constant(work_t *W, const gsym_t *cond, const symbol_t *cls, vec_t *view, score_basis_t basis,
                     const state_array_t *pos_counts, const state_array_t *neg_counts, int repeated,
                     double *p, double *n) {
    *p = *n = 0;
    symbol_t *other = nullptr;
    double other_score = -INFINITY, other_p = 0, other_n = 0;
    if (W->settings->Attribute_comparison) {
        other = best_attribute(W, cond, cls, view, basis, &other_score, &other_p, &other_n);
        if (other != nullptr && W->settings->Trace_level >= 3) {
            std::fprintf(Out, "(oldinfo=%g) gain of ", basis.I);
            std::fprintf(Out, "%s%s", attr_name(cond->attr), Op_print_texts[cond->op]);
            print_symbol(Out, other);
            std::fprintf(Out, " = %g (%d/%d)\n", other_score, truncate_count(other_p),
                         truncate_count(other_n));
        }
    }
    if (repeated) {
        // A repeated test takes no new constant of its own: only a compared attribute.
        if (other == nullptr) return number_atom(0);
        *p = other_p;
        *n = other_n;
        return symbol_atom(other);
    }
    atom_t constant = number_atom(0);
    switch (cond->op) {
    case OPLE:
    case OPGE:
        if (W->settings->MIP && pos_counts != nullptr && W->settings->MIP_error > 1e-9)
            constant.num = best_threshold_soft(W, cond, cls, view, basis, pos_counts, neg_counts,
                                               W->settings->MIP_error, p, n);
        else if (W->settings->MIP)
            constant.num = best_threshold_MIP(W, cond, cls, view, basis, p, n);
        else if (!presearched_threshold(W, cond, cls, view, basis, &constant.num, p, n))
            constant.num = best_threshold(W, cond, cls, view, basis, p, n);
        break;
    case OPEQ:
    case OPNEQ:
    case OPIN:
    case OPOUT:
        if (symbol_t *s = best_symbol(W, cond, cls, view, basis, pos_counts, neg_counts, p, n))
            constant = symbol_atom(s);
        break;
    default:
        fatal_error("unimplemented use of '?' in grammar");
    }
    if (other != nullptr) {
        double own = basis.by_gain ? gain(W->settings, basis.I, *p, *n) : *p;
        if (own < other_score) {
            *p = other_p;
            *n = other_n;
            return symbol_atom(other);
        }
    }
    return constant;
}
