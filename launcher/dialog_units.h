// dialog_units.h -- dialog units: the dialog is laid out in units of its font, a quarter of the
// average letter width across and an eighth of the font height down, so that it keeps its
// proportions whatever the font; these turn units into pixels.
#pragma once

// Horizontal base unit of a font whose 52 letters A-Z a-z measure letters_width pixels.
int dialog_base_x(int letters_width);
// Pixels of dialog units: a horizontal unit is a quarter of base_x, a vertical unit an eighth
// of base_y (the font height), rounded to nearest.
int dlu_to_px_x(int units, int base_x);
int dlu_to_px_y(int units, int base_y);
