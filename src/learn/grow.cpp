// grow.cpp -- growing one rule.
// Every growing step values every refinement of the form on the examples the form covers (a
// view narrowed after each accepted refinement), or on a subsample of them under -M, so a step
// costs the rule's coverage, not the data's size; the chosen refinement is then recounted on
// the whole view so that the stop test rests on exact counts.
#include "learn/grow.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "data/example.h"
#include "rules/grammar.h"
#include "rules/refinement.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/information.h"
#include "stats/refinement_value.h"
#include "stats/sampling.h"
#include "stats/view_statistics.h"

// 1 when data holds an example of cls (in MIP mode: a bag whose first instance is of cls).
static int has_target(learner_t *L, const symbol_t *cls, vec_t *data) {
    const settings_t *settings = L->settings;
    const example_t *e = dataset_examples(data);
    if (!settings->MIP) {
        for (int i = 0; i < vmax(data); i++)
            if (e[i].cls.sym == cls) return 1;
        return 0;
    }
    state_array_t s = ALLOC_STATE_ARRAY(data);
    int found = 0;
    for (int i = 0; i < vmax(data) && !found; i++) {
        unsigned *f = &s.flags[e[i].natex_index];
        if (*f) continue;
        *f = 1;
        found = e[i].cls.sym == cls;
    }
    FREE_STATE_ARRAY(s);
    return found;
}

vec_t *draw_working_sample(learner_t *L, const symbol_t *cls, vec_t *data, vec_t **holder) {
    const settings_t *settings = L->settings;
    if (settings->Max_sample <= 0 || vmax(data) <= settings->Max_sample) return data;
    // Nothing of the class to draw: the subsample would stop the run for want of positives.
    if (!has_target(L, cls, data)) return data;
    if (settings->MIP)
        subsample_MIP(&L->work, cls, settings->Max_sample, data, holder);
    else
        subsample(&L->work, cls, settings->Max_sample, data, holder);
    return *holder;
}

int stop_refining(learner_t *L, int c, int level, int p_old, int n_old, int p_new, int n_new) {
    const settings_t *settings = L->settings;
    (void)p_old;
    if (p_new < settings->Min_coverage) return 1;
    if (level < L->grammar->Max_rule_level) return 0;
    if (n_new == n_old) return c > settings->Force_refinement;
    return 0;
}

// Counters of the caller copied bag by bag, each instance taking its bag's counter of its side.
static void copy_counters(const symbol_t *cls, vec_t *data, const state_array_t *pos_counts,
                          const state_array_t *neg_counts, state_array_t *pos, state_array_t *neg) {
    *pos = ALLOC_STATE_ARRAY(data);
    *neg = ALLOC_STATE_ARRAY(data);
    const example_t *e = dataset_examples(data);
    for (int i = 0; i < vmax(data); i++) {
        int b = e[i].natex_index;
        if (e[i].cls.sym == cls)
            pos->flags[b] = covered_before(pos_counts, neg_counts, b, 1);
        else
            neg->flags[b] = covered_before(pos_counts, neg_counts, b, 0);
    }
}

// 1 when the growing step about to be valued must stop whatever it finds, and valuing it would
// leave no trace: no refinement of form keeps more positives than form does (p_old, counted on
// the same view in the same order, the weights not negative), so a form short of the least
// coverage stops, and when the trace is quiet, the grammar has one level and each refinement's
// valuing only reads the view, skipping it changes nothing but the time. Thousands of classes of
// an example or two each spend most of their learning in such steps otherwise. The refinements
// are made as the step would make them, so that a grammar that ends the run still does.
static int step_must_stop(learner_t *L, vec_t *form, vec_t *deriv, const vec_t *view, double p_old,
                          int counters) {
    const settings_t *settings = L->settings;
    if (settings->MIP || counters || settings->Trace_level >= 2 || L->grammar->Max_rule_level != 0) return 0;
    if (truncate_count(p_old) >= settings->Min_coverage) return 0;
    if (!weights_whole(L, view)) {
        const example_t *e = dataset_examples(view);
        for (int i = 0; i < vmax(view); i++)
            if (!(e[i].weight >= 0)) return 0;
    }
    refine_form(&L->refiner, form, deriv, 0);
    for (int i = 0; i < num_refinements(&L->refiner); i++) {
        const vec_t *r = refinement(&L->refiner, i);
        if (has_duplicate_test(r) && !settings->Attribute_comparison) continue;  // never valued
        if (!refinement_value_only_reads(&L->work, r, form)) return 0;
    }
    return 1;
}

