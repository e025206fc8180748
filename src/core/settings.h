// settings.h -- the settings that steer learning, as one record.
// The learner's command line fills a settings_t once (main owns it); everything after reads it
// through a const settings_t *, so that nothing a run does changes how the rest of it learns,
// and two runs with settings of their own can learn side by side. No layer keeps a settings
// record of its own: each operation is handed the one it reads.
#pragma once

// Class orderings (Class_order).
enum { ORDER_GIVEN = 0, ORDER_MDL = 1, ORDER_INCREASING = 2, ORDER_DECREASING = 3, ORDER_ENTROPY = 4 };

struct settings_t {
    int Trace_level;            // commentary detail 0..4 (-v)
    int Noisy;                  // 1 expect noisy data (-n), 0 clean (-c)
    int Optimizations;          // optimisation passes (-O)
    double Max_decompression;   // bits of description length (-D)
    int Min_coverage;           // least examples a rule must cover, at least 1 (-F)
    double FP_cost;             // cost of a false positive, from the loss ratio (-L)
    double FN_cost;             // cost of a false negative, from the loss ratio (-L)
    double Theory_cost_factor;  // multiplier of the theory's coding cost (-S)
    int Max_sample;             // subsample size in choosing tests; 0 none (-M)
    int Discretize_intervals;   // equal-frequency segments asked for; 0 none (-I)
    int Allow_neq_nominal;      // allow != on nominal attributes (-!n)
    int Allow_neq_set;          // allow !~ on set-valued attributes (-!s)
    int Class_order;            // ORDER_* (-a)
    int Hazard;                 // percentage of chance in choosing premises (-H)
    int MIP;                    // multiple-instance mode (-m)
    double MIP_error;           // per-instance error of the bag-level counts (-E)
    int Redundant_literals;     // times the best redundant condition is added (-A)
    int Force_refinement;       // non-zero: force refinement, at most this many conditions (-f)
    int Improve_numerical;      // allow numerical improvements of conditions (-in)
    int Improve_symbolic;       // allow symbolic improvements, with symbol sets (-is)
    int Attribute_comparison;   // allow attribute-to-attribute conditions (-C)
    int My_entropy;             // entropy variant (n+1)/(p*p+1) in refinement values (-y)
    int Reorder_rules;          // allow rule reordering (-r)
    int Vote_classification;    // voting classification of bags in CV and boosting (-V)
    int Threads;                // threads that long walks split over; 0 the online cores (-j)
};

// Every setting at its default.
constexpr settings_t default_settings() {
    return settings_t{
        .Trace_level = 0,
        .Noisy = 1,
        .Optimizations = 2,
        .Max_decompression = 64.0,
        .Min_coverage = 2,
        .FP_cost = 1.0,
        .FN_cost = 1.0,
        .Theory_cost_factor = 1.0,
        .Max_sample = 0,
        .Discretize_intervals = 0,
        .Allow_neq_nominal = 0,
        .Allow_neq_set = 0,
        .Class_order = ORDER_INCREASING,
        .Hazard = 0,
        .MIP = 0,
        .MIP_error = 0.0,
        .Redundant_literals = 0,
        .Force_refinement = 0,
        .Improve_numerical = 0,
        .Improve_symbolic = 0,
        .Attribute_comparison = 0,
        .My_entropy = 0,
        .Reorder_rules = 0,
        .Vote_classification = 0,
        .Threads = 0,
    };
}
