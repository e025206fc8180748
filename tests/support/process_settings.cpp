// process_settings.cpp -- the settings record of a test process and the names of its fields.
#include "support/process_settings.h"

// Keeps one process-wide settings object whose fields can also be used as plain globals, so a
// write through either name shows through the other. constinit demands that default_settings() be
// evaluated at compile time, so the record is filled before any dynamic initializer runs.
constinit settings_t Settings = default_settings();
// A reference here must have its field's exact type: an int & cannot bind to a double field.
int &Trace_level = Settings.Trace_level;
int &Noisy = Settings.Noisy;
int &Optimizations = Settings.Optimizations;
double &Max_decompression = Settings.Max_decompression;
int &Min_coverage = Settings.Min_coverage;
double &FP_cost = Settings.FP_cost;
double &FN_cost = Settings.FN_cost;
double &Theory_cost_factor = Settings.Theory_cost_factor;
int &Max_sample = Settings.Max_sample;
int &Discretize_intervals = Settings.Discretize_intervals;
int &Allow_neq_nominal = Settings.Allow_neq_nominal;
int &Allow_neq_set = Settings.Allow_neq_set;
int &Class_order = Settings.Class_order;
int &Hazard = Settings.Hazard;
int &MIP = Settings.MIP;
double &MIP_error = Settings.MIP_error;
int &Redundant_literals = Settings.Redundant_literals;
int &Force_refinement = Settings.Force_refinement;
int &Improve_numerical = Settings.Improve_numerical;
int &Improve_symbolic = Settings.Improve_symbolic;
int &Attribute_comparison = Settings.Attribute_comparison;
int &My_entropy = Settings.My_entropy;
int &Reorder_rules = Settings.Reorder_rules;
int &Vote_classification = Settings.Vote_classification;

// Assigns into the existing object, so the references stay bound: after Trace_level = 2, this call
// makes Trace_level read its default again.
void set_default_settings() { Settings = default_settings(); }
