// simplify.cpp -- generalising a rule on pruning data.
#include "learn/simplify.h"

#include <cstdio>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "data/bags.h"
#include "learn/grow.h"
#include "rules/refinement.h"
#include "stats/coverage.h"

static vec_t *Simplify_holder = nullptr;  // the simplifier's working sample, kept for the run

double rule_value(const vec_t *form, const symbol_t *cls, const vec_t *rules, int position,
                  const vec_t *sample) {
    if (position >= vmax(rules)) {
        double p, n;
        count_pn_by_mode(form, cls, sample, &p, &n);
        return ((p + 1) * FN_cost - (n + 1) * FP_cost) / (p * FN_cost + (n + 1) * FP_cost + 1);
    }
    int N = MIP ? count_bags(sample) : vmax(sample);
    if (N == 0) return 0;
    double covered, uncovered, wrong, uncovered_target;
    if (MIP)
        count_coverage_MIP(form, cls, sample, &covered, &uncovered, &wrong, &uncovered_target);
    else
        count_coverage(form, cls, sample, &covered, &uncovered, &wrong, &uncovered_target);
    return 1 - (wrong * FP_cost + uncovered_target * FN_cost) / N;
}

// "<text>[p/n val=v]: " and the form, with the form's counts on sample.
static void trace_form(const char *text, const vec_t *form, const symbol_t *cls, const vec_t *sample,
                       double value) {
    double p, n;
    count_pn_by_mode(form, cls, sample, &p, &n);
    std::fprintf(Out, "%s[%g/%g val=%.3f]", text, p, n, value);
}

void simplify_rule(vec_t *form, vec_t *deriv, const symbol_t *cls, const vec_t *rules, int position,
                   vec_t *prune) {
    vec_t *sample = draw_working_sample(cls, prune, &Simplify_holder);
    double best = rule_value(form, cls, rules, position, sample);
    if (Trace_level >= 2) {
        int examples = vmax(sample);
        if (MIP) {
            vec_t *bags = nullptr;
            examples = list_bags(sample, nullptr, &bags);
            std::fputs("// working sample is : (", Out);
            for (int i = 0; i < vmax(bags); i++)
                std::fprintf(Out, i == 0 ? "%d" : ",%d", *vref(int, bags, i));
            std::fputs(")\n", Out);
            free_vec(bags);
        }
        std::fprintf(Out, "// simplifying with %d examples\n", examples);
        trace_form("// initial rule ", form, cls, sample, best);
        std::fputs(": ", Out);
        print_form(form);
        std::fputs("\n", Out);
    }
    for (;;) {
        generalize_rule(cls, form, deriv);
        if (num_generalizations() == 0) break;
        int chosen = -1;
        for (int j = 0; j < num_generalizations(); j++) {
            double v = rule_value(generalization(j), cls, rules, position, sample);
            if (Trace_level >= 3) {
                std::fprintf(Out, "// gen %d ", j);
                trace_form("", generalization(j), cls, sample, v);
                std::fputs(": ", Out);
                print_form(generalization(j));
                std::fputs("\n", Out);
            }
            // An equal value moves the choice on: the simpler rule, and the later one.
            if (v >= best) {
                chosen = j;
                best = v;
            }
        }
        if (chosen < 0) break;
        vcopy(form, generalization(chosen));
        vcopy(deriv, derivation(chosen));
        if (Trace_level >= 2) {
            trace_form("// simplified to ", form, cls, sample, best);
            std::fputs(" ", Out);
            print_form(form);
            std::fputs("\n", Out);
        }
    }
    if (Trace_level >= 2) {
        trace_form("// final rule ", form, cls, sample, best);
        std::fputs(": ", Out);
        print_form(form);
        std::fputs("\n", Out);
    }
}

void free_simplify_work_areas() {
    free_vec(Simplify_holder);
    Simplify_holder = nullptr;
}
