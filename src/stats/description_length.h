// description_length.h -- the costs in bits that decide when a rule list stops growing and
// which candidate keeps a rule position, on the class weights of the work record
// (W->class_freq, filled by the model command before learning).
// A rule list pays for itself when coding its rules (theory cost) plus the errors it leaves
// (exceptions cost) takes fewer bits than coding the errors without it. The totals of a list
// are the four coverage totals of count_ruleset (its _MIP twin when MIP is set): cov, uncov,
// fp (covered, not of the class of the rule or candidate credited) and fn (uncovered, of the
// target class). Rule lists are vec_t of rule_t; forms vec_t of gsym_t. Nothing here allocates.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "rules/rule.h"
#include "stats/work.h"

// Bits to mark k of n items when each is marked with probability p:
// -k log2(p) - (n - k) log2(1 - p), a logarithm without a positive argument counting 0.
double subset_cost(double n, double k, double p);
// Bits of the conditions of form (nonterminals are free) out of the Num_conditions possible
// ones of W's grammar, times Theory_cost_factor; 0 for a form without conditions.
double theory_cost(work_t *W, const vec_t *form);
// Bits of the errors a rule list with totals (cov, uncov, fp, fn) leaves for target class cls,
// weighted by FP_cost and FN_cost. cls must be a class within Class_freq; cov or uncov must be
// positive.
double exceptions_cost(work_t *W, const symbol_t *cls, double cov, double uncov, double fp, double fn);
// Whether deleting rule (with its p and n) from a list with these totals pays: 1 with *saving
// the bits saved (negative when the rule's weighted error ratio of 0.5 or more decided) and the
// totals replaced by those without the rule; 0 with *saving 0 and the totals left alone.
int deletion_saving(work_t *W, const rule_t *rule, double *cov, double *uncov, double *fp, double *fn,
                    double *saving);
// The totals of rules with candidate (null: none) at position a for class cls on dataset, and
// the summed savings of deleting rules after a in order (deletion_saving on running totals).
// The rules after a get fresh p and n; the list itself is not changed.
double later_deletion_savings(work_t *W, const vec_t *candidate, const symbol_t *cls, vec_t *rules, int a,
                              const vec_t *dataset, double *cov, double *uncov, double *fp, double *fn);
// Bits saved by putting form at position a of rules for class cls on dataset (a = the rule
// count: a new rule at the end). Recounts the rules after a.
double compression_gain(work_t *W, const vec_t *form, const symbol_t *cls, vec_t *rules, int a,
                        const vec_t *dataset);
// compression_gain of form[q] for class cls[q], q = 0 .. k-1 (k at most 4), into gains[q], as k
// calls in that order would give them, the rules after a left with the last call's counts. One
// walk over dataset serves them all (under MIP one walk of the later rules and one of each
// form). first_later (may be null; single instances only) is count_ruleset_together's table of each
// example's first covering rule after a, and noted[q] (noted may be null, and each entry) its
// table of what form[q] covers.
void compression_gains(work_t *W, int k, const vec_t *const form[], const symbol_t *const cls[], vec_t *rules,
                       int a, const vec_t *dataset, const int *first_later,
                       const unsigned char *const noted[], double gains[]);
// Description length of rules for class cls on dataset: the exceptions cost of the list plus
// the theory costs of its rules, the exceptions costing nothing on data without weight. Every
// rule gets fresh p and n on dataset.
double ruleset_dlen(work_t *W, const symbol_t *cls, vec_t *rules, const vec_t *dataset);
