// dialog_units.cpp -- dialog units to pixels.
#include "dialog_units.h"

int dialog_base_x(int letters_width) { return (letters_width / 26 + 1) / 2; }

// units * base / divisor rounded to nearest, halves away from zero.
static int scale_rounded(int units, int base, int divisor) {
    long long v = static_cast<long long>(units) * base;
    long long q = (v >= 0 ? v + divisor / 2 : v - divisor / 2) / divisor;
    return static_cast<int>(q);
}

int dlu_to_px_x(int units, int base_x) { return scale_rounded(units, base_x, 4); }

int dlu_to_px_y(int units, int base_y) { return scale_rounded(units, base_y, 8); }
