// grammar_load.cpp -- read, complete, index.
#include "rules/grammar_load.h"

#include <cassert>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/symbols.h"
#include "data/names.h"
#include "rules/default_grammar.h"
#include "rules/grammar.h"

// A start symbol that derives no finite form (body --> body, or body --> cond, body with no
// way out) would have rules grown from it unfold without end.
static void check_start_symbol(const grammar_t *G, const symbol_t *s) {
    assert(s != nullptr && s->type == SYM_NONTERMINAL && s->indx >= 0 && s->indx < G->Num_nonterminals);
    if (!G->Derives_finite[s->indx])
        fatal_error("start symbol %s derives no finite list of conditions", s->name);
}

// The start symbol of every class: body_<class> when the grammar has it, else body.
static void check_start_symbols(const grammar_t *G) {
    symbol_t *body = grammar_symbols().body;
    int classes = loaded_class_count();
    if (classes == 0) check_start_symbol(G, body);
    for (int k = 0; k < classes; k++) {
        const symbol_t *cls = vref(atom_t, loaded_classes(), k)->sym;
        if (cls == nullptr) continue;
        char *name = join_texts("body_", cls->name);
        const symbol_t *own = find_symbol(name);
        safe_free(name);
        check_start_symbol(G, own != nullptr && own->type == SYM_NONTERMINAL ? own : body);
    }
}

int load_grammar(grammar_t *G, const char *path, int quiet, const vec_t *dataset,
                 const settings_t *settings) {
    assert(path != nullptr && dataset != nullptr);
    read_grammar_file(G, path, quiet);
    if (!complete_grammar(G, settings, dataset)) {
        report_error("grammar is incomplete");
        return 0;
    }
    int indexed = index_grammar(G, dataset, G->Suppressed_conditions);
    check_start_symbols(G);
    return indexed;
}
