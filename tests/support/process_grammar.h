// process_grammar.h -- one grammar record for a test, fuzz driver or benchmark process.
// The programs own the grammar they load; tests load theirs into Process_grammar and read its
// tables by the names the fields have (Num_nonterminals, Nonterm_lo ...), each an alias of that
// field of Process_grammar.
#pragma once
#include "rules/grammar.h"

extern grammar_t Process_grammar;
extern vec_t *&Grammar;
extern int &Num_nonterminals;
extern symbol_t **&Nonterm_symbol;
extern int *&Nonterm_lo;
extern int *&Nonterm_hi;
extern unsigned char *&Derives_empty;
extern unsigned char *&Derives_finite;
extern int &Num_conditions;
extern int &Max_rule_level;
extern int &Suppressed_conditions;
