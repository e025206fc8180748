// fit.cpp -- covering passes over one class's rule list.
// The views of a pass (W: what the rules placed so far leave; V: W without the class's examples
// that later rules cover; G and Pr: V split for growing and pruning) share the storage of the
// caller's dataset, so narrowing one permutes what the others see and nothing is copied.
#include "learn/fit.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/progress.h"
#include "core/settings.h"
#include "data/bags.h"
#include "data/names.h"
#include "learn/grow.h"
#include "learn/improve.h"
#include "learn/redundant.h"
#include "learn/simplify.h"
#include "rules/grammar.h"
#include "rules/refinement.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/description_length.h"
#include "stats/information.h"
#include "stats/later_cover.h"
#include "stats/sampling.h"

// A candidate rule under construction: its form and derivation.
struct candidate_t {
    // A candidate normally owns both vectors until it is freed or they are handed to a rule; in
    // fit_pass, "old" only borrows those of the rule under revision.
    vec_t *form;
    vec_t *deriv;
};

static candidate_t new_candidate() {
    return candidate_t{new_vec(sizeof(gsym_t), 8), new_vec(sizeof(deriv_step_t), 8)};
}

// The copy lets the revision be changed while the rule keeps its own form and derivation for the
// comparison in choose_revision.
static candidate_t copy_candidate(const rule_t *r) {
    candidate_t c = new_candidate();
    vcopy(c.form, r->antec);
    vcopy(c.deriv, r->deriv);
    return c;
}

static void free_candidate(candidate_t *c) {
    free_vec(c->form);
    free_vec(c->deriv);
    c->form = c->deriv = nullptr;
}

// count_class_by_mode. With whole weights (single instances) the sums are the same in any
// order, so four of each run side by side and no add waits for the one before; other weights
// are summed in dataset order as the count does.
static void class_totals(learner_t *L, const symbol_t *cls, const vec_t *data, double *pos, double *neg) {
    if (L->settings->MIP || !weights_whole(L, data)) {
        count_class_by_mode(&L->work, cls, data, pos, neg);
        return;
    }
    *pos = 0;
    *neg = 0;
    const example_t *e = dataset_examples(data);
    int n = vmax(data), i = 0;
    double all[4] = {0, 0, 0, 0}, of[4] = {0, 0, 0, 0};
    for (; i + 4 <= n; i += 4) {
        for (int u = 0; u < 4; u++) {
            double w = e[i + u].weight;
            all[u] += w;
            of[u] += cls != nullptr && e[i + u].cls.sym == cls ? w : 0.0;
        }
    }
    for (; i < n; i++) {
        all[0] += e[i].weight;
        of[0] += cls != nullptr && e[i].cls.sym == cls ? e[i].weight : 0.0;
    }
    *pos = (of[0] + of[1]) + (of[2] + of[3]);
    *neg = (all[0] + all[1]) + (all[2] + all[3]) - *pos;
}

// Redundant conditions for candidate x, run on a rule record of class cls that holds x.
static void add_redundant(learner_t *L, candidate_t *x, symbol_t *cls, vec_t *data) {
    rule_t current = {};
    current.cl = cls;
    current.antec = x->form;
    current.deriv = x->deriv;
    add_redundant_conditions(L, &current, data);
}

// Removes from w what rule r covers: only its examples of its class under -r, where negatives
// stay to be covered again by later rules.
static void remove_covered_by(learner_t *L, const rule_t *r, vec_t *w) {
    const settings_t *settings = L->settings;
    if (settings->Reorder_rules)
        remove_covered_class(&L->work, r->cl, r->antec, w);
    else
        remove_covered(&L->work, r->antec, w);
}

// The count of form on w, single instances noting what it covers for the removal that follows.
static void count_noting(learner_t *L, const vec_t *form, const symbol_t *cls, vec_t *w, double *p,
                         double *n) {
    const settings_t *settings = L->settings;
    if (settings->MIP) {
        // The removal of a class's bags (-r) looks only at the class's instances: no note serves it.
        if (settings->Reorder_rules)
            count_pn_by_mode(&L->work, form, cls, w, p, n);
        else
            L->cover_bag_notes = count_pn_noting_MIP(&L->work, form, cls, w, p, n);
        return;
    }
    L->cover_notes = count_pn_noting(&L->work, form, cls, w, p, n);
}

