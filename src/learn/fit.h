// fit.h -- the ordered rule list of one class: covering, the description-length stop test and
// the optimisation passes that revise or replace every rule.
// A pass grows a rule on the examples not yet covered, keeps it while the compression it brings
// holds up, removes what it covers and goes on; on a list that exists already, every position
// is rebuilt from scratch and from the rule itself, and the best of the three takes the place.
// With entropy class ordering (Class_order ORDER_ENTROPY) each new rule is grown for the class
// that promises the largest gain. All data of a pass are views of the caller's dataset.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "learn/learner.h"

// A new rule list (rule_t, owned by the caller) for class cls (null in entropy ordering) on
// dataset d: one covering pass, then the given number of optimisation passes over the list.
vec_t *fit_rules(learner_t *L, vec_t *d, symbol_t *cls, int passes);
// One pass over rules for cls (null in entropy ordering) on d: revises every rule of the list
// in place, then adds rules until one is rejected or no example of a class is left.
void fit_pass(learner_t *L, vec_t *d, symbol_t *cls, vec_t *rules);
// The class of Classes whose rule grown from "body" on data (at most max_conditions conditions)
// gains most over the empty rule; the first class on ties, and when nothing gains.
symbol_t *choose_best_class(learner_t *L, vec_t *data, int max_conditions);
// 1 when a rule with form and (truncated) counts p, n should not join rules for cls on data:
// too few positives, no condition, a compression accum fallen Max_decompression below its best,
// or a weighted error ratio of one half or more. Adds the rule's compression gain to *accum and
// raises *best to it.
int reject_rule(learner_t *L, const vec_t *form, symbol_t *cls, int p, int n, vec_t *rules, vec_t *data,
                double *accum, double *best);
