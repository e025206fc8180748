// information.cpp -- info and gain in both measures.
#include "stats/information.h"

#include <climits>
#include <cmath>

#include "core/settings.h"

// ln 2 written out, so that the bits are the same whatever the library's log2 does.
static const double LN2 = 0.6931471805599453;

double info(const settings_t *s, double p, double n) {
    if (s->My_entropy) return n != 0 ? n + 1 : 1 / (p + 1);
    // No positives carry no information; a ratio that is not positive (a negative weight sum
    // can make it so) counts 0 in log2_bits.
    if (p == 0) return 0;
    return log2_bits((p + n + 1) / (p + 1));
}

double gain(const settings_t *s, double I, double p, double n) {
    if (s->My_entropy) return I - info(s, p, n);
    return p * (I - info(s, p, n));
}

double gain_ceiling(double I, double p_low, double p_high, double n_low) {
    // log2(1 + n / (p + 1)) falls with p and rises with n, so the information is at least
    // that at (p_high, n_low), and p times what is left is largest at an end of p's range.
    double least = log2_bits((p_high + n_low + 1) / (p_high + 1));
    double rest = I - least;
    double ceiling = rest >= 0 ? p_high * rest : p_low * rest;
    // Far more than the few roundings of either way, even where a candidate's own information
    // is as large as a double's exponent range allows.
    return ceiling + 1e-12 * (p_high * (64 + std::fabs(I)) + std::fabs(ceiling));
}

double log2_bits(double x) {
    if (!(x > 0)) return 0;
    return std::log(x) / LN2;
}

int truncate_count(double count) {
    if (std::isnan(count)) return 0;
    if (count >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (count <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(count);
}
