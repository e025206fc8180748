// process_grammar.cpp -- the grammar record of a test process and the names of its fields.
#include "support/process_grammar.h"

constinit grammar_t Process_grammar = {};
vec_t *&Grammar = Process_grammar.Grammar;
int &Num_nonterminals = Process_grammar.Num_nonterminals;
symbol_t **&Nonterm_symbol = Process_grammar.Nonterm_symbol;
int *&Nonterm_lo = Process_grammar.Nonterm_lo;
int *&Nonterm_hi = Process_grammar.Nonterm_hi;
unsigned char *&Derives_empty = Process_grammar.Derives_empty;
unsigned char *&Derives_finite = Process_grammar.Derives_finite;
int &Num_conditions = Process_grammar.Num_conditions;
int &Max_rule_level = Process_grammar.Max_rule_level;
int &Suppressed_conditions = Process_grammar.Suppressed_conditions;
