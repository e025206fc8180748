// boost.h -- boosting (-B T): T weak hypotheses, each voting with the weight log2(1/beta).
// Each iteration learns a hypothesis, measures its training error epsilon, lowers the weight
// of the units it classifies right by beta = epsilon / (1 - epsilon) and adds its predictions
// to a vote table per unit (example, or bag in MIP mode; a unit is represented by its first
// instance in dataset order). The combined vote's errors are reported after every iteration.
#pragma once

#include "core/vector.h"
#include "learn/hypothesis.h"

typedef void (*boost_train_fn)(vec_t *dataset);    // learns into the holder, and prints
typedef double (*boost_error_fn)(vec_t *dataset);  // the holder's error fraction on dataset

// T iterations on train (weights changed in place), reported on test too when it is given and
// not empty; *holder is the hypothesis each training call leaves.
void boost(int T, vec_t *train, const vec_t *test, boost_train_fn learn, boost_error_fn error,
           concept_t **holder);
// Adds h's votes (h may be null) with weight log2(1/beta) to votes (a row of one double per
// class for every bag number) and returns the weight of the units whose voted class (the
// largest vote, the later class on ties) is not their class.
double boost_vote_error(const concept_t *h, double beta, const vec_t *dataset, double *votes);
