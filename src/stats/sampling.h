// sampling.h -- views of datasets, removals, subsamples, fold shuffles and splits.
// A view is a second vec_t header over the same examples: the learner narrows data by moving
// examples past the view's count (removal swaps with the last example), never by copying, so a
// parent sharing the storage keeps every example it had, in a changed order. Every random choice
// here draws from the one generator of core/random.h, in a fixed order.
#pragma once
#include <cstdint>

#include "core/symbols.h"
#include "core/vector.h"
#include "stats/work.h"

// An empty dataset (example_t) with room for capacity examples; free with free_vec or
// free_dataset (loader.h) as its examples require.
[[nodiscard]] vec_t *new_dataset(int capacity);
// Makes *target a view of source: the same examples, count and storage.
void dataset_view(vec_t *target, const vec_t *source);
// Swaps example i with the last one and lowers the count by one.
void remove_example(vec_t *dataset, int i);
// Removes every example of class cls.
void remove_class(vec_t *dataset, const symbol_t *cls);
// Removes every example that form does not cover (example by example, MIP or not).
void keep_covered(work_t *W, const vec_t *form, vec_t *dataset);
// keep_covered by the flags of count_pn_noting (covered[i] for example i): the same examples
// kept in the same order, without testing them again. The flags follow their examples.
void keep_noted(vec_t *dataset, unsigned char *covered);
// remove_covered (remove_covered_class when cls is not null) of single instances by the flags of
// count_pn_noting: the same examples removed in the same order, without testing them again.
void remove_noted(work_t *W, const symbol_t *cls, vec_t *dataset, unsigned char *covered);
// remove_covered of bags by the bits of count_pn_noting_MIP: every instance of a noted bag goes,
// the same instances in the same order, without testing them again.
void remove_noted_bags(vec_t *dataset, const uint64_t *bags);
// Removes every covered instance (of class cls only, unless cls is null), one by one whatever
// the mode: the soft bag counts remove instances, not bags.
void remove_covered_instances(work_t *W, const symbol_t *cls, const vec_t *form, vec_t *dataset);
// Removes every example covered by form; in MIP mode every instance of every bag with a covered
// instance.
void remove_covered(work_t *W, const vec_t *form, vec_t *dataset);
// As remove_covered, counting only the covered examples of class cls: in MIP mode a bag goes
// when one of its instances of class cls is covered.
void remove_covered_class(work_t *W, const symbol_t *cls, const vec_t *form, vec_t *dataset);
// Sets every weight to 1.0.
void reset_weights(vec_t *dataset);

// Fills *sample (created on the first call with size slots when null; the caller owns it and
// frees it with free_vec, never free_dataset, because its examples share the dataset's inst
// vectors) with size examples of dataset drawn without replacement for target class cls, the
// weights scaled so that the total approximates the dataset's; 1 <= size < the example count.
// With positives below 0.2 of the examples, k = min(npos, max(1, size / 5)) positives are drawn
// first; no positive then ends the run through the fatal path. Only the one-stage draw permutes
// the dataset's storage. Valid until the next call.
void subsample(work_t *W, const symbol_t *cls, int size, vec_t *dataset, vec_t **sample);
// The same over bags, size counting bags (more than the bags draws every bag); the sample then
// holds every instance of the drawn bags, in dataset order, and may exceed size entries.
// Leaves the dataset's order alone.
void subsample_MIP(work_t *W, const symbol_t *cls, int size, vec_t *dataset, vec_t **sample);

// Reorders dataset for k folds: grouped by class and partly shuffled, then dealt into k
// interleaved groups; in MIP mode whole bags in random order instead (k unused).
void shuffle_for_folds(work_t *W, vec_t *dataset, int k);
// Random order, then grouped by class: the last class of the run's order first, the first at
// the end.
void shuffle_by_class(work_t *W, vec_t *dataset);
// Empties train and test and appends copies of the examples: fold a of k (positions a*c up to
// (a+1)*c with c = n / k, the last fold running to the end) to test, the others to train.
void fold_split(const vec_t *dataset, int a, int k, vec_t *train, vec_t *test);
// Bag-level twin for data grouped by class: in each run of one class, the bags at list positions
// a*nb/k up to (a+1)*nb/k (in order of first appearance) go to test whole, the others to train.
void fold_split_MIP(const vec_t *dataset, int a, int k, vec_t *train, vec_t *test);
// shuffle_for_folds(dataset, k), then *grow becomes a view of the first (k-1)/k of the examples
// (in MIP mode: the instances of the first (k-1)/k of the bags) and *prune of the rest, each
// with capacity equal to its count.
void split_grow_prune(work_t *W, vec_t *dataset, int k, vec_t *grow, vec_t *prune);
// split_grow_prune of single instances whose weights the caller knows are whole numbers, none
// negative, summing below 2^53: then also (*p, *n) as count_pn of a form without conditions
// (covering every example) counts them on *grow for cls, gathered on the way, and 1. 0 (the
// split made all the same, *p and *n 0) when it cannot tell cls's examples apart on the way:
// MIP mode, or cls no loaded class.
int split_grow_prune_counting(work_t *W, vec_t *dataset, int k, const symbol_t *cls, vec_t *grow,
                              vec_t *prune, double *p, double *n);
