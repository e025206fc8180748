// settings.cpp -- the settings and their defaults, in one place.
#include "core/settings.h"

// Defines the global settings without initialisers and fills them in one function, which a static
// initialiser calls at start-up and later calls repeat as a reset. Until that initialiser runs
// they are all zero, so static initialisers in other source files cannot count on the defaults.
int Trace_level;
int Noisy;
int Optimizations;
double Max_decompression;
int Min_coverage;
double FP_cost;
double FN_cost;
double Theory_cost_factor;
int Max_sample;
int Discretize_intervals;
int Allow_neq_nominal;
int Allow_neq_set;
int Class_order;
int Hazard;
int MIP;
double MIP_error;
int Redundant_literals;
int Force_refinement;
int Improve_numerical;
int Improve_symbolic;
int Attribute_comparison;
int My_entropy;
int Reorder_rules;
int Vote_classification;

// A new setting needs its line here too: without one it starts at zero and keeps its last value
// through a reset.
void set_default_settings() {
    Trace_level = 0;
    Noisy = 1;
    Optimizations = 2;
    Max_decompression = 64.0;
    Min_coverage = 2;
    FP_cost = 1.0;
    FN_cost = 1.0;
    Theory_cost_factor = 1.0;
    Max_sample = 0;
    Discretize_intervals = 0;
    Allow_neq_nominal = 0;
    Allow_neq_set = 0;
    Class_order = ORDER_INCREASING;
    Hazard = 0;
    MIP = 0;
    MIP_error = 0.0;
    Redundant_literals = 0;
    Force_refinement = 0;
    Improve_numerical = 0;
    Improve_symbolic = 0;
    Attribute_comparison = 0;
    My_entropy = 0;
    Reorder_rules = 0;
    Vote_classification = 0;
}

// The settings hold their defaults before main runs, as statically initialised globals would.
static const int Defaults_applied = (set_default_settings(), 0);
