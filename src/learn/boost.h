// boost.h -- boosting (-B T): T weak hypotheses, each voting with the weight log2(1/beta).
// Each iteration learns a hypothesis, measures its training error epsilon, lowers the weight
// of the units it classifies right by beta = epsilon / (1 - epsilon) and adds its predictions
// to a vote table per unit (example, or bag in MIP mode; a unit is represented by its first
// instance in dataset order). The combined vote's errors are reported after every iteration.
#pragma once

#include "core/vector.h"
#include "learn/hypothesis.h"
#include "learn/learner.h"

// T iterations on train (weights changed in place), reported on test too when it is given and
// not empty; L->hypothesis is the one each training call leaves. Iterations after the first
// learn with the classes in the order the first one chose.
void boost(learner_t *L, int T, vec_t *train, const vec_t *test, const trainer_t *trainer);
// Adds h's votes (h may be null) with weight log2(1/beta) to votes (a row of one double per
// class for every bag number) and returns the weight of the units whose voted class (the
// largest vote, the later class on ties) is not their class.
double boost_vote_error(const work_t *W, const concept_t *h, double beta, const vec_t *dataset,
                        double *votes);