// remove_covered_by after count_noting of r's form on w, with w unchanged since.
static void remove_counted(learner_t *L, const rule_t *r, vec_t *w) {
    const settings_t *settings = L->settings;
    if (settings->MIP && settings->Reorder_rules)
        remove_covered_by(L, r, w);
    else if (settings->MIP)
        remove_noted_bags(w, L->cover_bag_notes);
    else
        remove_noted(&L->work, settings->Reorder_rules ? r->cl : nullptr, w, L->cover_notes);
}

static rule_t *rule_at(vec_t *rules, int i) { return vref(rule_t, rules, i); }

static void print_ruleset(learner_t *L, const symbol_t *cls, const vec_t *rules, int with_forms) {
    const settings_t *settings = L->settings;
    if (settings->Trace_level >= 1) {
        if (cls != nullptr)
            std::fprintf(Out, "// current ruleset for %s\n", cls->name);
        else
            std::fputs("// current ruleset \n", Out);
        for (int i = 0; i < vmax(rules); i++) {
            const rule_t *r = vref(rule_t, rules, i);
            std::fputs("//    ", Out);
            print_rule(Out, r);
            std::fputs("\n", Out);
            if (!with_forms) continue;
            print_form(r->antec);
            std::fputs("\n", Out);
            print_deriv(r->deriv);
            std::fputs("\n", Out);
        }
    }
    std::fflush(Out);
}

static void fit_pass_with(learner_t *L, vec_t *d, symbol_t *c, vec_t *rules, const double *known);

vec_t *fit_rules(learner_t *L, vec_t *d, symbol_t *cls, int passes) {
    const settings_t *settings = L->settings;
    vec_t *rules = new_vec(sizeof(rule_t), 4);
    progress_pass(0, passes);
    // With whole weights the class totals of d, the same in every pass, are counted once.
    double known[2];
    const double *totals = nullptr;
    if (cls != nullptr && settings->Class_order != ORDER_ENTROPY && !settings->MIP && weights_whole(L, d)) {
        class_totals(L, cls, d, &known[0], &known[1]);
        totals = known;
    }
    fit_pass_with(L, d, cls, rules, totals);
    print_ruleset(L, cls, rules, 0);
    for (int pass = 1; pass <= passes; pass++) {
        if (settings->Trace_level >= 1)
            std::fprintf(Out, "// optimizing rules ---pass %d of %d\n", pass, passes);
        std::fflush(Out);
        progress_pass(pass, passes);
        fit_pass_with(L, d, cls, rules, totals);
        print_ruleset(L, cls, rules, 1);
    }
    return rules;
}

int reject_rule(learner_t *L, const vec_t *form, symbol_t *cls, int p, int n, vec_t *rules, vec_t *data,
                double *accum, double *best) {
    const settings_t *settings = L->settings;
    if (p < settings->Min_coverage) return 1;
    if (num_conditions(form) == 0) return 1;
    *accum += compression_gain(&L->work, form, cls, rules, vmax(rules), data);
    if (*accum > *best) *best = *accum;
    const char *reason = nullptr;
    if (*best - settings->Max_decompression > *accum)
        reason = "description length too large";
    else if (n * settings->FP_cost / (p * settings->FN_cost + n * settings->FP_cost) >= 0.5)
        reason = "error rate too large";
    if (settings->Trace_level >= 2)
        std::fprintf(Out, "// final rule compression is %g (best %g)\n", *accum, *best);
    if (settings->Trace_level >= 1 && reason != nullptr) {
        std::fprintf(Out, "// rejected [%s]", reason);
        print_form(form);
        std::fputs("\n", Out);
    }
    std::fflush(Out);
    return reason != nullptr;
}

