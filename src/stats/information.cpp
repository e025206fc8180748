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

double search_score(const settings_t *s, score_basis_t basis, double p, double n, double total) {
    return basis.by_gain ? gain(s, basis.I, p, n) : p - n / (total + 1);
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
