// rule.h -- the rule record, its printed form, and rebuilding a rule from its conditions.
// A rule keeps its whole sentential form, nonterminals included, and the derivation that
// produced it, because refining and generalising it later both start from them.
#pragma once
#include <cstdio>
#include <type_traits>

#include "core/symbols.h"
#include "core/vector.h"
#include "rules/refinement.h"

// One rule: cl :- the conditions of antec. Held by value in rule vectors; the two vectors
// belong to the rule (free_rule), the symbol sets of its conditions do not.
struct rule_t {
    int inst_op;     // OPLE or OPGE: bound on the instances of a bag it must cover; else none
    int inst_count;  // the bound of that constraint
    symbol_t *cl;    // the class predicted
    vec_t *antec;    // gsym_t: the sentential form; only gsyms without nonterm are conditions
    double p;        // weight of the covered examples of class cl
    double n;        // weight of the covered examples of other classes
    double hyp_p;    // second positive count; zeroed by make_clean_rule, read by nothing
    double hyp_n;    // second negative count; zeroed by make_clean_rule, read by nothing
    vec_t *deriv;    // deriv_step_t: the derivation of antec
};
static_assert(std::is_trivially_copyable_v<rule_t>);

// Writes the rule in listing form without a line end: pos :- age<=37.5, colour=red (12/1).
void print_rule(FILE *stream, const rule_t *r);
// 1 plus the number of conditions.
int rule_size(const rule_t *r);
// Frees antec and deriv and sets them to null; the record itself belongs to its vector.
void free_rule(rule_t *r);
// free_rule on every rule of rules (rule_t), then the vector; null is ignored.
void free_rule_list(vec_t *rules);
// Tests on a form (gsym_t) that the rule grower and its helpers share.
// The conditions of form: its gsyms that are not nonterminals.
int num_conditions(const vec_t *form);
// 1 when two conditions test the same attribute with the same operator, that operator not !=.
int has_duplicate_test(const vec_t *form);
// 1 when n is 0 and every nonterminal left in form can derive the empty form in G.
int rule_complete(const grammar_t *G, const vec_t *form, int n);
// The discrete flag of the attribute of form's last condition; 0 when it has none.
int last_condition_discrete(const vec_t *form);

// Rebuilds the conditions of form, in order, as a rule of class cl (null: the first class) that
// is derived from "body" by refinements at level 0, and stores it in *r: fresh antec and deriv
// (the old ones are not freed), zero counts, inst_op and inst_count left alone. The derivation
// starts with the extra step 0@0 when the first rule of R's grammar has a one-symbol rhs (so
// that it replays).
// Returns 1, or 0 with *r untouched when the grammar cannot give some condition as the last
// condition of a refinement. The refinements are generated in R, whose candidates it replaces.
int make_clean_rule(refiner_t *R, symbol_t *cl, const vec_t *form, rule_t *r);
