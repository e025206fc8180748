// grammar.h -- the grammar of conditions: its records, the rule table and its index, and the
// symbols the learner itself gives a meaning to.
// Every rule the learner builds is a sentential form of this grammar, whose terminals are
// conditions on attributes. A grammar record holds the tables: read_grammar_file refills them,
// completion (default_grammar.h) adds the default rules, and index_grammar numbers the
// nonterminals so the refinement operator reaches the rules of a nonterminal in constant time.
// grammar_load.h runs the three in that order.
#pragma once
#include <cstdio>
#include <type_traits>

#include "core/symbols.h"
#include "core/vector.h"

// Operator codes of conditions. ORDER OPERATORS: Op_read_texts and Op_print_texts follow it.
enum { OP_NONE = 0, OPEQ = 1, OPNEQ = 2, OPLE = 3, OPGE = 4, OPIN = 5, OPOUT = 6, OP_COUNT };
extern const char *const Op_read_texts[OP_COUNT];   // the grammar file's texts; "" for OP_NONE
extern const char *const Op_print_texts[OP_COUNT];  // printed texts; "(null op)" for OP_NONE

typedef symbol_t *psymbol_t;  // the items of symbol_set vectors

// One grammar symbol occurrence: a nonterminal reference when nonterm is set, else a condition.
// Two gsyms are equal when their bytes are equal, so build them with gsym_nonterm and
// gsym_condition, which leave no field unset.
struct gsym_t {
    symbol_t *nonterm;  // the nonterminal referred to; null for a condition
    int attr;           // attribute number of a condition; -1 for a nonterminal
    int op;             // OP* code of a condition; OP_NONE for a nonterminal
    vec_t *symbol_set;  // psymbol_t tested by the condition, or null
    atom_t value;       // the constant; sym "*" for a wildcard; cleared for a nonterminal
};
static_assert(std::is_trivially_copyable_v<gsym_t>);
static_assert(sizeof(gsym_t) == 2 * sizeof(void *) + 2 * sizeof(int) + sizeof(atom_t),
              "gsyms are compared byte-wise: the record must have no padding");

// One grammar rule, lhs --> rhs.
struct grule_t {
    symbol_t *lhs;  // the left-hand nonterminal
    int level;      // number of '!' marks: usable only when refining at this level or above
    vec_t *rhs;     // gsym_t, owned by Grammar; may be empty
    int order;      // position before sorting; set by index_grammar, used only as tie-break
};
static_assert(std::is_trivially_copyable_v<grule_t>);

// One derivation step: the nonterminal at form position pos was expanded by Grammar[rule].
struct deriv_step_t {
    int pos;
    int rule;  // index into the sorted Grammar
};
static_assert(std::is_trivially_copyable_v<deriv_step_t>);

// The reserved symbols, interned once by the first init_grammar_symbols. Every module that
// needs one of these texts takes it from here.
struct grammar_symbols_t {
    symbol_t *wildcard;    // "*", kind SYM_WILDCARD: the constant of a default condition
    symbol_t *body;        // "body": the start symbol of a class without one of its own
    symbol_t *body_conds;  // "body_conds": the default list of conditions
    symbol_t *cond;        // "cond": one default condition, on any usable attribute
};
// The reserved symbols; init_grammar_symbols must have run (an assertion checks).
const grammar_symbols_t &grammar_symbols();

// A grammar: its rules and the index the refinement operator reads. The run's driver owns the
// grammar it loads and hands the learner a const pointer to it. Nonterminal symbols carry their
// number in the last indexed grammar (their indx), so one grammar is indexed at a time.
struct grammar_t {
    vec_t *Grammar;  // grule_t; sorted by lhs name, then order, after indexing
    // Nonterminals numbered by the last index_grammar: every lhs, in sorted order, then any
    // referenced nonterminal without rules (a "cond" with no usable attribute), with an empty
    // range.
    int Num_nonterminals;
    symbol_t **Nonterm_symbol;      // [Num_nonterminals]: the symbol of nonterminal n
    int *Nonterm_lo;                // [Num_nonterminals]: first rule of nonterminal n
    int *Nonterm_hi;                // [Num_nonterminals]: one past its last rule
    unsigned char *Derives_empty;   // [Num_nonterminals]: 1 when n can derive the empty form
    unsigned char *Derives_finite;  // [Num_nonterminals]: 1 when n derives some finite form
    int Num_conditions;             // possible conditions: the alphabet of the theory cost
    int Max_rule_level;             // largest level read from the file; 0 without marks
    // Conditions the suppressed attributes would contribute (their values, times 2 for the
    // types with two tests): set by completion, added into Num_conditions by the index.
    int Suppressed_conditions;
};
static_assert(std::is_trivially_copyable_v<grammar_t>);

// Interns the reserved symbols (the first time) and gives them and the operator symbols
// their kinds. read_grammar_file calls it; so does a program that reads conditions without
// reading a grammar (a hypothesis file, whose symbol sets carry the wildcard "*").
void init_grammar_symbols();
// Empties G (reset_grammar) and reads the rules of the grammar file at path into G->Grammar,
// reporting the errors in it. A file that cannot be opened leaves G empty, with a warning unless
// quiet. Neither completes nor indexes what it read.
void read_grammar_file(grammar_t *G, const char *path, int quiet);
// Sorts G->Grammar and rebuilds the nonterminal tables, Derives_empty and Num_conditions: the
// conditions of the rules (a wildcard counting the values of its attribute in dataset, example_t)
// plus suppressed_conditions, the share of the attributes that completion left out. Returns 1.
int index_grammar(grammar_t *G, const vec_t *dataset, int suppressed_conditions);
// Frees every rule's rhs, empties G->Grammar, frees the index tables and zeroes the counters;
// the nonterminals of the old grammar become undefined symbols again.
void reset_grammar(grammar_t *G);
// reset_grammar, then frees the rule vector too: G is as a zeroed record afterwards.
void free_grammar(grammar_t *G);

// Appends lhs --> (empty) at level and makes lhs a nonterminal. The returned rhs belongs to
// G->Grammar; the pointer stays valid while the rule is there.
vec_t *add_grammar_rule(grammar_t *G, symbol_t *lhs, int level);
// The attribute number of s when s names an attribute of the current Names, else -1.
int grammar_attr(const symbol_t *s);
gsym_t gsym_nonterm(symbol_t *nonterm);                 // a nonterminal reference
gsym_t gsym_condition(int attr, int op, atom_t value);  // a condition, no symbol set
// 1 when g is a condition whose constant is the wildcard "*".
bool is_wildcard(const gsym_t *g);

void print_grammar(const grammar_t *G);          // the listing, one rule a line, to Out
void print_gsym(FILE *stream, const gsym_t *g);  // grammar form: age<=37.5, colour=[red,blue]
// The hypothesis form, age <= 37.5, a number in as many digits as reading it back needs.
void print_gsym_hyp(FILE *stream, const gsym_t *g);
