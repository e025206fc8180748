// threshold_presearch.h -- the threshold searches of a growing step, run ahead side by side.
// A growing step values every refinement of its form on one held view, one after another, and
// each threshold search there walks the view once. On a view too small for a search to split
// over the pool, those walks would leave every other thread idle: instead the step's threshold
// searches run ahead as one batch on the pool, each on work areas of its own (a lane), and the
// valuations take what they found while the view stays held (free_work frees the lanes). A search's answer
// depends only on the view, the class, the condition's attribute and operator and the basis, so
// an answer found ahead is the one the search would give.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "rules/grammar.h"
#include "stats/information.h"
#include "stats/work.h"

// Whether a batch over view for cls may run: several threads, a view held for cls and small
// enough for lanes of its own, no trace of the searches, single instances.
bool presearch_may(const work_t *W, const vec_t *view, const symbol_t *cls);
// Whether a batch of count searches over it pays: presearch_may, and more walking than a walk
// the pool splits.
bool presearch_pays(const work_t *W, const vec_t *view, const symbol_t *cls, int count);
// Runs best_threshold ahead over view for cls with basis for every condition of conds (A <= *
// or A >= *; an attribute and operator that repeat are searched once, and conds is rearranged)
// when the batch pays (presearch_pays). Otherwise nothing is run and the searches walk as
// before. Either way, what ran before answers no more.
void presearch_thresholds(work_t *W, gsym_t *conds, int count, const symbol_t *cls, const vec_t *view,
                          score_basis_t basis);

// The answer found ahead for cond over dataset for cls with basis: false when there is none
// (another view or hold, another class or basis, an attribute or operator not searched).
bool presearched_threshold(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                           score_basis_t basis, double *threshold, double *p, double *n);
