// improve.cpp -- improving the constants of a grown rule's conditions one at a time.
#include "learn/improve.h"

#include <cstdio>

#include "core/diagnostics.h"
#include "core/random.h"
#include "core/settings.h"
#include "data/bags.h"
#include "learn/grow.h"
#include "rules/grammar.h"
#include "rules/refinement.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/information.h"
#include "stats/refinement_value.h"
#include "stats/sampling.h"
#include "stats/symbol_search.h"

constexpr int MAX_IMPROVED_FORM = 1000;  // gsyms; a longer form ends the run

static int enabled(learner_t *L, const gsym_t *g) {
    const settings_t *settings = L->settings;
    if (g->nonterm != nullptr) return 0;
    return g->op == OPLE || g->op == OPGE ? settings->Improve_numerical : settings->Improve_symbolic;
}

// "<text>" with the form and its truncated counts.
static void trace_counts(const char *text, const vec_t *form, double p, double n) {
    std::fputs(text, Out);
    print_form(form);
    std::fprintf(Out, " (%d/%d)\n", truncate_count(p), truncate_count(n));
}

void improve_antecedents(learner_t *L, vec_t *form, const symbol_t *cls, vec_t *data) {
    const settings_t *settings = L->settings;
    int m = vmax(form);
    // Matched as it stands by scripts and the tests.
    if (m >= MAX_IMPROVED_FORM) fatal_error("wakile !!!!\n");
    int order[MAX_IMPROVED_FORM];
    for (int k = 0; k < m; k++) order[k] = k;
    for (int k = 0; k < m; k++) {
        int j = k + next_random(&L->work.random) % (m - k);
        int t = order[k];
        order[k] = order[j];
        order[j] = t;
    }
    for (int k = 0; k < m; k++) {
        gsym_t *g = vref(gsym_t, form, order[k]);
        if (!enabled(L, g)) continue;
        vec_t sample;
        dataset_view(&sample, data);
        double p_rule, n_rule;
        count_pn_by_mode(&L->work, form, cls, &sample, &p_rule, &n_rule);
        if (settings->Trace_level >= 2) {
            std::fputs("// improving antecedents on :  ", Out);
            print_gsym(Out, g);
            std::fputs(" from rule ", Out);
            trace_counts("", form, p_rule, n_rule);
        }
        // The condition's own set, if any, still restricts the coverage test while it is open.
        gsym_t kept = *g;
        g->value.sym = grammar_symbols().wildcard;
        keep_covered(&L->work, form, &sample);
        double P, N;
        count_class_by_mode(&L->work, cls, &sample, &P, &N);
        if (settings->Trace_level >= 2) trace_counts("// generic rule :  ", form, P, N);

        // Gain is meaningless against a generic rule that already covers no negative.
        const int by_gain = N > 0;
        double p_imp, n_imp;
        if (g->op == OPLE || g->op == OPGE)
            set_wildcards(&L->work, form, cls, &sample, score_basis_t{info(L->settings, P, N), by_gain},
                          nullptr, nullptr, 0, &p_imp, &n_imp);
        else
            g->symbol_set = best_symbol_set(&L->work, g, cls, &sample, by_gain, &p_imp, &n_imp);
        double score =
            by_gain ? gain(L->settings, info(L->settings, p_rule, n_rule), p_imp, n_imp) : p_imp / m;
        if (stop_refining(L, num_conditions(form), 0, truncate_count(P), truncate_count(N),
                          truncate_count(p_imp), truncate_count(n_imp)) ||
            score < 0) {
            if (settings->Trace_level >= 2) {
                std::fprintf(Out, "// reject improvement (%g/%g) ", p_imp, n_imp);
                print_form(form);
                std::fprintf(Out, "   (val=%g)\n", score);
            }
            if (g->symbol_set != kept.symbol_set) free_vec(g->symbol_set);
            *g = kept;
            continue;
        }
        // The accepted set lives as long as the rules of this learning run.
        if (g->symbol_set != kept.symbol_set && g->symbol_set != nullptr)
            collect_symbol_set(&L->symbol_sets, g->symbol_set);
        if (settings->Trace_level >= 2) {
            std::fprintf(Out, "// improved to (%g/%g): ", p_imp, n_imp);
            print_form(form);
            std::fprintf(Out, " (gain = %g)\n", score);
        }
    }
}
