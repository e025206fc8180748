// refinement_value.h -- what a refinement of the current rule is worth, with the best constants
// for its wildcard conditions.
// A refinement adds a stretch of grammar symbols to the current form; its value is the gain of
// the new conditions on the data the current rule covers (a view, or a subsample of it). The
// constants of new wildcard conditions are chosen here, by the threshold and symbol searches,
// and written into the refined form, so the grower keeps them when it adopts the refinement.
// Counters are the per-bag counts of instances covered by earlier rules (coverage.h), or null.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "data/bags.h"
#include "rules/grammar.h"
#include "rules/refinement.h"
#include "stats/information.h"
#include "stats/work.h"

// The value of refined (gsym_t) over current for target class cls on view: gain(I, p, n) of its
// new conditions scoring by gain, else their p; 0 when refined is shorter than current or adds
// no condition. repeated is set when the refinement repeats an earlier condition's attribute and
// operator: its wildcards then take only a compared attribute (with Attribute_comparison).
double refinement_value(work_t *W, vec_t *refined, const symbol_t *cls, vec_t *view, const vec_t *current,
                        score_basis_t basis, const state_array_t *pos_counts, const state_array_t *neg_counts,
                        int repeated);
// Runs ahead, side by side, the threshold searches that refinement_value will make for the
// refinements of R over current on view for cls with basis, when that pays (see
// threshold_presearch.h); the valuations then take their answers.
void presearch_refinements(work_t *W, const refiner_t *R, const vec_t *current, const symbol_t *cls,
                           const vec_t *view, score_basis_t basis);
// 1 when refinement_value of refined over current only reads the view, whatever it holds, and
// cannot end the run: it adds conditions without symbol sets, and at most one open wildcard
// that the threshold or symbol search values (several wildcards reorder the view's storage).
int refinement_value_only_reads(work_t *W, const vec_t *refined, const vec_t *current);
// The conditions refined adds to current (the stretch that replaced a nonterminal of current),
// in out; none when refined is shorter. An example current covers is covered by refined when
// these conditions cover it.
void added_conditions(const vec_t *refined, const vec_t *current, vec_t *out);
// Gives every wildcard condition of form its best constant on view and returns the (p, n) of the
// whole form there. Several wildcards are valued in form order, each on the examples covered by
// the fixed conditions and by the wildcards valued before it (view's storage is reordered); that
// is not done with counters, which end the run.
void set_wildcards(work_t *W, vec_t *form, const symbol_t *cls, vec_t *view, score_basis_t basis,
                   const state_array_t *pos_counts, const state_array_t *neg_counts, int repeated, double *p,
                   double *n);
// The constant of one wildcard condition on view: a compared attribute (Attribute_comparison)
// when it scores strictly better than the threshold or symbol found, else that threshold (a
// number atom) or symbol; an empty constant (number 0) with (0, 0) when there is none.
atom_t best_constant(work_t *W, const gsym_t *cond, const symbol_t *cls, vec_t *view, score_basis_t basis,
                     const state_array_t *pos_counts, const state_array_t *neg_counts, int repeated,
                     double *p, double *n);
