// default_grammar.h -- completion of the grammar with default rules built from the names.
// The default grammar lets a rule be any conjunction of conditions, one per attribute test:
// body --> body_conds; body_conds --> . | cond, body_conds; cond --> cond_A for each usable
// attribute A; cond_A --> the tests that suit A's type, each with the wildcard constant "*".
#pragma once
#include "core/settings.h"
#include "core/vector.h"
#include "rules/grammar.h"

// Adds default rules for "body" when the file left it undefined and for every nonterminal the
// grammar references but does not define; dataset (example_t) counts attribute values. Runs on
// what read_grammar_file left in G, and leaves the indexing to index_grammar. Sets
// G->Suppressed_conditions, the conditions the suppressed attributes would contribute, which
// the load sequence (grammar_load.h) hands to index_grammar.
// 1 when the grammar is complete, 0 after reporting the first undefined nonterminal.
int complete_grammar(grammar_t *G, const settings_t *settings, const vec_t *dataset);
