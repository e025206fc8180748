// grow.h -- growing one rule by refinement, and the working samples the rule operations share.
// A rule under construction is a form (gsym_t) with its derivation (deriv_step_t); growing
// changes both in place, one grammar refinement at a time, until the rule covers no negative,
// or no refinement pays. Counts are those of coverage.h, by bags when MIP is set.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "data/bags.h"
#include "learn/learner.h"

// Grows form and derivation for target class cls on data (left alone but for the order of its
// examples). pos_counts and neg_counts (both or neither) hold per bag the instances already
// covered by earlier rules of the class, for the soft bag counts. max_conditions below 1 means
// no limit.
void refine_rule(learner_t *L, vec_t *form, vec_t *deriv, const symbol_t *cls, vec_t *data,
                 const state_array_t *pos_counts, const state_array_t *neg_counts, int max_conditions);
// refine_rule without soft counts, given what the count of form on data would be (p, n, as
// count_pn_by_mode counts them), for a caller that has it without walking the data.
void refine_rule_counted(learner_t *L, vec_t *form, vec_t *deriv, const symbol_t *cls, vec_t *data,
                         int max_conditions, double p, double n);
// 1 when a refinement to c conditions at the given level, taking the rule's counts (truncated) from
// (p_old, n_old) to (p_new, n_new), should not be taken.
int stop_refining(learner_t *L, int c, int level, int p_old, int n_old, int p_new, int n_new);
// data itself, or *holder (created when null, owned by the caller) filled with a subsample of
// Max_sample examples for cls when -M asks for one and data holds more; data itself too when
// it holds no example (in MIP mode: no bag whose first instance is) of cls to draw.
vec_t *draw_working_sample(learner_t *L, const symbol_t *cls, vec_t *data, vec_t **holder);
