// symbol_sets.h -- the symbol sets that conditions hold, freed together.
// A set chosen for a condition is shared by every copy of the rule that holds it (the candidates
// of a revision, the rule lists of a hypothesis), so no one rule can free it. The sets are
// collected as they are made and freed together when the rules that hold them are done with: a
// learner collects those of the hypothesis it learns, a hypothesis read from a file its own.
#pragma once
#include <type_traits>

#include "core/vector.h"

struct symbol_set_collector_t {
    vec_t *sets;  // vec_t * per collected set (a vector of symbol_t *); null when none
};
static_assert(std::is_trivially_copyable_v<symbol_set_collector_t>);

// Registers set to be freed by the collector.
void collect_symbol_set(symbol_set_collector_t *c, vec_t *set);
// Frees every registered set. A collector that registered anything since it was last emptied
// first writes "// empty_SymbolSet_garbage_collector : %d sets\n" to Out at trace level 3 or more.
void empty_SymbolSet_garbage_collector(symbol_set_collector_t *c, int trace_level);
