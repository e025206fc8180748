// work.h -- what the statistics of one learning run work with: its settings and grammar, read
// only, and the work areas of the searches, each kept for the run and only grown, so that a
// search allocates nothing once they have grown. A learner owns one; the searches of two learners never
// share.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/random.h"
#include "core/scratch.h"
#include "core/settings.h"
#include "core/symbols.h"
#include "core/threads.h"
#include "core/vector.h"
#include "data/bags.h"
#include "rules/grammar.h"
#include "stats/information.h"
#include "stats/view_statistics.h"

// What the groups of a code search hold (see best_threshold): the hold of the view they were
// made under (0: kept for no view), the attribute, whether they hold ranks for values, the
// examples with a known value, the last slot that holds a group, the slot of -0 and +0 both
// (-1 for none) and the positives.
struct code_groups_t {
    unsigned hold;
    int attr;
    bool lazy;
    int known, last, unsure;
    uint64_t positives;
};

// The threshold searches.
struct threshold_work_t {
    vec_t *pairs;          // pair_t: the pairs of the last search, sorted (see best_threshold)
    scratch_t bag_table;   // bag_range_t per bag number; a search's entries cleared after it
    vec_t *seen_bags;      // int: the bag numbers of the last bag-level search
    scratch_t known;       // soft search, int per bag: instances with a known value
    scratch_t swept;       // soft search, int per bag: instances swept so far
    scratch_t rank_slots;  // rank_slot_t per rank, clear between searches
    scratch_t radix;       // pair_t: the other half of the radix sort's ping-pong
    scratch_t histogram;   // the radix sort's digit counts
    scratch_t entries;     // a split rank search's value, rank and class per example
    // The bag-level rank searches: what a gather over a view found, for one attribute or, on a
    // held view, for every continuous attribute at once (see best_threshold_MIP).
    scratch_t gather_attrs;    // gathered_attr_t per gathered attribute
    scratch_t gather_entries;  // bag_ranks_t per gathered attribute and bag
    scratch_t gather_values;   // double per rank of each gathered attribute
    scratch_t gather_valued;   // unsigned char per rank of each: met; clear between gathers
    scratch_t bag_slots;       // bag_slot_t per rank, clear between searches
    unsigned gathered_hold;    // the hold (view_hold_t::holds) the gather was made for; 0: none
    int gathered_attrs, gathered_bags;
    bool gather_coded;          // every example of the gathered view has a row of value codes
    scratch_t code_keys;        // uint32_t, twice per example: a code search's keys and its sort's other half
    scratch_t groups;           // count_slot_t: a code search's occupied ranks
    code_groups_t kept_groups;  // what groups holds, for the next search under the same hold
    scratch_t part_of_word;     // uint8_t per 32 ranks: the part of a split code search that takes them
};

// The symbol searches: the statistics of the last rebuild, which the accessors read, and the
// per-bag words of the bag-level counts.
struct symbol_work_t {
    scratch_t stats;  // symbol_stat_t per value number
    vec_t *listed;    // psymbol_t: the symbols of the last rebuild, in first-met order
    double total_pos, total_neg;
    scratch_t bag_flags;    // unsigned per bag: the walk's state bits
    scratch_t bag_hits;     // int per bag: how many of its instances had the symbol
    scratch_t bag_symbols;  // uint64_t per bag: bit k for the k-th listed symbol
    // What a gather of bag-level statistics over a view found, for one attribute or, on a held
    // view, for every symbolic and set-valued attribute at once (see symbol_stats_MIP).
    scratch_t gather_attrs;               // gathered_symbols_t per gathered attribute
    scratch_t gather_order;               // int per gathered attribute and value number: its place in the
                                          // attribute's list plus 1, 0 while unmet; clear between gathers
    scratch_t gather_list;                // gathered_symbol_t, a list of up to 63 per gathered attribute
    scratch_t gather_masks;               // uint64_t per gathered attribute and bag: its listed symbols
                                          // counted (bit k for the k-th), and bit 63 for a known value
    unsigned gathered_hold;               // the hold (view_hold_t::holds) the gather was made for; 0: none
    int gathered_attrs, gathered_values;  // the value numbers each attribute's orders took
    bool gather_coded;                    // every example of the gathered view has a row of codes
    vec_t *set_form;                      // gsym_t: the one condition of a symbol-set search
};

