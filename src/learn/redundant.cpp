// redundant.cpp -- redundant conditions.
#include "learn/redundant.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "rules/refinement.h"
#include "stats/coverage.h"
#include "stats/information.h"
#include "stats/refinement_value.h"
#include "stats/sampling.h"
#include "stats/symbol_search.h"

// 1 when some gsym of form has s as its value symbol.
static int uses_symbol(const vec_t *form, const symbol_t *s) {
    for (int i = 0; i < vmax(form); i++)
        if (vref(gsym_t, form, i)->value.sym == s) return 1;
    return 0;
}

symbol_t *choose_condition_symbol(learner_t *L, const gsym_t *cond, const symbol_t *cls, const vec_t *rd,
                                  const vec_t *form) {
    const settings_t *settings = L->settings;
    if (settings->MIP)
        symbol_stats_MIP(&L->work, cls, cond->attr, rd, nullptr, nullptr, settings->MIP_error);
    else
        symbol_stats(&L->work, cls, cond->attr, rd);
    int negative = cond->op == OPNEQ || cond->op == OPOUT;
    double best = -INFINITY;
    symbol_t *chosen = nullptr;
    for (int i = 0; i < stats_symbol_count(&L->work); i++) {
        symbol_t *s = stats_symbol(&L->work, i);
        if (uses_symbol(form, s)) {
            if (settings->Trace_level >= 2) std::fprintf(Out, "// stop-listing %s\n", s->name);
            continue;
        }
        double p, n, own_p, own_n;
        symbol_pn(&L->work, s, &own_p, &own_n);
        if (negative)
            symbol_pn_neg(&L->work, s, &p, &n);
        else
            p = own_p;
        if (p > best) {
            best = p;
            chosen = s;
        }
        if (settings->Trace_level >= 3)
            std::fprintf(Out, "// %scvg(%s)=%g (covers  %g/%g)\n", negative ? "n" : "p", s->name, p, own_p,
                         own_n);
    }
    return chosen;
}

// 1 when r has a condition on the attribute and operator of one of form's conditions.
static int repeats_a_test(const vec_t *r, const vec_t *form) {
    for (int i = 0; i < vmax(r); i++) {
        const gsym_t *a = vref(gsym_t, r, i);
        if (a->nonterm != nullptr) continue;
        for (int j = 0; j < vmax(form); j++) {
            const gsym_t *b = vref(gsym_t, form, j);
            if (b->nonterm == nullptr && b->attr == a->attr && b->op == a->op) return 1;
        }
    }
    return 0;
}

// A threshold that excludes nothing the attribute holds: at or below its smallest value for >=,
// at or above its largest for <=.
static int trivial_threshold(const gsym_t *g) {
    const attr_def_t *a = attr_def(g->attr);
    return (g->op == OPGE && g->value.num <= a->min_value) || (g->op == OPLE && g->value.num >= a->max_value);
}

// Adds to form (and derivation) the refinement of cls's start form that keeps every positive of
// rd and leaves the fewest negatives, and narrows rd to what it covers. 0 when rd has no
// negative, no refinement qualifies, or the rule cannot be rebuilt with it (form unchanged).
static int add_one_redundant_condition(learner_t *L, vec_t *form, vec_t *deriv, vec_t *rd, symbol_t *cls) {
    const settings_t *settings = L->settings;
    double P, N;
    count_class_by_mode(&L->work, cls, rd, &P, &N);
    if (!(N > 0)) return 0;
    int total = truncate_count(P + N);
    if (L->start_form == nullptr) L->start_form = new_vec(sizeof(gsym_t), 4);
    vec_t *start = L->start_form;  // the class's start form
    start_form(cls, start);
    int k0 = num_conditions(start);
    double I0 = info(L->settings, P, N);
    refine_form(&L->refiner, start, nullptr, 0);
    double best = -INFINITY;
    int chosen = -1;
    for (int i = 0; i < num_refinements(&L->refiner); i++) {
        vec_t *r = refinement(&L->refiner, i);
        if (repeats_a_test(r, form)) continue;
        int threshold = -1;  // the first wildcard on a continuous attribute
        for (int j = 0; j < vmax(r); j++) {
            gsym_t *g = vref(gsym_t, r, j);
            if (!is_wildcard(g)) continue;
            if (g->op != OPLE && g->op != OPGE)
                g->value.sym = choose_condition_symbol(L, g, cls, rd, r);
            else if (threshold < 0 && attr_is_continuous(g->attr))
                threshold = j;
        }
        // Plain scores: chooses the thresholds.
        refinement_value(&L->work, r, cls, rd, start, score_basis_t{I0, 0}, nullptr, nullptr, 0);
        double p, n;
        count_pn_by_mode(&L->work, r, cls, rd, &p, &n);
        int eligible = num_conditions(r) > k0 && p == P && !has_duplicate_test(r) &&
                       !(threshold >= 0 && trivial_threshold(vref(gsym_t, r, threshold)));
        // total - n is fixed but for n: the fewest negatives left wins, the first of equals.
        if (eligible && total - n > best) {
            best = total - n;
            chosen = i;
        }
    }
    if (chosen < 0) return 0;
    const vec_t *r = refinement(&L->refiner, chosen);
    keep_covered(&L->work, r, rd);
    double p, n;
    count_pn_by_mode(&L->work, r, cls, rd, &p, &n);
    int before = vmax(form);
    for (int j = 0; j < vmax(r); j++)
        if (vref(gsym_t, r, j)->nonterm == nullptr) vpush(form, vref(gsym_t, r, j));
    rule_t rebuilt = {};
    if (!make_clean_rule(&L->refiner, cls, form, &rebuilt)) {
        // A grammar file may fix an order of conditions that this one cannot join.
        vdrop(form, vmax(form) - before);
        return 0;
    }
    vcopy(form, rebuilt.antec);
    vcopy(deriv, rebuilt.deriv);
    free_rule(&rebuilt);
    if (settings->Trace_level >= 2) {
        std::fprintf(Out, "// refined to (%g/%g): ", p, n);
        print_form(form);
        std::fputs("\n", Out);
    }
    return 1;
}

void add_redundant_conditions(learner_t *L, rule_t *rule, vec_t *data) {
    const settings_t *settings = L->settings;
    double p, n;
    count_pn_by_mode(&L->work, rule->antec, rule->cl, data, &p, &n);
    vec_t rd;
    dataset_view(&rd, data);
    if (n > 0) {
        keep_covered(&L->work, rule->antec, &rd);  // instance by instance, bags or not
    } else {
        // The covered positives and every example of the other classes.
        const example_t *e = static_cast<const example_t *>(rd.data);
        for (int i = 0; i < vmax(&rd);) {
            if (e[i].cls.sym == rule->cl && !covers_instance(rule->antec, e[i].inst))
                remove_example(&rd, i);
            else
                i++;
        }
    }
    if (settings->Trace_level >= 2) {
        std::fprintf(Out, "// %d examples covered by rule\n", truncate_count(p));
        std::fprintf(Out, "// adding redundant conditions to (%g/%g):\n// ", p, n);
        print_form(rule->antec);
        std::fputs("\n", Out);
    }
    for (int k = 0; k < settings->Redundant_literals; k++)
        if (!add_one_redundant_condition(L, rule->antec, rule->deriv, &rd, rule->cl)) break;
    count_pn_by_mode(&L->work, rule->antec, rule->cl, data, &rule->p, &rule->n);
}
