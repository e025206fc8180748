// description_length.cpp -- theory and exceptions costs, deletion savings, compression gains.
// The gains are asked for every candidate rule of a position, so everything here works on the
// four totals in place and leaves the counting to count_ruleset.
#include "stats/description_length.h"

#include <cassert>

#include "core/settings.h"
#include "rules/grammar.h"
#include "stats/coverage.h"
#include "stats/information.h"

// The totals of rules with candidate at position a, by the count MIP asks for.
static void count_totals(work_t *W, const vec_t *candidate, int a, const symbol_t *cls, vec_t *rules,
                         const vec_t *dataset, double *cov, double *uncov, double *fp, double *fn) {
    if (W->settings->MIP)
        count_ruleset_MIP(W, candidate, a, cls, rules, dataset, cov, uncov, fp, fn);
    else
        count_ruleset(W, candidate, a, cls, rules, dataset, cov, uncov, fp, fn);
}

double subset_cost(double n, double k, double p) {
    // Starting from +0 keeps a cost of nothing from coming out as -0 (and printing "-0.000").
    double bits = 0;
    bits -= k * log2_bits(p);
    bits -= (n - k) * log2_bits(1 - p);
    return bits;
}

// The length of the condition count k (log2 k, plus twice log2 of that when it is above 1) plus
// the bits of choosing k of the N possible conditions, halved and scaled by Theory_cost_factor.
// With N = 10 and factor 1:
//   k = 0: 0    k = 1: 2.344978    k = 2: 4.109640    k = 4: 6.854753
double theory_cost(work_t *W, const vec_t *form) {
    int k = num_conditions(form);
    double bits = k > 0 ? log2_bits(k) : 0;
    if (bits > 1) bits += 2 * log2_bits(bits);
    // Without possible conditions (N = 0) the rate k / N has no value; both of its logarithms
    // count 0, which rate 0 gives as well.
    int possible = W->grammar->Num_conditions;
    double rate = possible > 0 ? static_cast<double>(k) / possible : 0;
    bits += subset_cost(possible, k, rate);
    return W->settings->Theory_cost_factor * 0.5 * bits;
}

// The larger side (covered or uncovered) is coded with an error rate predicted from the class's
// share r among the classes not yet handled and the weighted error total E; the smaller side
// with its own observed rate; L codes the example count.
double exceptions_cost(work_t *W, const symbol_t *cls, double cov, double uncov, double fp, double fn) {
    // The assertion's text reaches the output stream, where scripts and the golden outputs read it
    // as it stands.
    // clang-format off
    assert(cov>0 || uncov>0);
    // clang-format on
    assert(W->class_freq != nullptr);
    assert(cls != nullptr && cls->type == SYM_CLASS);
    const int k = class_number(W, cls);
    assert(k >= 0 && k < vmax(W->class_freq));
    // Without reordering, the classes before cls already have their rules, which come first in
    // the hypothesis, so r is cls's share among the classes from cls on; with it every class
    // counts. Entropy ordering handles no class first: counting from cls on would give the class
    // listed last r = 1, so that its rules never paid for their errors and covering stopped as
    // soon as that class was chosen.
    int first = W->settings->Reorder_rules || W->shares_among_all_classes ? 0 : k;
    double F = 0;
    for (int i = first; i < vmax(W->class_freq); i++) F += *vref(double, W->class_freq, i);
    // Classes absent from the training data may leave F = 0: the share and the predicted rate
    // have no value then, and subset_cost counts the logarithm of no value as 0.
    double r = *vref(double, W->class_freq, k) / F;
    double E = fn * W->settings->FN_cost + fp * W->settings->FP_cost;
    double L = log2_bits(cov + uncov + 1);
    if (cov >= uncov) {
        double A = uncov > 0 ? subset_cost(uncov, fn * W->settings->FN_cost, fn / uncov) : 0;
        double predicted = r * E / cov;
        return subset_cost(cov, fp * W->settings->FP_cost, predicted) + L + A;
    }
    double A = cov > 0 ? subset_cost(cov, fp * W->settings->FP_cost, fp / cov) : 0;
    double predicted = (1 - r) * E / uncov;
    return subset_cost(uncov, fn * W->settings->FN_cost, predicted) + L + A;
}

int deletion_saving(work_t *W, const rule_t *rule, double *cov, double *uncov, double *fp, double *fn,
                    double *saving) {
    *saving = 0;
    double p = rule->p, n = rule->n;
    // Without the rule its covered examples are taken to become uncovered.
    double cov1 = *cov - (p + n), uncov1 = *uncov + (p + n), fp1 = *fp - n, fn1 = *fn + p;
    double bits = exceptions_cost(W, rule->cl, *cov, *uncov, *fp, *fn) + theory_cost(W, rule->antec) -
                  exceptions_cost(W, rule->cl, cov1, uncov1, fp1, fn1);
    // A rule that is wrong at least as often as right goes even when it saves no bits; one that
    // covers nothing has no ratio.
    int poor = !(p == 0 && n == 0) &&
               n * W->settings->FP_cost / (p * W->settings->FN_cost + n * W->settings->FP_cost) >= 0.5;
    if (!(bits >= 0) && !poor) return 0;
    *cov = cov1;
    *uncov = uncov1;
    *fp = fp1;
    *fn = fn1;
    *saving = bits;
    return 1;
}

