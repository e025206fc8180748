// default_grammar.cpp -- the default rules that complete a grammar.
// Completion only ever adds rules for symbols that are not nonterminals yet, and every symbol it
// defines becomes a nonterminal, so each symbol is defined at most once and completion ends.
#include "rules/default_grammar.h"

#include <cassert>
#include <climits>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "core/symbols.h"
#include "data/names.h"
#include "rules/grammar.h"

// What a completion works with: the grammar it adds to, the settings that choose the tests and
// the data that count attribute values.
struct completion_t {
    grammar_t *G;
    const settings_t *settings;
    const vec_t *dataset;
};

static const char COND_PREFIX[] = "cond_";
constexpr size_t COND_PREFIX_LEN = sizeof COND_PREFIX - 1;

static bool is_nonterminal(const symbol_t *s) { return s->type == SYM_NONTERMINAL; }

// Completion is about to make s a nonterminal. A symbol the data already gave another kind (a
// value, attribute or class named "body", "cond" or "cond_colour") cannot be both: everything
// indexed by its number would read the other kind's number.
static void claim_nonterminal(const symbol_t *s) {
    if (s->type == SYM_UNDEFINED || s->type == SYM_NONTERMINAL) return;
    fatal_error("symbol '%s' is used as type 'nonterminal' and also as type '%s'", s->name,
                Symbol_kind_names[s->type]);
}

static void add_condition(vec_t *rhs, int attr, int op) {
    gsym_t g = gsym_condition(attr, op, symbol_atom(grammar_symbols().wildcard));
    vpush(rhs, &g);
}

static void add_nonterm(vec_t *rhs, symbol_t *s) {
    gsym_t g = gsym_nonterm(s);
    vpush(rhs, &g);
}

// Whether a nominal attribute gets an inequality test: only when -!n allows it and the
// attribute has more than 2 values (with 2, A != x is just A = y).
static bool nominal_neq(const settings_t *settings, int attr, const vec_t *dataset) {
    return settings->Allow_neq_nominal && count_attr_values(attr, dataset) > 2;
}

// Adds the rules of cond_A (lhs) for attribute attr, whatever its suppressed flag.
static void define_cond_attr(const completion_t *C, symbol_t *lhs, int attr) {
    const settings_t *settings = C->settings;
    claim_nonterminal(lhs);
    if (attr_is_symbolic(attr)) {
        add_condition(add_grammar_rule(C->G, lhs, 0), attr, OPEQ);
        if (nominal_neq(settings, attr, C->dataset))
            add_condition(add_grammar_rule(C->G, lhs, 0), attr, OPNEQ);
    } else if (attr_is_continuous(attr)) {
        add_condition(add_grammar_rule(C->G, lhs, 0), attr, OPLE);
        add_condition(add_grammar_rule(C->G, lhs, 0), attr, OPGE);
    } else if (attr_is_set(attr)) {
        add_condition(add_grammar_rule(C->G, lhs, 0), attr, OPIN);
        if (settings->Allow_neq_set) add_condition(add_grammar_rule(C->G, lhs, 0), attr, OPOUT);
    } else {
        fatal_error("unknown field type");
    }
}

// Conditions a suppressed attribute would have offered, for the description length.
static int suppressed_share(const settings_t *settings, int attr, const vec_t *dataset) {
    int values = count_attr_values(attr, dataset);
    int tests = 1;
    if (attr_is_continuous(attr) || (attr_is_set(attr) && settings->Allow_neq_set) ||
        (attr_is_symbolic(attr) && nominal_neq(settings, attr, dataset)))
        tests = 2;
    return values > INT_MAX / tests ? INT_MAX : values * tests;
}

static void define_cond(const completion_t *C) {
    symbol_t *cond = grammar_symbols().cond;
    claim_nonterminal(cond);
    int count = attr_count();
    for (int attr = 0; attr < count; attr++) {
        if (attr_is_suppressed(attr)) {
            int share = suppressed_share(C->settings, attr, C->dataset);
            int &total = C->G->Suppressed_conditions;
            total = share > INT_MAX - total ? INT_MAX : total + share;
        } else if (!attr_is_ignore(attr)) {
            char *name = join_texts(COND_PREFIX, attr_name(attr));
            symbol_t *cond_attr = intern_symbol(name);
            safe_free(name);
            claim_nonterminal(cond_attr);
            add_nonterm(add_grammar_rule(C->G, cond, 0), cond_attr);
            if (!is_nonterminal(cond_attr)) define_cond_attr(C, cond_attr, attr);
        }
    }
    // With no usable attribute cond gets no rule; it must still count as defined, or every
    // walk of the completion would find it undefined and define it again without end.
    cond->type = SYM_NONTERMINAL;
}

static void define_body_conds(const completion_t *C) {
    const grammar_symbols_t &reserved = grammar_symbols();
    claim_nonterminal(reserved.body_conds);
    add_grammar_rule(C->G, reserved.body_conds, 0);
    vec_t *rhs = add_grammar_rule(C->G, reserved.body_conds, 0);
    add_nonterm(rhs, reserved.cond);
    add_nonterm(rhs, reserved.body_conds);
    if (!is_nonterminal(reserved.cond)) define_cond(C);
}

static void define_body(const completion_t *C) {
    const grammar_symbols_t &reserved = grammar_symbols();
    claim_nonterminal(reserved.body);
    add_nonterm(add_grammar_rule(C->G, reserved.body, 0), reserved.body_conds);
    if (!is_nonterminal(reserved.body_conds)) define_body_conds(C);
}

// Defines s from the names; 0 (reported, s marked a nonterminal) when it has no default.
static int define_symbol(const completion_t *C, symbol_t *s) {
    const grammar_symbols_t &reserved = grammar_symbols();
    if (s == reserved.body) {
        define_body(C);
    } else if (s == reserved.body_conds) {
        define_body_conds(C);
    } else if (s == reserved.cond) {
        define_cond(C);
    } else if (std::strncmp(s->name, COND_PREFIX, COND_PREFIX_LEN) == 0) {
        const char *rest = s->name + COND_PREFIX_LEN;
        // Looked up, not interned: a misspelt name must not leave a new symbol behind.
        int attr = grammar_attr(find_symbol(rest));
        if (attr < 0) {
            report_error("undefined nonterminal %s (%s not an attribute)", s->name, rest);
            s->type = SYM_NONTERMINAL;
            return 0;
        }
        define_cond_attr(C, s, attr);
    } else {
        report_error("undefined nonterminal %s", s->name);
        s->type = SYM_NONTERMINAL;
        return 0;
    }
    return 1;
}

int complete_grammar(grammar_t *G, const settings_t *settings, const vec_t *dataset) {
    assert(G->Grammar != nullptr && "completion of a grammar not read");
    const completion_t C = {.G = G, .settings = settings, .dataset = dataset};
    G->Suppressed_conditions = 0;
    if (!is_nonterminal(grammar_symbols().body)) define_body(&C);
    for (int found = 1; found;) {
        found = 0;
        // Rules appended while walking are walked too: vmax is read again at every step.
        for (int i = 0; i < vmax(G->Grammar); i++) {
            vec_t *rhs = vref(grule_t, G->Grammar, i)->rhs;
            for (int j = 0; j < vmax(rhs); j++) {
                symbol_t *s = vref(gsym_t, rhs, j)->nonterm;
                if (s == nullptr || is_nonterminal(s)) continue;
                found = 1;
                if (!define_symbol(&C, s)) return 0;
            }
        }
    }
    return 1;
}
