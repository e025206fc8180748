// grammar_load.cpp -- read, complete, index.
#include "rules/grammar_load.h"

#include <cassert>

#include "core/diagnostics.h"
#include "rules/default_grammar.h"
#include "rules/grammar.h"

int load_grammar(const char *path, int quiet, const vec_t *dataset) {
    assert(path != nullptr && dataset != nullptr);
    read_grammar_file(path, quiet);
    if (!complete_grammar(dataset)) {
        report_error("grammar is incomplete");
        return 0;
    }
    return index_grammar(dataset, Suppressed_conditions);
}
