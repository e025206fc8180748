// run.h -- the run proper: what the learner does once everything is loaded.
// Exactly one of cross-validation (-k, -l), boosting (-B) or a single learning run with its
// report and output files; the main flow calls it once, then cleans up.
#pragma once
#include "core/vector.h"
#include "driver/options.h"

// Learns from train (example_t) and reports on it and on test (example_t, null when there are
// no test data). Both datasets stay the caller's; the run may reorder train.
void run_proper(const run_options_t *run, vec_t *train, vec_t *test);