symbol_t *choose_best_class(learner_t *L, vec_t *data, int max_conditions) {
    const settings_t *settings = L->settings;
    if (settings->Trace_level >= 2) std::fputs("// choosing best class:  \n", Out);
    double best_gain = -INFINITY;
    take_classes(&L->work);
    int classes = class_count(&L->work);
    symbol_t *choice = classes > 0 ? class_at(&L->work, 0) : nullptr;
    vec_t *form = new_vec(sizeof(gsym_t), 8), *deriv = new_vec(sizeof(deriv_step_t), 8);
    vec_t *kept = new_vec(sizeof(gsym_t), 8);
    for (int k = 0; k < classes; k++) {
        symbol_t *c = class_at(&L->work, k);
        double P, N;
        class_totals(L, c, data, &P, &N);
        double I = info(L->settings, P, N);
        // The trial starts from "body" whatever the class, derived by one step of rule 0.
        form->max = deriv->max = 0;
        gsym_t body = gsym_nonterm(grammar_symbols().body);
        vpush(form, &body);
        deriv_step_t step = {.pos = 0, .rule = 0};
        vpush(deriv, &step);
        refine_rule(L, form, deriv, c, data, nullptr, nullptr, max_conditions);
        double p, n;
        count_pn_by_mode(&L->work, form, c, data, &p, &n);
        double g = gain(L->settings, I, p, n);
        if (settings->Trace_level >= 1) {
            if (g > -INFINITY) {
                std::fprintf(Out, "---choose class %s ?  gain %g (%d/%d), ref=", c->name, g,
                             truncate_count(p), truncate_count(n));
                print_form(form);
                std::fputs("\n", Out);
            } else {
                std::fprintf(Out, "---choose class %s : no best ref\n", c->name);
            }
        }
        if (g > best_gain) {
            best_gain = g;
            choice = c;
            vcopy(kept, form);
        }
    }
    if (settings->Trace_level >= 1) {
        if (best_gain > -INFINITY) {
            std::fprintf(Out, "---choose best class : %s ,with gain %g, with ref=", choice->name, best_gain);
            print_form(kept);
            std::fputs("\n", Out);
        } else {
            std::fputs("---choose best class: no best class\n", Out);
        }
    }
    free_vec(form);
    free_vec(deriv);
    free_vec(kept);
    return choice;
}

// The winner of a revision at position i: 0 the old rule, 1 the revision, 2 the new candidate,
// with its compression gain in *winner_gain.
static int choose_revision(learner_t *L, symbol_t *c, vec_t *rules, int i, const candidate_t *old,
                           const candidate_t *rev, const candidate_t *fresh, vec_t *v, int cached,
                           double *winner_gain) {
    const settings_t *settings = L->settings;
    symbol_t *own = rule_at(rules, i)->cl;
    vec_t *sample = draw_working_sample(L, c, v, &L->revision_sample);
    const vec_t *forms[] = {fresh->form, rev->form, old->form};
    const symbol_t *classes[] = {c, own, own};
    // When the later rules of the class take all of W (whole bags), nothing is left to judge on:
    // the gains have no value then, and count as equal, so that the positives decide.
    double gains[3] = {0, 0, 0}, P = 0, N = 0;
    if (settings->MIP)
        count_class_MIP(own, sample, &P, &N);
    else
        count_class(own, sample, &P, &N);
    // From the cache: the later rules' share, and what the old rule covers.
    const int *first_later = cached ? later_cover_firsts(&L->work.later_cover) : nullptr;
    const unsigned char *noted[] = {nullptr, nullptr,
                                    cached ? later_cover_noted(&L->work.later_cover) : nullptr};
    if (P + N > 0)
        compression_gains(&L->work, 3, forms, classes, rules, i, sample, first_later, noted, gains);
    // A candidate without conditions would cover everything left, so that the later rules and
    // the default decided nothing: as an addition refuses such a form, so does a revision step.
    // The old rule had conditions when it was placed, so it stays when neither candidate has any.
    for (int k = 0; k < 2; k++)
        if (num_conditions(forms[k]) == 0) gains[k] = -INFINITY;
    double g_new = gains[0], g_rev = gains[1], g_old = gains[2];
    int winner;
    if (g_new == g_rev && g_rev == g_old) {
        // Gains tied: the one that keeps the most positives, old first, then the revision.
        double p_old, n_old, p_rev, n_rev, p_new, n_new;
        count_pn_by_mode(&L->work, old->form, own, v, &p_old, &n_old);
        count_pn_by_mode(&L->work, rev->form, own, v, &p_rev, &n_rev);
        count_pn_by_mode(&L->work, fresh->form, c, v, &p_new, &n_new);
        if (p_old >= p_rev && p_old >= p_new)
            winner = 0;
        else if (p_rev >= p_new)
            winner = 1;
        else
            winner = 2;
        if (settings->Trace_level >= 2)
            std::fprintf(Out, "// value: old(%g/%g)=%.3f rev(%g/%g)=%.3f new(%g/%g)=%.3f\n", p_old, n_old,
                         g_old, p_rev, n_rev, g_rev, p_new, n_new, g_new);
    } else {
        if (g_old >= g_new && g_old >= g_rev)
            winner = 0;
        else if (g_rev >= g_new)
            winner = 1;
        else
            winner = 2;
        if (settings->Trace_level >= 2)
            std::fprintf(Out, "// value: old=%.3f rev=%.3f new=%.3f\n", g_old, g_rev, g_new);
    }
    *winner_gain = winner == 0 ? g_old : winner == 1 ? g_rev : g_new;
    return winner;
}

