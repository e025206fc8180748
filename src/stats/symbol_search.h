// symbol_search.h -- the best constant of a nominal or set condition (A = *, A != *, A ~ *,
// A !~ *), a second attribute to compare with, and greedy symbol sets.
// All of them read one table of symbol statistics (the work record's), rebuilt by every symbol search: for
// each value symbol met, its positive and negative weight, and the totals P and N of the
// examples (bags) whose value is known. Results must be used before the next search. Only
// values of the symbol and set kinds take part; a symbol repeated in one set counts once.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "data/bags.h"
#include "rules/grammar.h"
#include "stats/information.h"
#include "stats/work.h"

// Rebuilds the statistics of attribute attr over dataset for target class cls. The symbols
// are listed in the order they are first met.
void symbol_stats(work_t *W, const symbol_t *cls, int attr, const vec_t *dataset);
// The bag-level twin: P and N count each bag once, by its first instance with a known value.
// A symbol's weights count each bag once, by its first instance with the symbol, when
// E < 1e-9; otherwise every such instance adds w * (1 - E) * E^(h + m), h being the bag's
// count of earlier covered instances on the side of the instance's class (pos_counts or
// neg_counts, null for none) and m the bag's earlier instances with the symbol.
void symbol_stats_MIP(work_t *W, const symbol_t *cls, int attr, const vec_t *dataset,
                      const state_array_t *pos_counts, const state_array_t *neg_counts, double E);

int stats_symbol_count(work_t *W);                   // symbols listed by the last rebuild
symbol_t *stats_symbol(work_t *W, int i);            // the i-th of them, 0 <= i < stats_symbol_count()
void stats_totals(work_t *W, double *P, double *N);  // the known examples (bags), by class
// (p, n) of A = s and A ~ s: the symbol's own weights; of A != s and A !~ s: the rest of P, N.
void symbol_pn(work_t *W, const symbol_t *s, double *p, double *n);
void symbol_pn_neg(work_t *W, const symbol_t *s, double *p, double *n);
// gain(I, p, n) of those pairs.
double symbol_gain(work_t *W, const symbol_t *s, double I);
double symbol_gain_neg(work_t *W, const symbol_t *s, double I);

// The value symbol of cond (=, !=, ~ or !~ with "*") of best score over dataset, the first met
// winning ties, with its (p, n); null and (0, 0) when no symbol is met. In MIP mode the counts
// are bag-level with E = MIP_error and the counters given (may be null).
symbol_t *best_symbol(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                      score_basis_t basis, const state_array_t *pos_counts, const state_array_t *neg_counts,
                      double *p, double *n);
// The attribute after cond's in Names order, in the same group, of the same kind (both nominal
// for = and !=, both continuous for <= and >=), whose comparison with cond's attribute scores
// best (the first wins ties); null when there is none. *score, *p and *n are its score and
// counts (in MIP mode a bag counts once, by its first instance that satisfies the comparison).
symbol_t *best_attribute(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                         score_basis_t basis, double *score, double *p, double *n);
// A set of symbols for cond (= or ~, any other operator ends the run), grown greedily on a
// view of dataset whose examples (bags) it removes as they are covered; dataset's storage is
// reordered. Returns the set (a new vector of psymbol_t, the caller's) when it has two symbols
// or more; with one symbol that symbol becomes cond's value and the result is null, as it is
// when no symbol is met. (p, n) are the set's counts; by_gain as in score_basis_t.
vec_t *best_symbol_set(work_t *W, gsym_t *cond, const symbol_t *cls, vec_t *dataset, int by_gain, double *p,
                       double *n);