double later_deletion_savings(work_t *W, const vec_t *candidate, const symbol_t *cls, vec_t *rules, int a,
                              const vec_t *dataset, double *cov, double *uncov, double *fp, double *fn) {
    count_totals(W, candidate, a, cls, rules, dataset, cov, uncov, fp, fn);
    double savings = 0;
    for (int j = a + 1; j < vmax(rules); j++) {
        double saving;
        if (deletion_saving(W, vref(rule_t, rules, j), cov, uncov, fp, fn, &saving)) savings += saving;
    }
    return savings;
}

// What the list costs without the form at a, less what it costs with it; each side credited
// with the later rules it could then drop.
double compression_gain(work_t *W, const vec_t *form, const symbol_t *cls, vec_t *rules, int a,
                        const vec_t *dataset) {
    double cov, uncov, fp, fn;
    double s0 = later_deletion_savings(W, nullptr, cls, rules, a, dataset, &cov, &uncov, &fp, &fn);
    double e0 = exceptions_cost(W, cls, cov, uncov, fp, fn);
    double s1 = later_deletion_savings(W, form, cls, rules, a, dataset, &cov, &uncov, &fp, &fn);
    double e1 = exceptions_cost(W, cls, cov, uncov, fp, fn);
    return (e0 - s0) - (theory_cost(W, form) + e1 - s1);
}

// The summed savings of deleting the rules after a in order, from totals t, with the fresh
// counts later[j] of each rule j given to it first; the totals become the running ones.
static double savings_from(work_t *W, const ruleset_totals_t *t, const rule_counts_t *later, vec_t *rules,
                           int a, double *cov, double *uncov, double *fp, double *fn) {
    *cov = t->covered;
    *uncov = t->uncovered;
    *fp = t->covered_wrong;
    *fn = t->uncovered_target;
    for (int j = a + 1; j < vmax(rules); j++) {
        rule_t *r = vref(rule_t, rules, j);
        r->p = later[j].p;
        r->n = later[j].n;
    }
    double savings = 0;
    for (int j = a + 1; j < vmax(rules); j++) {
        double saving;
        if (deletion_saving(W, vref(rule_t, rules, j), cov, uncov, fp, fn, &saving)) savings += saving;
    }
    return savings;
}

void compression_gains(work_t *W, int k, const vec_t *const form[], const symbol_t *const cls[], vec_t *rules,
                       int a, const vec_t *dataset, const int *first_later,
                       const unsigned char *const noted[], double gains[]) {
    constexpr int MOST = 4;
    assert(k > 0 && k <= MOST);
    // Each gain counts the list without its form, then with it.
    const vec_t *candidate[2 * MOST];
    const symbol_t *target[2 * MOST];
    const unsigned char *known[2 * MOST];
    for (int q = 0; q < k; q++) {
        candidate[2 * q] = nullptr;
        candidate[2 * q + 1] = form[q];
        target[2 * q] = target[2 * q + 1] = cls[q];
        known[2 * q] = nullptr;
        known[2 * q + 1] = noted != nullptr ? noted[q] : nullptr;
    }
    ruleset_totals_t totals[2 * MOST];
    const rule_counts_t *later;
    if (W->settings->MIP)
        count_ruleset_together_MIP(W, 2 * k, candidate, target, a, rules, dataset, totals, &later);
    else
        count_ruleset_together(W, 2 * k, candidate, target, a, rules, dataset, first_later, known, totals,
                               &later);
    size_t stride = static_cast<size_t>(vmax(rules));
    for (int q = 0; q < k; q++) {
        double cov, uncov, fp, fn;
        double s0 = savings_from(W, &totals[2 * q], later + static_cast<size_t>(2 * q) * stride, rules, a,
                                 &cov, &uncov, &fp, &fn);
        double e0 = exceptions_cost(W, cls[q], cov, uncov, fp, fn);
        double s1 = savings_from(W, &totals[2 * q + 1], later + static_cast<size_t>(2 * q + 1) * stride,
                                 rules, a, &cov, &uncov, &fp, &fn);
        double e1 = exceptions_cost(W, cls[q], cov, uncov, fp, fn);
        gains[q] = (e0 - s0) - (theory_cost(W, form[q]) + e1 - s1);
    }
}

double ruleset_dlen(work_t *W, const symbol_t *cls, vec_t *rules, const vec_t *dataset) {
    double cov, uncov, fp, fn;
    // Position -1: no rule keeps its stored counts.
    count_totals(W, nullptr, -1, cls, rules, dataset, &cov, &uncov, &fp, &fn);
    // Data without weight (no examples, or all of weight 0) leave no exception to code; the
    // exceptions cost has no value there.
    double bits = cov > 0 || uncov > 0 ? exceptions_cost(W, cls, cov, uncov, fp, fn) : 0;
    for (int j = 0; j < vmax(rules); j++) bits += theory_cost(W, vref(rule_t, rules, j)->antec);
    return bits;
}