// What one covering pass over a class's rule list works with. The views share d's storage:
// W is what the rules placed so far leave, V is W less the class's examples that later rules
// cover (the data a candidate for the current position is grown and judged on).
struct pass_t {
    learner_t *L;
    vec_t *d;      // the class's data
    vec_t *rules;  // the list the pass builds or revises
    vec_t w, v;
    int soft;  // soft bag counts (-m with -E): counters per bag of the instances covered
    // 1 when L->work.later_cover holds the first covering rule of every example of W (revising
    // single instances): advanced past i before the rule at i is recounted, past i + 1 after.
    int cached;
    state_array_t pos_counts, neg_counts;
    double accum, best;  // the compression the added rules have earned, and its best
};

// The old rule at position i, recounted on W; 1 when it covers nothing there, and is then
// passed over as it stands.
static int covers_nothing(pass_t *pass, int i) {
    const settings_t *settings = pass->L->settings;
    rule_t *r = rule_at(pass->rules, i);
    if (pass->cached)
        count_pn_cached(&pass->L->work.later_cover, i, r->cl, &pass->w, &r->p, &r->n);
    else
        count_pn_by_mode(&pass->L->work, r->antec, r->cl, &pass->w, &r->p, &r->n);
    if (settings->Trace_level >= 2) {
        std::fprintf(Out, "// old rule %d: ", i + 1);
        print_rule(Out, r);
        std::fputs("\n", Out);
    }
    if (r->p != 0 || r->n != 0) return 0;
    if (settings->Trace_level >= 1) {
        std::fprintf(Out, "// r%d skipped [null coverage] ", i + 1);
        print_rule(Out, r);
        std::fputs("\n", Out);
    }
    std::fflush(Out);
    return 1;
}

// Soft counts: W made again from d without the instances the earlier rules of class c cover,
// those instances counted per bag.
static void soft_earlier_rules(pass_t *pass, int i, symbol_t *c) {
    dataset_view(&pass->w, pass->d);
    FILL_STATE_ARRAY(pass->pos_counts, 0);
    FILL_STATE_ARRAY(pass->neg_counts, 0);
    for (int j = 0; j < i; j++)
        if (rule_at(pass->rules, j)->cl == c)
            count_natex_instances(rule_at(pass->rules, j)->antec, c, pass->d, pass->pos_counts,
                                  pass->neg_counts);
    for (int j = 0; j < i; j++)
        if (rule_at(pass->rules, j)->cl == c)
            remove_covered_instances(&pass->L->work, nullptr, rule_at(pass->rules, j)->antec, &pass->w);
}

