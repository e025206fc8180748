// default_grammar.h -- completion of the grammar with default rules built from the names.
// The default grammar lets a rule be any conjunction of conditions, one per attribute test:
// body --> body_conds; body_conds --> . | cond, body_conds; cond --> cond_A for each usable
// attribute A; cond_A --> the tests that suit A's type, each with the wildcard constant "*".
#pragma once
#include "core/settings.h"
#include "core/vector.h"

// Conditions the suppressed attributes would contribute (their values, times 2 for the types
// with two tests). Reset by every complete_grammar; the load sequence (grammar_load.h) hands it
// to index_grammar, which adds it into Num_conditions.
extern int Suppressed_conditions;

// Adds default rules for "body" when the file left it undefined and for every nonterminal the
// grammar references but does not define; dataset (example_t) counts attribute values. Runs on
// what read_grammar_file left in Grammar, and leaves the indexing to index_grammar.
// 1 when the grammar is complete, 0 after reporting the first undefined nonterminal.
int complete_grammar(const settings_t *settings, const vec_t *dataset);
