// process_settings.h -- one settings record for a test, fuzz driver or benchmark process.
// The programs own their settings records; tests set up the settings a fixture hands to the
// operations it checks, and set them by the names the options have (Trace_level = 2), each an
// alias of that field of Settings.
#pragma once
#include "core/settings.h"

extern settings_t Settings;
extern int &Trace_level;
extern int &Noisy;
extern int &Optimizations;
extern double &Max_decompression;
extern int &Min_coverage;
extern double &FP_cost;
extern double &FN_cost;
extern double &Theory_cost_factor;
extern int &Max_sample;
extern int &Discretize_intervals;
extern int &Allow_neq_nominal;
extern int &Allow_neq_set;
extern int &Class_order;
extern int &Hazard;
extern int &MIP;
extern double &MIP_error;
extern int &Redundant_literals;
extern int &Force_refinement;
extern int &Improve_numerical;
extern int &Improve_symbolic;
extern int &Attribute_comparison;
extern int &My_entropy;
extern int &Reorder_rules;
extern int &Vote_classification;

// Puts Settings back to its defaults.
void set_default_settings();