// Whether every rule after position i is of class c.
static int later_rules_of(const vec_t *rules, int i, const symbol_t *c) {
    for (int j = i + 1; j < vmax(rules); j++)
        if (vref(rule_t, rules, j)->cl != c) return 0;
    return 1;
}

// V: W less the examples of class c that the rules after position i cover.
static void narrow_to_later_rules(pass_t *pass, int i, symbol_t *c) {
    dataset_view(&pass->v, &pass->w);
    if (pass->cached && later_rules_of(pass->rules, i, c)) {
        narrow_by_later_cover(&pass->L->work.later_cover, pass->rules, i, c, &pass->v);
        return;
    }
    for (int j = i + 1; j < vmax(pass->rules); j++) {
        const rule_t *later = rule_at(pass->rules, j);
        if (later->cl != c) continue;
        if (pass->soft) {
            // Soft counts take out the instances later rules cover, each bag keeping the rest.
            count_natex_instances(later->antec, c, pass->d, pass->pos_counts, pass->neg_counts);
            remove_covered_instances(&pass->L->work, c, later->antec, &pass->v);
        } else {
            remove_covered_class(&pass->L->work, c, later->antec, &pass->v);
        }
    }
}

// The candidates for position i on V: a fresh rule of class c and, when revising, the old rule
// (of class own) grown further. Clean data grow on all of V; noisy data grow on two thirds of
// it and are simplified on the rest.
static void grow_candidates(pass_t *pass, int i, symbol_t *c, symbol_t *own, candidate_t *fresh,
                            candidate_t *rev, int revising) {
    learner_t *L = pass->L;
    const settings_t *settings = L->settings;
    const state_array_t *pos_arg = pass->soft ? &pass->pos_counts : nullptr;
    const state_array_t *neg_arg = pass->soft ? &pass->neg_counts : nullptr;
    vec_t *v = &pass->v;
    if (!settings->Noisy) {
        refine_rule(L, fresh->form, fresh->deriv, c, v, pos_arg, neg_arg, -1);
        if (revising) {
            if (settings->Trace_level >= 2) std::fprintf(Out, "// revising rule %d\n", i + 1);
            refine_rule(L, rev->form, rev->deriv, c, v, pos_arg, neg_arg, -1);
            if (settings->Redundant_literals != 0) add_redundant(L, rev, own, v);
            improve_antecedents(L, rev->form, own, v);
        }
        if (settings->Redundant_literals != 0) add_redundant(L, fresh, own, v);
        return;
    }
    vec_t g, pr;
    // With whole weights the split also counts the start form on the growing part.
    double p_start = 0, n_start = 0;
    int start_counted = 0;
    if (!pass->soft && weights_whole(L, v) && num_conditions(fresh->form) == 0)
        start_counted = split_grow_prune_counting(&L->work, v, 3, c, &g, &pr, &p_start, &n_start);
    else
        split_grow_prune(&L->work, v, 3, &g, &pr);
    if (pass->soft)
        for (int j = 0; j < vmax(pass->rules); j++)
            if (j != i && rule_at(pass->rules, j)->cl == c)
                remove_covered(&L->work, rule_at(pass->rules, j)->antec, &pr);
    if (settings->Trace_level >= 2) std::fprintf(Out, "// finding new rule %d\n", i + 1);
    if (start_counted)
        refine_rule_counted(L, fresh->form, fresh->deriv, c, &g, -1, p_start, n_start);
    else
        refine_rule(L, fresh->form, fresh->deriv, c, &g, pos_arg, neg_arg, -1);
    if (settings->Redundant_literals != 0) add_redundant(L, fresh, own, &g);
    simplify_rule(L, fresh->form, fresh->deriv, c, pass->rules, i, &pr);
    improve_antecedents(L, fresh->form, own, v);
    if (revising) {
        if (settings->Trace_level >= 2) std::fprintf(Out, "// revising rule %d\n", i + 1);
        improve_antecedents(L, rev->form, own, v);
        refine_rule(L, rev->form, rev->deriv, own, &g, pos_arg, neg_arg, -1);
        simplify_rule(L, rev->form, rev->deriv, own, pass->rules, i, &pr);
    }
}

