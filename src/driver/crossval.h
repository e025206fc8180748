// crossval.h -- estimating the error by cross-validation (-k n folds, -l leave-one-out).
// The data are split into folds (whole bags in MIP mode); a hypothesis is learned on all folds
// but one and measured on the one held out, for every fold in turn, and the run ends with the
// average error and learning time, each with its deviation.
#pragma once

#include "core/vector.h"
#include "learn/learner.h"

// Worker processes that learn folds side by side: 0 (the default) one per online processor, 1
// none (every fold learned in this process). Folds go to workers only when no random number
// drawn while a fold learns can change it; the output is the same either way. Tests set it.
extern int Fold_workers;

// k folds of dataset (k of 0 or less: one fold per example, or per bag), reported to Out. Each
// fold's training and test sets are written to <fold_dir>/fold<i>.data and .test, the folder
// being created when missing; a file that cannot be written is warned about and the run goes
// on. dataset is left in the fold order. In worker processes, each fold's text reaches Out
// (and standard output and error) whole, in fold order, once the folds before it are done; a
// fold whose worker fails ends the run as that fold would have ended it, with its text and the
// status 1 (or the worker's own status).
void cross_validate(learner_t *L, int k, vec_t *dataset, const trainer_t *trainer, const char *fold_dir);
// The deviation of the k values v whose sum is sum: the standard deviation times k / (k - 1),
// over the square root of k; 0 for a single value.
double mean_deviation(const double *v, double sum, int k);
