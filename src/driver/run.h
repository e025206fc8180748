// run.h -- the run proper: what the learner does once everything is loaded.
// Exactly one of cross-validation (-k, -l), boosting (-B) or a single learning run with its
// report and output files; the main flow calls it once, then cleans up.
#pragma once
#include <cstdio>

#include "core/random.h"
#include "core/vector.h"
#include "driver/options.h"
#include "learn/hypothesis.h"
#include "learn/learner.h"

// Learns from train (example_t) in grammar, with a learner whose generator starts as random, and
// reports on it and on test (example_t, null when there are no test data). Both datasets stay
// the caller's; the run may reorder train.
void run_proper(const run_options_t *run, const settings_t *settings, const grammar_t *grammar,
                random_t random, vec_t *train, vec_t *test);
// Replaces L->hypothesis by the hypothesis learned from dataset and writes its listing.
void train_hypothesis(learner_t *L, vec_t *dataset);
// The report's "Test error rate:" line on stream: the error of h on test (by bags in MIP mode,
// recounting the rules' p and n there), its deviation, and the number of examples in test;
// the walk on W's pool (W may be null).
void print_test_error(FILE *stream, concept_t *h, const vec_t *test, int bags, work_t *W);
