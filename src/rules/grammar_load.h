// grammar_load.h -- the grammar's load sequence: read the file, complete it, index it.
// Each step belongs to its own module and never calls the next one; this module, above both the
// reader (grammar.h) and completion (default_grammar.h), runs them in order and hands the
// suppressed attributes' share from completion to the index.
#pragma once
#include "core/settings.h"
#include "core/vector.h"
#include "rules/grammar.h"

// Reads the grammar file at path into G, completes it with the default rules and indexes it;
// dataset (example_t, not null) counts attribute values. quiet silences the warning for a
// missing file. 1 on success; 0 when completion finds an undefined nonterminal, after reporting
// "grammar is incomplete" (the grammar is then left unindexed).
int load_grammar(grammar_t *G, const char *path, int quiet, const vec_t *dataset, const settings_t *settings);
