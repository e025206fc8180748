// model.h -- the model command: from a training dataset to a hypothesis.
// It weighs the classes, orders them by the class-ordering mode (-a), learns a rule list for
// each class in that order, optionally reorders the whole list (-r) and sets the default rule.
// The class order and numbers it sets stay in force for the rest of the run.
#pragma once

#include "core/vector.h"
#include "learn/hypothesis.h"
#include "learn/learner.h"

// The hypothesis learned from dataset (weights reset to 1.0 before and after), owned by the
// caller (free_hypothesis, then safe_free).
[[nodiscard]] concept_t *learn_hypothesis(learner_t *L, vec_t *dataset);
// Class_freq[i] = the weight of class i's examples (bags in MIP mode) in dataset, and
// Shares_among_all_classes for the class order of L's settings.
void class_frequencies(learner_t *L, const vec_t *dataset);
// Reorders Classes by Class_order, renumbers the classes by their new positions and keeps
// Class_freq with them.
void order_classes(learner_t *L, vec_t *dataset);
// Leaves Classes, the class numbers and Class_freq as learn_hypothesis(dataset) would, without
// learning and without a word on Out; for every Class_order but the description length, whose
// order needs the rules themselves. A cross-validation whose folds are learned in other
// processes keeps, with it, the order each fold hands on to the next.
void follow_class_order(learner_t *L, const vec_t *dataset);
