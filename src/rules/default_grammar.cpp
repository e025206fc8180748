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

int Suppressed_conditions = 0;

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
    gsym_t g = gsym_condition(attr, op, symbol_atom(Wildcard_symbol));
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
static void define_cond_attr(const settings_t *settings, symbol_t *lhs, int attr, const vec_t *dataset) {
    claim_nonterminal(lhs);
    if (attr_is_symbolic(attr)) {
        add_condition(add_grammar_rule(lhs, 0), attr, OPEQ);
        if (nominal_neq(settings, attr, dataset)) add_condition(add_grammar_rule(lhs, 0), attr, OPNEQ);
    } else if (attr_is_continuous(attr)) {
        add_condition(add_grammar_rule(lhs, 0), attr, OPLE);
        add_condition(add_grammar_rule(lhs, 0), attr, OPGE);
    } else if (attr_is_set(attr)) {
        add_condition(add_grammar_rule(lhs, 0), attr, OPIN);
        if (settings->Allow_neq_set) add_condition(add_grammar_rule(lhs, 0), attr, OPOUT);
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

static void define_cond(const settings_t *settings, const vec_t *dataset) {
    claim_nonterminal(Cond_symbol);
    int count = Names != nullptr ? attr_count() : 0;
    for (int attr = 0; attr < count; attr++) {
        if (attr_is_suppressed(attr)) {
            int share = suppressed_share(settings, attr, dataset);
            Suppressed_conditions =
                share > INT_MAX - Suppressed_conditions ? INT_MAX : Suppressed_conditions + share;
        } else if (!attr_is_ignore(attr)) {
            char *name = join_texts(COND_PREFIX, attr_name(attr));
            symbol_t *cond_attr = intern_symbol(name);
            safe_free(name);
            claim_nonterminal(cond_attr);
            add_nonterm(add_grammar_rule(Cond_symbol, 0), cond_attr);
            if (!is_nonterminal(cond_attr)) define_cond_attr(settings, cond_attr, attr, dataset);
        }
    }
    // With no usable attribute cond gets no rule; it must still count as defined, or every
    // walk of the completion would find it undefined and define it again without end.
    Cond_symbol->type = SYM_NONTERMINAL;
}

static void define_body_conds(const settings_t *settings, const vec_t *dataset) {
    claim_nonterminal(Body_conds_symbol);
    add_grammar_rule(Body_conds_symbol, 0);
    vec_t *rhs = add_grammar_rule(Body_conds_symbol, 0);
    add_nonterm(rhs, Cond_symbol);
    add_nonterm(rhs, Body_conds_symbol);
    if (!is_nonterminal(Cond_symbol)) define_cond(settings, dataset);
}

static void define_body(const settings_t *settings, const vec_t *dataset) {
    claim_nonterminal(Body_symbol);
    add_nonterm(add_grammar_rule(Body_symbol, 0), Body_conds_symbol);
    if (!is_nonterminal(Body_conds_symbol)) define_body_conds(settings, dataset);
}

// Defines s from the names; 0 (reported, s marked a nonterminal) when it has no default.
static int define_symbol(const settings_t *settings, symbol_t *s, const vec_t *dataset) {
    if (s == Body_symbol) {
        define_body(settings, dataset);
    } else if (s == Body_conds_symbol) {
        define_body_conds(settings, dataset);
    } else if (s == Cond_symbol) {
        define_cond(settings, dataset);
    } else if (std::strncmp(s->name, COND_PREFIX, COND_PREFIX_LEN) == 0) {
        const char *rest = s->name + COND_PREFIX_LEN;
        // Looked up, not interned: a misspelt name must not leave a new symbol behind.
        int attr = grammar_attr(find_symbol(rest));
        if (attr < 0) {
            report_error("undefined nonterminal %s (%s not an attribute)", s->name, rest);
            s->type = SYM_NONTERMINAL;
            return 0;
        }
        define_cond_attr(settings, s, attr, dataset);
    } else {
        report_error("undefined nonterminal %s", s->name);
        s->type = SYM_NONTERMINAL;
        return 0;
    }
    return 1;
}

int complete_grammar(const settings_t *settings, const vec_t *dataset) {
    assert(Grammar != nullptr && Body_symbol != nullptr && "completion of a grammar not read");
    Suppressed_conditions = 0;
    if (!is_nonterminal(Body_symbol)) define_body(settings, dataset);
    for (int found = 1; found;) {
        found = 0;
        // Rules appended while walking are walked too: vmax is read again at every step.
        for (int i = 0; i < vmax(Grammar); i++) {
            vec_t *rhs = vref(grule_t, Grammar, i)->rhs;
            for (int j = 0; j < vmax(rhs); j++) {
                symbol_t *s = vref(gsym_t, rhs, j)->nonterm;
                if (s == nullptr || is_nonterminal(s)) continue;
                found = 1;
                if (!define_symbol(settings, s, dataset)) return 0;
            }
        }
    }
    return 1;
}
