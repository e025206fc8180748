// information.h -- the two scores every choice of the learner is made with.
// info(p, n) is the information of a rule covering weight p of positives and n of negatives;
// gain(I, p, n) is what such a rule earns over a rule of information I. My_entropy (-y) of the
// settings given switches both to the alternative measures.
#pragma once

#include <cmath>

#include "core/settings.h"

// What the threshold, symbol and refinement searches score a candidate against: by its gain
// over a rule of information I (by_gain 1), or by a plain score that ignores I (0). The grower
// scores by gain while its rule still covers negatives, the improver while the generic rule
// does, the redundant-condition step never.
struct score_basis_t {
    double I;
    int by_gain;
};

// Default: log2((p + n + 1) / (p + 1)), and 0 when p is 0 or the ratio is not positive.
// My_entropy: n + 1 when n != 0, else 1 / (p + 1).
double info(const settings_t *s, double p, double n);
// Default: p * (I - info(p, n)). My_entropy: I - info(p, n).
double gain(const settings_t *s, double I, double p, double n);

// The score of a search candidate covering (p, n): gain(basis.I, p, n) by gain, else the plain
// score p - n / (total + 1), total being what the search divides by (p + n for symbols and
// attributes, the weight of the whole search for thresholds). Inline: the plain score is one
// division, and a sweep scores every distinct value.
inline double search_score(const settings_t *s, score_basis_t basis, double p, double n, double total) {
    return basis.by_gain ? gain(s, basis.I, p, n) : p - n / (total + 1);
}

// Whether gain_ceiling bounds search_score(s, basis, ...): it scores by the default gain,
// against a finite I.
inline bool gain_bounded(const settings_t *s, score_basis_t basis) {
    return basis.by_gain && !s->My_entropy && std::isfinite(basis.I);
}

// A score the default gain (I finite) of no (p, n) with whole p in p_low .. p_high and whole
// n >= n_low exceeds (all of them whole, not negative, below 2^53), the rounding of gain's
// bits included: a sweep skips a run of candidates that cannot beat the best it has.
double gain_ceiling(double I, double p_low, double p_high, double n_low);

// The base-2 logarithm of x in bits, and 0 when x is not positive (NaN included): a probability
// of 0 or a ratio that is not positive contributes nothing to a code length.
double log2_bits(double x);

// A count truncated toward zero for an integer test or a "%d" trace; counts beyond the int
// range (huge weights in a data file) stop at its ends, and NaN gives 0.
int truncate_count(double count);