// Soft counts, after growing: W again without the bags the earlier rules of class c cover, and
// V from it. The V grown on, built instance by instance, counts again as new positives the bags
// that earlier rules explain, and rebuilding W has since permuted its storage: the choice and
// the trace judge the candidates on W less the bags of the class that later rules cover, as
// outside soft counts.
static void soft_judging_views(pass_t *pass, int i, symbol_t *c) {
    work_t *W = &pass->L->work;
    dataset_view(&pass->w, pass->d);
    for (int j = 0; j < i; j++)
        if (rule_at(pass->rules, j)->cl == c) remove_covered(W, rule_at(pass->rules, j)->antec, &pass->w);
    dataset_view(&pass->v, &pass->w);
    for (int j = i + 1; j < vmax(pass->rules); j++)
        if (rule_at(pass->rules, j)->cl == c)
            remove_covered_class(W, c, rule_at(pass->rules, j)->antec, &pass->v);
}

// Covering: the fresh candidate becomes rule i, and what it covers leaves W; 0 when the stop
// test rejects it (the candidate is freed and the pass ends).
static int add_rule(pass_t *pass, int i, symbol_t *c, candidate_t *fresh) {
    learner_t *L = pass->L;
    const settings_t *settings = L->settings;
    // reject_rule refuses a form without conditions before it traces anything: no count needed.
    if (num_conditions(fresh->form) == 0) {
        free_candidate(fresh);
        return 0;
    }
    double p, n;
    count_noting(L, fresh->form, c, &pass->w, &p, &n);
    if (reject_rule(L, fresh->form, c, truncate_count(p), truncate_count(n), pass->rules, &pass->w,
                    &pass->accum, &pass->best)) {
        free_candidate(fresh);
        return 0;
    }
    rule_t r = {};
    r.cl = c;
    r.antec = fresh->form;
    r.deriv = fresh->deriv;
    r.p = p;
    r.n = n;
    vpush(pass->rules, &r);
    remove_counted(L, &r, &pass->w);  // reject_rule only read w
    if (settings->Trace_level >= 1) {
        double value = rule_value(L, r.antec, c, pass->rules, i, settings->Noisy ? &pass->v : &pass->w);
        std::fprintf(Out, "// r%d added [m=%d,v=%.3f] ", i + 1, vmax(&pass->w), value);
        print_rule(Out, &r);
        std::fputs("\n", Out);
    }
    std::fflush(Out);
    progress_update(c->name, i + 1, vmax(pass->rules), vmax(pass->d) - vmax(&pass->w));
    return 1;
}

// Revising: rule i becomes the winner of the old rule, its revision and the fresh candidate,
// what it covers leaves W, and (*P, *N) are the class totals of the winner's class left in W.
static void settle_revision(pass_t *pass, int i, symbol_t *c, candidate_t *old, candidate_t *rev,
                            candidate_t *fresh, double *P, double *N) {
    learner_t *L = pass->L;
    double gain_of_winner;
    int winner =
        choose_revision(L, c, pass->rules, i, old, rev, fresh, &pass->v, pass->cached, &gain_of_winner);
    rule_t *r = rule_at(pass->rules, i);
    static const char *const Labels[] = {"retained", "revised", "replaced"};
    if (winner == 0) {
        // The cache noted what the old rule covers of W when it was advanced past it.
        if (pass->cached)
            count_pn_noted(&L->work.later_cover, r->cl, &pass->v, &r->p, &r->n);
        else
            count_pn_by_mode(&L->work, r->antec, r->cl, &pass->v, &r->p, &r->n);
        free_candidate(rev);
        free_candidate(fresh);
        if (pass->cached)
            remove_noted_examples(&L->work.later_cover, L->settings->Reorder_rules ? r->cl : nullptr,
                                  &pass->w);
        else
            remove_covered_by(L, r, &pass->w);
    } else {
        candidate_t *won = winner == 1 ? rev : fresh;
        if (winner == 2) r->cl = c;
        count_noting(L, won->form, r->cl, &pass->w, &r->p, &r->n);
        free_candidate(old);
        r->antec = won->form;
        r->deriv = won->deriv;
        free_candidate(winner == 1 ? fresh : rev);
        remove_counted(L, r, &pass->w);
    }
    class_totals(L, r->cl, &pass->w, P, N);
    if (L->settings->Trace_level >= 1) {
        std::fprintf(Out, "// r%d %s [m=%d,c=%.3f] ", i + 1, Labels[winner], vmax(&pass->w), gain_of_winner);
        print_rule(Out, r);
        std::fputs("\n", Out);
    }
    std::fflush(Out);
    progress_update(r->cl->name, i + 1, vmax(pass->rules), vmax(pass->d) - vmax(&pass->w));
}

