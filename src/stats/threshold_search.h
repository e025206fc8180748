// threshold_search.h -- the best constant of a condition A <= * or A >= * on a continuous
// attribute: one sort of the known values and one sweep over them.
// Every growing step of the learner runs these searches for every threshold candidate, so the
// pair vector and the per-bag work areas are kept in the work record (stats/work.h) and only
// grow. A candidate is scored by search_score (information.h): gain against the current rule's
// information when the basis scores by gain, else p - n / (P + N + 1), P and N being the whole
// search's positive and negative weight. Only values of the number kind take part.
#pragma once
#include <type_traits>

#include "core/symbols.h"
#include "core/vector.h"
#include "data/bags.h"
#include "rules/grammar.h"
#include "stats/information.h"
#include "stats/work.h"

// One value of a threshold search.
struct pair_t {
    double value;
    double weight;
    int positive;  // 1 when the example is of the target class
    int bag;       // the example's bag number
    int smallest;  // bag-level search: 1 for the bag's smallest value, 0 for its largest
};
static_assert(std::is_trivially_copyable_v<pair_t>);

// The pairs of the last threshold search (W->threshold.pairs) are sorted: by value; in MIP mode
// equal values by bag number, then a bag's smallest before its largest. Emptied by every search.

// The threshold of cond (A <= * or A >= *) for target class cls over dataset, with the (p, n)
// of the condition so set. Among equal scores <= keeps the smallest threshold and >= the
// largest; the threshold is always a value of the data. With no negative value the answer is
// (P, 0) at the smallest value for >= and the largest for <=; with no known value 0.0 and (0, 0).
double best_threshold(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                      score_basis_t basis, double *p, double *n);
// Grows W's work areas to what a search by codes over count examples takes, on the calling
// thread: a search run on a pool thread then allocates nothing, and no thread's heap keeps
// blocks that its searches outgrew.
void reserve_code_search(work_t *W, int count);
// The same over bags: a bag satisfies A <= v when its smallest known value is <= v, A >= v when
// its largest is >= v. A run of equally good candidates gives the middle of its first and last
// value, so the threshold may fall between data values.
double best_threshold_MIP(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                          score_basis_t basis, double *p, double *n);
// Soft bag counts with per-instance error E: a bag b with c instances on the covered side counts
// E^h * (1 - E^c), h being pos_counts->flags[b] for positive instances and neg_counts->flags[b]
// for negative ones (instances already covered by earlier rules; null counters count 0).
// Hands over to best_threshold_MIP when E < 1e-9.
double best_threshold_soft(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                           score_basis_t basis, const state_array_t *pos_counts,
                           const state_array_t *neg_counts, double E, double *p, double *n);
