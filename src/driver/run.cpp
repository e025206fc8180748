// run.cpp -- the run proper.
// The learner itself (model command, hypothesis, cross-validation, boosting) is not built yet,
// so for now this step does nothing: a run loads everything, serves -G and -N, and then ends
// normally without learning and without creating <stem>.hyp or <stem>.ntx.
#include "driver/run.h"

void run_proper(const run_options_t *run, vec_t *train, vec_t *test) {
    (void)run;
    (void)train;
    (void)test;
}