// fit_pass, given the class totals of c in d when known (every pass of one class counts the
// same examples of d, whatever order the passes before left them in).
static void fit_pass_with(learner_t *L, vec_t *d, symbol_t *c, vec_t *rules, const double *known) {
    const settings_t *settings = L->settings;
    pass_t pass = {};
    pass.L = L;
    pass.d = d;
    pass.rules = rules;
    dataset_view(&pass.w, d);
    pass.pos_counts = ALLOC_STATE_ARRAY(d);
    pass.neg_counts = ALLOC_STATE_ARRAY(d);
    pass.soft = settings->MIP && settings->MIP_error > 1e-9;
    // Entropy ordering handles no class first: each new rule is for the class that pays best
    // now, and a revision keeps the class of the rule it revises.
    const int entropy = settings->Class_order == ORDER_ENTROPY;
    if (entropy) c = choose_best_class(L, &pass.w, 5);
    double P = 0, N = 0;
    if (c != nullptr && known != nullptr) {
        P = known[0];
        N = known[1];
    } else if (c != nullptr) {
        class_totals(L, c, &pass.w, &P, &N);
    }
    int added = 0;  // rules added in this pass
    // Revising single instances: each example's first covering rule is kept from here on.
    pass.cached = !settings->MIP && vmax(rules) > 0 && P > 0 && N > 0 &&
                  start_later_cover(&L->work.later_cover, rules, &pass.w, &L->work);
    // Position i revises the rule there while the list has one, and adds rules after its end
    // until the stop test rejects one or nothing of the class (or nothing else) is left.
    for (int i = 0, go = 1; P > 0 && N > 0 && go;) {
        int revising = i < vmax(rules);
        if (entropy) {
            if (revising)
                c = rule_at(rules, i)->cl;
            else if (added > 0)
                c = choose_best_class(L, &pass.w, 5);
        }
        candidate_t fresh = new_candidate(), rev = {}, old = {};
        start_form(c, fresh.form);
        if (revising) {
            rule_t *r = rule_at(rules, i);
            rev = copy_candidate(r);
            old = candidate_t{r->antec, r->deriv};
            if (pass.cached) advance_later_cover(&L->work.later_cover, rules, i, &pass.w, &L->work);
            if (covers_nothing(&pass, i)) {
                free_candidate(&fresh);
                free_candidate(&rev);
                i++;
                continue;
            }
            if (pass.cached) advance_later_cover(&L->work.later_cover, rules, i + 1, &pass.w, &L->work);
        }
        if (pass.soft) soft_earlier_rules(&pass, i, c);
        narrow_to_later_rules(&pass, i, c);
        symbol_t *own = revising ? rule_at(rules, i)->cl : c;
        grow_candidates(&pass, i, c, own, &fresh, &rev, revising);
        if (pass.soft) soft_judging_views(&pass, i, c);
        if (!revising) {
            go = add_rule(&pass, i, c, &fresh);
            if (go) {
                added++;
                i++;
            }
            continue;
        }
        settle_revision(&pass, i, c, &old, &rev, &fresh, &P, &N);
        i++;
    }
    FREE_STATE_ARRAY(pass.pos_counts);
    FREE_STATE_ARRAY(pass.neg_counts);
}

void fit_pass(learner_t *L, vec_t *d, symbol_t *c, vec_t *rules) { fit_pass_with(L, d, c, rules, nullptr); }
