// learner.h -- what one learning run works with, in one record.
// A learner reads its settings through a const pointer and owns everything a run changes as
// it learns: the hypothesis last learned and the symbol sets of its conditions, the refiner's
// candidates, the statistics' work record (with the run's class order and random generator),
// and the working samples and work areas of growing, pruning and revising. Nothing a run
// changes lives in a global, so two learners can learn side by side on two threads.
#pragma once

#include <cstdint>

#include "core/scratch.h"
#include "core/settings.h"
#include "core/vector.h"
#include "rules/refinement.h"
#include "rules/symbol_sets.h"
#include "stats/work.h"

struct concept_t;

struct learner_t {
    const settings_t *settings;  // read only; the caller's, and it outlives the learner
    const grammar_t *grammar;    // read only, as the settings: the grammar rules are grown in
    concept_t *hypothesis;       // the last one train_hypothesis learned; null before
    // The symbol sets of the conditions learned since the collector was last emptied: the
    // hypotheses a learner gives hold them, so they go when it learns anew or is freed.
    symbol_set_collector_t symbol_sets;

    refiner_t refiner;  // the candidates of the last refinement or generalisation
    work_t work;        // the statistics' work areas, on the same settings

    // Work areas kept for the run, each only grown.
    vec_t *grow_sample;               // the grower's working sample (-M)
    vec_t *step_conditions;           // gsym_t: what the grower's chosen refinement adds
    vec_t *simplify_sample;           // the simplifier's working sample
    scratch_t generalization_counts;  // the simplifier's one-walk totals, per generalisation
    scratch_t generalization_values;  // their values
    vec_t *revision_sample;           // the sample a revision choice is judged on
    unsigned char *cover_notes;       // what the rule a covering pass just counted covers, per
                                      // example of W (in the coverage work area)
    const uint64_t *cover_bag_notes;  // the same for bags, a bit per bag number
    vec_t *start_form;                // gsym_t: the redundant-condition step's start form
    vec_t *class_key;                 // double per class of Classes: what the class order sorts by
    // The storage of the examples whose weights are whole numbers, none negative, summing below
    // 2^53 (whole_count of them from whole_first; null and 0 when none are known to be): the
    // model command's training data while it learns the rule lists, every weight 1.0. Their
    // class totals are then exact in any order, so they can be gathered where they are cheap.
    const void *whole_first;
    int whole_count;
};

// 1 when every example of view lies in the storage of L's whole weights.
inline int weights_whole(const learner_t *L, const vec_t *view) {
    if (L->whole_first == nullptr || view->data == nullptr) return 0;
    uintptr_t first = reinterpret_cast<uintptr_t>(L->whole_first),
              data = reinterpret_cast<uintptr_t>(view->data);
    uintptr_t item = static_cast<uintptr_t>(view->item_sz);
    return data >= first && data + static_cast<uintptr_t>(view->max) * item <=
                                first + static_cast<uintptr_t>(L->whole_count) * item;
}

// How the repeated runs (cross-validation, boosting) learn and measure: learn replaces
// L->hypothesis by one learned from dataset and prints it; error gives the error fraction of
// L->hypothesis on dataset.
struct trainer_t {
    void (*learn)(learner_t *L, vec_t *dataset);
    double (*error)(learner_t *L, vec_t *dataset);
};

// 1 when what is learned from a dataset of the given number of examples with these settings
// depends on the random numbers drawn: a growing/pruning split (noisy data), a subsample for
// choosing tests, the visiting order of improvements (drawn whenever a revision is improved,
// but only the -i options let the order matter). Every draw that can change what is learned
// must be named here: cross-validation learns folds in other processes only when none can,
// and the folds then learn what they would learn in turn.
int learning_draws_random(const settings_t *settings, int examples);

// A learner with the given settings and grammar (both the caller's, outliving it) and no work
// areas yet.
learner_t new_learner(const settings_t *settings, const grammar_t *grammar);
// The learner learns from now on with these settings (the caller's, outliving it).
void use_settings(learner_t *L, const settings_t *settings);
// Frees everything the learner owns (its hypothesis and symbol sets too); the settings and the
// grammar stay the caller's.
void free_learner(learner_t *L);
