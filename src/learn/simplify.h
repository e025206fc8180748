// simplify.h -- cutting a grown rule back by generalisation, judged on pruning data.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "learn/learner.h"

// The pruning value of form for class cls on sample. At a position at or past the end of
// rules (rule_t), a new rule's cost-weighted accuracy ((p+1)FN - (n+1)FP) / (pFN + (n+1)FP + 1);
// inside the list, 1 - (covered wrongly * FP_cost + uncovered target * FN_cost) / N over the N
// examples (bags) of sample, 0 when there are none.
double rule_value(learner_t *L, const vec_t *form, const symbol_t *cls, const vec_t *rules, int position,
                  const vec_t *sample);
// rule_value of generalization(j) into values[j] for every generalization of form made by the
// last generalize_rule, and form's own after them (values[num_generalizations]), on a
// single-instance sample, from one walk over it.
void generalization_values(learner_t *L, const vec_t *form, const symbol_t *cls, const vec_t *rules,
                           int position, const vec_t *sample, double *values);
// The same for bags (MIP): each generalization's totals as count_coverage_MIP sums them.
void generalization_values_MIP(learner_t *L, const vec_t *form, const symbol_t *cls, const vec_t *rules,
                               int position, const vec_t *sample, double *values);
// Replaces form and derivation by their generalisation of best rule_value on (a working sample
// of) prune, as long as one is at least as good as the rule; among equal values the later one.
void simplify_rule(learner_t *L, vec_t *form, vec_t *deriv, const symbol_t *cls, const vec_t *rules,
                   int position, vec_t *prune);