// The best refinement of one category (D: the newest condition tests a discrete attribute).
struct best_t {
    double score;
    int index;
};

// refine_rule, with the count of form on data given in counted (p, n) or, when null, counted here.
static void refine_from(learner_t *L, vec_t *form, vec_t *deriv, const symbol_t *cls, vec_t *data,
                        const state_array_t *pos_counts, const state_array_t *neg_counts, int max_conditions,
                        const double *counted) {
    const settings_t *settings = L->settings;
    assert((pos_counts == nullptr) == (neg_counts == nullptr));
    if (settings->Trace_level >= 2) {
        std::fputs("// refining:  ", Out);
        print_form(form);
        std::fputs("\n", Out);
    }
    state_array_t pos = {}, neg = {};
    int counters = pos_counts != nullptr;
    if (counters) copy_counters(cls, data, pos_counts, neg_counts, &pos, &neg);
    const state_array_t *pos_arg = counters ? &pos : nullptr, *neg_arg = counters ? &neg : nullptr;

    vec_t view;
    dataset_view(&view, data);
    double p_old, n_old;
    if (counted != nullptr) {
        assert(!counters);
        p_old = counted[0];
        n_old = counted[1];
    } else if (settings->MIP && settings->MIP_error > 1e-9 && counters)
        soft_count_MIP(&L->work, nullptr, cls, &view, pos, neg, &p_old, &n_old);
    else
        count_pn_by_mode(&L->work, form, cls, &view, &p_old, &n_old);
    if (settings->Trace_level >= 2) {
        std::fprintf(Out, "refine:: p=%d,n=%d\n", truncate_count(p_old), truncate_count(n_old));
        std::fprintf(Out, "refine::nb natexs = %d\n", count_bags(&view));
    }
    double I = info(L->settings, p_old, n_old);
    // Never reset within the call: a level that scores nothing leaves it as it was.
    double last_improvement = -INFINITY;
    double p_new = 0, n_new = 0;  // of the last refinement counted in this call
    int idle = 0;                 // accepted steps in a row that added nothing and changed nothing
    // Once the view holds only what the form covers, a refinement covers what its new
    // conditions cover there, and they alone need testing.
    int view_covered = num_conditions(form) == 0;
    if (L->step_conditions == nullptr) L->step_conditions = new_vec(sizeof(gsym_t), 4);

    for (;;) {
        if (rule_complete(L->grammar, form, truncate_count(n_old))) break;
        if (max_conditions >= 1 && num_conditions(form) >= max_conditions) break;
        vec_t *sample = draw_working_sample(L, cls, &view, &L->grow_sample);
        if (step_must_stop(L, form, deriv, &view, p_old, counters)) break;
        // A rule that covers no negative any more has nothing to gain: its refinements are
        // worth the positives they keep.
        const score_basis_t basis = {I, n_old > 0};
        best_t best[2];  // [0]: category C, [1]: category D
        int level = 0;
        // Every refinement of the step is valued on the sample: its searches share one walk. Bag
        // searches read no counters unless the counts are soft.
        if (settings->MIP ? !(counters && settings->MIP_error > 1e-9) : !counters)
            hold_view_statistics(&L->work.view, sample, cls);
        do {
            best[0] = best[1] = best_t{-INFINITY, -1};
            refine_form(&L->refiner, form, deriv, level);
            level++;
            presearch_refinements(&L->work, &L->refiner, form, cls, sample, basis);
            for (int i = 0; i < num_refinements(&L->refiner); i++) {
                vec_t *r = refinement(&L->refiner, i);
                int d = has_duplicate_test(r);
                if (d && !settings->Attribute_comparison) continue;
                double v = refinement_value(&L->work, r, cls, sample, form, basis, pos_arg, neg_arg, d);
                if (v > -INFINITY) v += gain(L->settings, I, p_old, 0);
                best_t *category = &best[last_condition_discrete(r)];
                if (v > category->score) {
                    *category = best_t{v, i};
                    last_improvement = v;
                }
            }
        } while (!(last_improvement > 0) && level <= L->grammar->Max_rule_level);
        release_view_statistics(&L->work.view);

        // The hazard (-H) discounts the non-discrete category by H per mille; a tie goes to D.
        const best_t *chosen = &best[1];
        if (best[0].score > -INFINITY && (100 - 0.1 * settings->Hazard) / 100 * best[0].score > best[1].score)
            chosen = &best[0];
        last_improvement = chosen->score;
        int c = 0, stop = chosen->index < 0;
        const vec_t *tested = nullptr;           // what the chosen refinement is counted with
        unsigned char *covered_notes = nullptr;  // what it covers, single instances
        if (!stop) {
            tested = refinement(&L->refiner, chosen->index);
            if (view_covered) {
                added_conditions(tested, form, L->step_conditions);
                tested = L->step_conditions;
            }
            // Single instances: the count notes what it covers, for the narrowing to keep.
            if (settings->MIP) {
                count_pn_by_mode(&L->work, tested, cls, &view, &p_new, &n_new);
            } else {
                covered_notes = count_pn_noting(&L->work, tested, cls, &view, &p_new, &n_new);
            }
            c = num_conditions(refinement(&L->refiner, chosen->index));
            stop = stop_refining(L, c, level - 1, truncate_count(p_old), truncate_count(n_old),
                                 truncate_count(p_new), truncate_count(n_new));
            // A step that only unfolds nonterminals makes no progress; a recursive nonterminal
            // would let such steps go on for ever once no condition helps any more.
            int progress = c != num_conditions(form) || p_new != p_old || n_new != n_old;
            if (!stop && !progress && idle >= L->grammar->Num_nonterminals) stop = 1;
            idle = progress ? 0 : idle + 1;
        }
        if (stop) {
            if (settings->Trace_level >= 2) {
                std::fprintf(Out, "// stopped refining (%g/%g) ", p_new, n_new);
                if (chosen->index >= 0) print_form(refinement(&L->refiner, chosen->index));
                std::fputs("\n", Out);
            }
            break;
        }
        vcopy(form, refinement(&L->refiner, chosen->index));
        vcopy(deriv, derivation(&L->refiner, chosen->index));
        p_old = p_new;
        n_old = n_new;
        I = info(L->settings, p_old, n_old);
        if (settings->MIP)
            keep_covered(&L->work, view_covered ? tested : form, &view);
        else
            keep_noted(&view, covered_notes);
        view_covered = 1;
        if (settings->Trace_level >= 2) {
            std::fprintf(Out, "// refined to (%g/%g): ", p_old, n_old);
            print_form(form);
            std::fputs("\n", Out);
        }
    }
    if (counters) {
        FREE_STATE_ARRAY(pos);
        FREE_STATE_ARRAY(neg);
    }
}

void refine_rule(learner_t *L, vec_t *form, vec_t *deriv, const symbol_t *cls, vec_t *data,
                 const state_array_t *pos_counts, const state_array_t *neg_counts, int max_conditions) {
    refine_from(L, form, deriv, cls, data, pos_counts, neg_counts, max_conditions, nullptr);
}

void refine_rule_counted(learner_t *L, vec_t *form, vec_t *deriv, const symbol_t *cls, vec_t *data,
                         int max_conditions, double p, double n) {
    const double counted[2] = {p, n};
    refine_from(L, form, deriv, cls, data, nullptr, nullptr, max_conditions, counted);
}
