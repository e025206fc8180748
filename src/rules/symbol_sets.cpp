// symbol_sets.cpp -- collecting symbol sets and freeing them together.
#include "rules/symbol_sets.h"

#include <cstdio>

#include "core/diagnostics.h"

// Only the pointer is stored and duplicates are not looked for, so a set registered twice would be
// freed twice.
void collect_symbol_set(symbol_set_collector_t *c, vec_t *set) {
    if (c->sets == nullptr) c->sets = new_vec(sizeof(vec_t *), 4);
    vpush(c->sets, &set);
}

void empty_SymbolSet_garbage_collector(symbol_set_collector_t *c, int trace_level) {
    if (c->sets == nullptr) return;
    int n = vmax(c->sets);
    if (trace_level >= 3) std::fprintf(Out, "// empty_SymbolSet_garbage_collector : %d sets\n", n);
    for (int i = 0; i < n; i++) free_vec(*vref(vec_t *, c->sets, i));
    free_vec(c->sets);
    // Null lets a repeated call return at once and makes the next collect_symbol_set start a new
    // list.
    c->sets = nullptr;
}
