// view_statistics.h -- the statistics of many attributes over one view, gathered in one walk.
// A growing step values every refinement of its form on the same view, and each threshold or
// symbol search would walk the view again for its own attribute, reading every example's
// values anew. While a view is held, the first search that asks gathers the statistics of
// every attribute the searches asked for in the last held view, in one walk, and the other
// searches of the step read them. Single-instance searches only.
//
// The holder promises that the view keeps its examples while held; their order may change
// only where a search's answer does not depend on it (the rank slots, whose sums do not
// depend on the order of equal weights). A search that permutes the view's storage releases
// the view first.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/scratch.h"
#include "core/symbols.h"
#include "core/threads.h"
#include "core/vector.h"

// One slot per rank of a continuous attribute's values (data/value_ranks.h): the weights of the
// examples at that value, and the value.
struct rank_slot_t {
    double pos, neg;
    double value;
    int filled;
};
static_assert(std::is_trivially_copyable_v<rank_slot_t>);

// A rank slot of a held view, whose examples all weigh 1: the weights are counts, which come
// out the same in any order and take a quarter of the room.
struct count_slot_t {
    uint32_t pos, neg;
    double value;
};
static_assert(std::is_trivially_copyable_v<count_slot_t>);

// The rank slots of one attribute over a view whose examples all weigh 1: P and N the positive
// and negative weight with a known value, slots first .. last the ones filled (first > last when
// none is), each value above the one before.
struct held_ranks_t {
    const count_slot_t *slot;
    int first, last;
    double P, N;
    int unsure;  // a filled slot of -0 and +0 both, whose value shows +0 where a search's own
                 // order may show -0; -1 for none
};

// One symbol of a symbolic attribute over a view, with the weights of its examples.
struct listed_symbol_t {
    symbol_t *symbol;
    double pos, neg;
};
static_assert(std::is_trivially_copyable_v<listed_symbol_t>);

// The symbol statistics of one symbolic attribute over a view: its symbols in the order the
// view meets them first, and P and N the weights of the examples with a known value.
struct held_symbols_t {
    const listed_symbol_t *list;
    int count;
    double P, N;
};

// A hold and its work areas, kept from one hold to the next and only grown.
struct view_hold_t {
    scratch_t attrs;    // what the hold knows of each attribute; the marks of the
                        // attributes asked for outlive a hold
    const vec_t *view;  // the held view as it was when held; null when none is
    const void *view_data;
    int count;
    const symbol_t *cls;
    int unit_weights;  // every example of the held view weighs 1
    int walks;         // under this hold
    scratch_t slots;   // count_slot_t: the rank slots of the gathered continuous attributes
    size_t slots_used;
    scratch_t order, list;  // per gathered symbolic attribute, an entry per value number (or
    size_t symbols_used;    // code) in each: its place in the list (-1 while not met), the list
    scratch_t keys;         // uint32_t per example of the view: its row of value codes, times
                            // two, plus one for the target class
    int coded;              // -1 before the keys are made; 1 when every example has a row
    unsigned holds;         // holds so far: tells one hold from the next of the same view
    scratch_t by_row;       // uint32_t, twice per example: the keys in ascending order, and the
    int rows_sorted;        // sort's other half; 1 once sorted under this hold
    int keys_ascending;     // 1 once the keys themselves are in ascending order (by_row unused)
    scratch_t tallies;      // uint32_t: the counts by code of the coded attributes of few codes
    size_t tallies_used;
};
static_assert(std::is_trivially_copyable_v<view_hold_t>);

// Holds view for target class cls until release_view_statistics. Nothing is gathered yet.
void hold_view_statistics(view_hold_t *V, const vec_t *view, const symbol_t *cls);
// Ends the hold; the searches walk their views again.
void release_view_statistics(view_hold_t *V);
// Whether dataset is the view held, for cls: searches that keep gathers of their own tell a
// hold from the next by V->holds.
bool view_held(const view_hold_t *V, const vec_t *dataset, const symbol_t *cls);

// The rank slots of attr over dataset for cls, gathered now if need be: false when dataset is
// not the held view (or cls not its class), a weight is not 1, attr has no ranks worth
// using, or its ranks do not order its values; the search then does its own walk.
// A walk of many examples splits over pool's threads by attribute, which changes no sum.
bool held_rank_slots(view_hold_t *V, thread_pool_t *pool, const vec_t *dataset, const symbol_t *cls, int attr,
                     held_ranks_t *out);
// The symbol statistics of attr over dataset for cls, gathered now if need be: false when
// dataset is not the held view, attr is not symbolic or holds a value of another kind.
bool held_symbol_stats(view_hold_t *V, thread_pool_t *pool, const vec_t *dataset, const symbol_t *cls,
                       int attr, held_symbols_t *out);

// The keys of the held view's examples (each its row of value codes times two, plus one when it
// is of class cls) in ascending order, made now if need be: a walk over a column then reads it
// front to back. False when dataset is not the held view, or an example has no row or a weight
// not 1. For the walks whose sums do not depend on the examples' order.
bool held_keys_by_row(view_hold_t *V, thread_pool_t *pool, const vec_t *dataset, const symbol_t *cls,
                      const uint32_t **keys);

// Ends any hold and frees the work areas.
void free_view_statistics(view_hold_t *V);
