// redundant.h -- extra conditions that keep every positive a rule covers (option -A).
// When the rule still covers negatives such a condition specialises it further; when it covers
// none it is a second reason for the same decision, chosen against the negatives elsewhere in
// the data. The value searches run with their plain scores (never by gain) throughout.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "learn/learner.h"
#include "rules/grammar.h"
#include "rules/rule.h"

// Adds up to Redundant_literals conditions to the rule's form (rebuilt with its derivation) and
// recounts its p and n on data.
void add_redundant_conditions(learner_t *L, rule_t *rule, vec_t *data);
// The value symbol for the symbolic wildcard cond of form that covers the most positives of rd
// (for != and !~, that leaves out the most), passing over symbols form already uses; null when
// there is none.
symbol_t *choose_condition_symbol(learner_t *L, const gsym_t *cond, const symbol_t *cls, const vec_t *rd,
                                  const vec_t *form);
