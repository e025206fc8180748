// settings.h -- the global settings that steer learning.
// Written by set_default_settings and then only by the option parser (and the few rewrites
// named below); read everywhere else for the rest of the run.
#pragma once

// Class orderings (Class_order).
enum { ORDER_GIVEN = 0, ORDER_MDL = 1, ORDER_INCREASING = 2, ORDER_DECREASING = 3, ORDER_ENTROPY = 4 };

extern int Trace_level;            // commentary detail 0..4 (-v)
extern int Noisy;                  // 1 expect noisy data (-n), 0 clean (-c)
extern int Optimizations;          // optimisation passes (-O); the model command may rewrite it
extern double Max_decompression;   // bits of description length (-D)
extern int Min_coverage;           // least examples a rule must cover, at least 1 (-F)
extern double FP_cost;             // cost of a false positive, from the loss ratio (-L)
extern double FN_cost;             // cost of a false negative, from the loss ratio (-L)
extern double Theory_cost_factor;  // multiplier of the theory's coding cost (-S)
extern int Max_sample;             // subsample size in choosing tests; 0 none (-M)
extern int Discretize_intervals;   // equal-frequency segments asked for; 0 none (-I)
extern int Allow_neq_nominal;      // allow != on nominal attributes (-!n)
extern int Allow_neq_set;          // allow !~ on set-valued attributes (-!s)
extern int Class_order;            // ORDER_* (-a); boosting rewrites it
extern int Hazard;                 // percentage of chance in choosing premises (-H)
extern int MIP;                    // multiple-instance mode (-m)
extern double MIP_error;           // per-instance error of the bag-level counts (-E)
extern int Redundant_literals;     // times the best redundant condition is added (-A)
extern int Force_refinement;       // non-zero: force refinement, at most this many conditions (-f)
extern int Improve_numerical;      // allow numerical improvements of conditions (-in)
extern int Improve_symbolic;       // allow symbolic improvements, with symbol sets (-is)
extern int Attribute_comparison;   // allow attribute-to-attribute conditions (-C)
extern int My_entropy;             // entropy variant (n+1)/(p*p+1) in refinement values (-y)
extern int Reorder_rules;          // allow rule reordering (-r)
extern int Vote_classification;    // voting classification of bags in CV and boosting (-V)

// Puts every setting above back to its default. Called before option parsing and by tests.
void set_default_settings();