// The coverage counts.
struct coverage_work_t {
    scratch_t notes;    // unsigned char per example: what count_pn_noting's form covers
    scratch_t later;    // rule_counts_t: count_ruleset_together's fresh counts
    scratch_t new_pos;  // unsigned per bag: soft_count_MIP's newly covered instances, by side
    scratch_t new_neg;
    scratch_t take_ends;        // int per rule: where count_ruleset_together_MIP's takes of a rule end
    scratch_t bag_takes;        // int per bag: the covering instances of the later rules' bags, by rule
    scratch_t bag_notes;        // uint64_t: count_pn_noting_MIP's covered bags, a bit per bag number
    scratch_t coded_forms;      // coded_form_t: the forms of a walk, coded (stats/coded_form.h)
    scratch_t coded_items;      // coded_condition_t: their items
    scratch_t split_sums;       // a split walk's sums, range by range
    scratch_t split_notes;      // unsigned char per range: a split walk's range met a weight not whole
    scratch_t instance_covers;  // a bit per instance: a bag walk's form, tested ahead on the pool
};

// What the last numbering of a gather's bags and their row order found, and for which hold of
// the held view (view_hold_t::holds; 0: no hold), so that the gathers of one hold number and
// order its bags once.
struct gather_numbering_t {
    unsigned hold;  // of the numbering
    int bags;
    bool unit_weights, coded;
    unsigned rows_hold;  // of the row order (a hold is for one class), with its answer
    bool ordered;
    view_rows_t rows;
};
static_assert(std::is_trivially_copyable_v<gather_numbering_t>);

// The first covering rule of each example through an optimisation pass (stats/later_cover.h).
struct later_cover_t {
    // int per serial number: the position of the first rule from some position on (see
    // advance_later_cover) that covers the example, the rule count when none does.
    scratch_t first;
    // unsigned char per serial number: 1 when the rule at from - 1 of the last advance covers
    // the example (its first covering rule was from - 1), for the examples advanced.
    scratch_t noted;
    // narrow_by_later_cover's lists: where each rule's list starts (int per rule position and
    // one more), the positions of the examples each rule removes (int per removal), where the
    // walk moved the examples it took from the end, and the buffer of a merge of two runs.
    scratch_t removals, positions, moved, merge;
    scratch_t coded_forms, coded_items;  // the rules coded for a start or an advance
    int serials;                         // the serial numbers it holds: 0 to serials - 1; 0 while off
};
static_assert(std::is_trivially_copyable_v<later_cover_t>);

// Samples and fold shuffles.
struct sampling_work_t {
    vec_t *positives;         // int: the positive positions (bags) a subsample draws first
    vec_t *rest;              // int: what its later draw chooses from
    scratch_t drawn;          // unsigned char per position: drawn by the first stage
    scratch_t fold_order;     // two ints per example: the fold shuffle's order of places with their groups
    scratch_t class_counter;  // int per class (and one for a class not in Classes)
    scratch_t example_group;  // int per example: its class's group in the fold shuffle, then its refill order
    // With many classes, the groups the last fold shuffle left, by place in its storage, for
    // the next one to take where the same classes are still in their places: the class symbol
    // and group of each place (-1: look it up), and the class numbers they were found with.
    scratch_t kept_class, kept_group, kept_numbers;
    scratch_t draw_divisors;  // uint64_t per divisor below 2^15: the fold shuffle's multipliers
    scratch_t
        refill_copy;  // example_t per example, up to a few MB: the refill of a shuffle with many classes
    const void *kept_data;  // the storage of place 0; null: nothing kept
    int kept_count;         // places kept
    int kept_classes;       // class_count when kept
};

struct work_t;

// A growing step's threshold searches run ahead on the pool (stats/threshold_presearch.h): the
// work areas of each thread's searches, and the answers of the last batch.
struct presearch_work_t {
    work_t *lanes;  // lane_count of them, serial; null until a batch needs them
    int lane_count;
    scratch_t answers;  // an answer per attribute and operator, told current by its stamp
    scratch_t conds;    // gsym_t: the conditions of the step's batch
    unsigned stamp;     // of the last batch; 0 while none ran
    unsigned hold;      // the view hold (view_hold_t::holds, of one view and class) of the last batch
    score_basis_t basis;
};
static_assert(std::is_trivially_copyable_v<presearch_work_t>);

struct work_t {
    const settings_t *settings;
    const grammar_t *grammar;  // read only: its conditions are the alphabet of the theory cost
    random_t random;           // the run's random source: the samples, shuffles and improvement orders
    // The classes in the order of this run (atom_t: a copy of Classes, which the model command
    // orders and the runs after it keep), and each class's number, its place there, by its
    // place in Classes (its symbol's indx).
    vec_t *classes;
    scratch_t class_numbers;
    // double per class number: the weight of each class's examples (bags under MIP) in the
    // training data, which the description lengths rest on; set by the model command.
    vec_t *class_freq;
    // 1 when a rule's share of exceptions is taken among every class (rules reordered, or the
    // entropy class order): set with class_freq for the ordering of the run.
    int shares_among_all_classes;
    coverage_work_t coverage;
    later_cover_t later_cover;
    sampling_work_t sampling;
    view_hold_t view;
    threshold_work_t threshold;
    symbol_work_t symbols;
    // The bags of a gather's view, numbered, and the view's row order: each gather's (bag ranks,
    // symbol statistics) for its own walk alone, which leaves its findings by bag number.
    view_bags_t gather_bags;
    row_order_t gather_rows;
    gather_numbering_t gather_numbering;
    vec_t *new_conditions;    // gsym_t: the conditions a valued refinement adds
    vec_t *fixed_conditions;  // gsym_t: what narrows the view while wildcards are set
    thread_pool_t pool;       // the threads that long walks split over (settings->Threads)
    presearch_work_t presearch;
};
static_assert(std::is_trivially_copyable_v<work_t>);

// The bags of dataset numbered into W->gather_bags for a gather (number_view_bags, which sets
// *unit_weights and *coded): once for each hold, hold not 0 the held view's holds; a gather
// outside a hold (hold 0) numbers anew.
int number_gather_bags(work_t *W, const vec_t *dataset, unsigned hold, bool *unit_weights, bool *coded);
// order_view_by_rows of the bags number_gather_bags numbered last, for cls, into *rows: likewise
// once for each hold.
bool order_gather_rows(work_t *W, const vec_t *dataset, int bags, const symbol_t *cls, unsigned hold,
                       view_rows_t *rows);

// Makes W->classes the classes of Classes when it does not hold them all yet: every class at
// the first call, in Classes' order; later, the classes added since, after the others.
void take_classes(work_t *W);
// How many classes W's run knows.
inline int class_count(const work_t *W) { return W->classes != nullptr ? vmax(W->classes) : 0; }
// The number of class c in the order of W's run; -1 for no class (null, or a symbol that is no
// class of Classes).
inline int class_number(const work_t *W, const symbol_t *c) {
    if (c == nullptr || c->indx < 0 || c->indx >= class_count(W)) return -1;
    return static_cast<const int *>(W->class_numbers.data)[c->indx];
}
// The class numbered k in the order of W's run.
inline symbol_t *class_at(const work_t *W, int k) { return vref(atom_t, W->classes, k)->sym; }

// Work areas for these settings and this grammar, none allocated yet.
work_t new_work(const settings_t *settings, const grammar_t *grammar);
// Frees every work area; the settings and the grammar stay the caller's.
void free_work(work_t *W);
