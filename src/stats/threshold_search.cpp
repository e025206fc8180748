// threshold_search.cpp -- thresholds for single instances, for bags, and with soft bag counts.
// Each search fills Pairs, sorts it once and sweeps the groups of equal values in ascending
// order, keeping the weights below, at and above the group's value. The per-bag work areas are
// indexed by bag number; a search clears only the entries of the bags it touched, so a search
// on a small view of a large dataset costs the view's size, not the dataset's.
#include "stats/threshold_search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/threads.h"
#include "data/example.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "stats/coverage.h"
#include "stats/information.h"
#include "stats/view_statistics.h"

namespace {

// Positive and negative weight of one side of a threshold.
struct side_t {
    double pos, neg;
};

// What the bag-level search knows of one bag: the weight and class of its first instance with
// a known value, and the range of its known values.
struct bag_range_t {
    double weight;
    double smallest, largest;
    int positive;
    int seen;
};

void add(side_t *s, double w, int positive) {
    if (positive)
        s->pos += w;
    else
        s->neg += w;
}

// The pairs emptied, with room for capacity pairs; returns their storage.
pair_t *empty_pairs(threshold_work_t *t, int capacity) {
    if (t->pairs != nullptr && t->pairs->alloc < capacity) {
        free_vec(t->pairs);
        t->pairs = nullptr;
    }
    if (t->pairs == nullptr) t->pairs = new_vec(sizeof(pair_t), capacity);
    t->pairs->max = 0;
    return static_cast<pair_t *>(t->pairs->data);
}

// The pair order. Single-instance searches compare values only; bag-level ones (the settings
// given as the context ask for bags) break ties by bag number and then put a bag's smallest
// value before its largest, which orders every pair.
int compare_pairs(const void *x, const void *y, const void *settings) {
    const pair_t *a = static_cast<const pair_t *>(x);
    const pair_t *b = static_cast<const pair_t *>(y);
    if (a->value < b->value) return -1;
    if (a->value > b->value) return 1;
    if (!static_cast<const settings_t *>(settings)->MIP) return 0;
    if (a->bag != b->bag) return a->bag < b->bag ? -1 : 1;
    return b->smallest - a->smallest;
}

// Orders pair by value, keeping the order of equal values (a stable LSD radix sort on the
// values' bits, 11 at a time, skipping the digits that every value shares). Ten times fewer
// comparisons than a comparison sort on the searches' sizes, and no allocation once the
// scratch area has grown.
void radix_sort_by_value(threshold_work_t *t, pair_t *pair, int count) {
    if (count < 64) {
        std::stable_sort(pair, pair + count,
                         [](const pair_t &a, const pair_t &b) { return a.value < b.value; });
        return;
    }
    pair_t *scratch = reserve_items<pair_t>(&t->radix, static_cast<size_t>(count));
    constexpr int BITS = 11, DIGITS = 1 << BITS, PASSES = (64 + BITS - 1) / BITS;
    auto histogram = reserve_items<uint32_t[DIGITS]>(&t->histogram, PASSES);
    std::memset(histogram, 0, PASSES * sizeof *histogram);
    for (int i = 0; i < count; i++) {
        uint64_t key = double_order_key(pair[i].value);
        for (int p = 0; p < PASSES; p++) histogram[p][(key >> (p * BITS)) & (DIGITS - 1)]++;
    }
    pair_t *from = pair, *to = scratch;
    for (int p = 0; p < PASSES; p++) {
        uint32_t *slot = histogram[p];
        if (slot[(double_order_key(pair[0].value) >> (p * BITS)) & (DIGITS - 1)] ==
            static_cast<uint32_t>(count))
            continue;
        uint32_t start = 0;
        for (int d = 0; d < DIGITS; d++) {
            uint32_t size = slot[d];
            slot[d] = start;
            start += size;
        }
        for (int i = 0; i < count; i++)
            to[slot[(double_order_key(from[i].value) >> (p * BITS)) & (DIGITS - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != pair) std::memcpy(pair, from, static_cast<size_t>(count) * sizeof(pair_t));
}

// Sorts the count pairs of a single-instance search. Where every weight is the same and equal
// values are the same bits, the order of equal values changes neither a sum nor the value a
// group shows, so any sort will do and the faster one is taken. Otherwise the program's one
// sort decides that order: the sums depend on it with unequal weights, and with both zeros it
// decides whether a group of them is written 0 or -0.
void sort_instance_pairs(work_t *W, pair_t *pair, int count, int order_free) {
    W->threshold.pairs->max = count;
    if (order_free)
        radix_sort_by_value(&W->threshold, pair, count);
    else
        sort_items_with(pair, static_cast<size_t>(count), sizeof(pair_t), compare_pairs, W->settings);
}

// Sorts the count pairs of a bag-level search. They come in bag order, a bag's smallest value
// before its largest, so a stable sort by value leaves them in the full pair order (value, bag,
// smallest first), the one order every correct sort gives.
void sort_bag_pairs(threshold_work_t *t, pair_t *pair, int count) {
    t->pairs->max = count;
    radix_sort_by_value(t, pair, count);
}

void trace_start(const work_t *W, const gsym_t *cond) {
    assert(cond->op == OPLE || cond->op == OPGE);
    if (W->settings->Trace_level < 4) return;
    std::fputs("// finding threshold for ", Out);
    print_gsym(Out, cond);
    std::fputs("\n", Out);
}

void trace_result(const work_t *W, double threshold, double best, double p, double n) {
    if (W->settings->Trace_level >= 4)
        std::fprintf(Out, "// threshold is %g [gain=%g, %d/%d]\n", threshold, best, truncate_count(p),
                     truncate_count(n));
}

// The answer when no negative weight was met: every positive, at the widest threshold.
double all_positive(const gsym_t *cond, const pair_t *pair, int count, double P, double *p, double *n) {
    *p = P;
    *n = 0;
    if (P == 0 || count == 0) return 0.0;
    return cond->op == OPGE ? pair[0].value : pair[count - 1].value;
}

// The group of equal values starting at pair[i]: one past its last pair.
int group_end(const pair_t *pair, int count, int i) {
    double v = pair[i].value;
    while (i < count && pair[i].value == v) i++;
    return i;
}

// The best candidate of a single-instance or soft sweep: greater scores win, and an equal
// score moves a >= threshold up to the later value.
struct choice_t {
    double best = -INFINITY;
    double threshold = 0.0;
    side_t pn = {0, 0};
    // Whether the candidate was taken.
    bool offer(int op, double score, double v, side_t candidate) {
        if (score > best || (score == best && op == OPGE)) {
            best = score;
            threshold = v;
            pn = candidate;
            return true;
        }
        return false;
    }
    // The chosen threshold, its counts in *p and *n, after the closing trace.
    double result(const work_t *W, double *p, double *n) const;
};

double choice_t::result(const work_t *W, double *p, double *n) const {
    trace_result(W, threshold, best, pn.pos, pn.neg);
    *p = pn.pos;
    *n = pn.neg;
    return threshold;
}

void trace_sweep(const work_t *W, double v, side_t lt, side_t eq, side_t gt, double score) {
    if (W->settings->Trace_level >= 4)
        std::fprintf(Out, "// threshold %g: lt=%g/%g,eq=%g/%g,gt=%g/%g,gain=%g\n", v, lt.pos, lt.neg, eq.pos,
                     eq.neg, gt.pos, gt.neg, score);
}

// A weight sum of the bag-level sweep that should be 0 may come out a little below it through
// rounding; a real shortfall means the sweep lost track of its bags.
double settle(double sum, double tolerance) {
    if (!(sum < 0)) return sum;  // NaN (from infinite weights) goes on as it is
    if (sum < -tolerance)
        fatal_error("error in function \"best_threshold_MIP\" : num_pos_ge or num_neg_ge < 0 !!!\n");
    return 0;
}

// The bag table with an entry for every bag number, all clear.
bag_range_t *bag_table(threshold_work_t *t) {
    void *table = try_reserve(&t->bag_table, static_cast<size_t>(max_natex() + 1), sizeof(bag_range_t));
    if (table == nullptr) fatal_error("error in \"best_threshold_MIP\" function:out of memory\n");
    return static_cast<bag_range_t *>(table);
}

// Bag numbers below this have an entry in the bag table.
int bag_table_size(const threshold_work_t *t) {
    return static_cast<int>(t->bag_table.bytes / sizeof(bag_range_t));
}

// The slots for ranks 0 .. count-1, all clear.
rank_slot_t *rank_slots(threshold_work_t *t, int count) {
    return reserve_items<rank_slot_t>(&t->rank_slots, static_cast<size_t>(count));
}

// The weights of a slot of either kind, and whether it holds any.
side_t weights_of(const rank_slot_t &s) { return side_t{s.pos, s.neg}; }
side_t weights_of(const count_slot_t &s) {
    return side_t{static_cast<double>(s.pos), static_cast<double>(s.neg)};
}
bool filled(const rank_slot_t &s) { return s.filled != 0; }
bool filled(const count_slot_t &s) { return s.pos + s.neg > 0; }

// A part of the sweep of best_threshold over rank slots: slots from .. to-1 with the weights of
// the filled slots below them, and the part's own best candidate (accepted: one was taken).
struct alignas(64) sweep_part_t {  // a cache line or more each, written by its own thread
    int from, to;
    side_t below, own;
    choice_t choice;
    int accepted;
    int slot;  // of the part's choice
};

// The sweep of rank slots, whole or in parts: P and N the weights with a known value.
template <typename slot_t>
struct sweep_t {
    const work_t *W;
    const gsym_t *cond;
    const slot_t *slot;
    double P, N;
    score_basis_t basis;
    bool bounded;  // by gain_ceiling: whole weights, the default gain, no trace of each score
    sweep_part_t *part;
};

// The weights of the filled slots from .. to-1: counts are summed as integers, an empty slot
// adding nothing.
side_t slot_weights(const count_slot_t *slot, int from, int to) {
    uint64_t pos = 0, neg = 0;
    for (int r = from; r < to; r++) {
        pos += slot[r].pos;
        neg += slot[r].neg;
    }
    return side_t{static_cast<double>(pos), static_cast<double>(neg)};
}
side_t slot_weights(const rank_slot_t *slot, int from, int to) {
    side_t w = {0, 0};
    for (int r = from; r < to; r++)
        if (filled(slot[r])) {
            w.pos += slot[r].pos;
            w.neg += slot[r].neg;
        }
    return w;
}

// The weights of the filled slots of a part.
template <typename slot_t>
void sum_part(void *context, int k) {
    sweep_t<slot_t> *S = static_cast<sweep_t<slot_t> *>(context);
    sweep_part_t *q = &S->part[k];
    q->own = slot_weights(S->slot, q->from, q->to);
}

// The running sums of a sweep: the weights below the last filled slot, at it, and above it.
struct running_t {
    side_t lt, eq, gt;
};

// The candidates of slots from .. to-1 offered to the part's choice, each slot's lt, eq and gt
// as the whole sweep gives them.
template <typename slot_t>
void offer_slots(const sweep_t<slot_t> *S, sweep_part_t *q, int from, int to, running_t *sums) {
    const gsym_t *cond = S->cond;
    side_t lt = sums->lt, eq = sums->eq, gt = sums->gt;
    for (int r = from; r < to; r++) {
        const slot_t *s = &S->slot[r];
        if (!filled(*s)) continue;
        lt.pos += eq.pos;
        lt.neg += eq.neg;
        eq = weights_of(*s);
        gt.pos -= eq.pos;
        gt.neg -= eq.neg;
        side_t candidate = cond->op == OPLE ? side_t{lt.pos + eq.pos, lt.neg + eq.neg}
                                            : side_t{gt.pos + eq.pos, gt.neg + eq.neg};
        double score = search_score(S->W->settings, S->basis, candidate.pos, candidate.neg, S->P + S->N);
        trace_sweep(S->W, s->value, lt, eq, gt, score);
        if (q->choice.offer(cond->op, score, s->value, candidate)) {
            q->accepted = 1;
            q->slot = r;
        }
    }
    *sums = running_t{lt, eq, gt};
}

// The slots of one exactly scored sample of a part, and of the blocks a ceiling covers: a
// coarse block, and the fine blocks of a coarse block that may hold the part's choice.
constexpr int SAMPLE_SLOTS = 128, COARSE_SLOTS = 128, FINE_SLOTS = 16;

// The best score of the first candidate of every SAMPLE_SLOTS slots of a part: the part's
// best is at least this.
template <typename slot_t>
double sampled_floor(const sweep_t<slot_t> *S, const sweep_part_t *q) {
    double floor = -INFINITY;
    side_t below = q->below;
    for (int from = q->from; from < q->to; from += SAMPLE_SLOTS) {
        int to = std::min(from + SAMPLE_SLOTS, q->to), r = from;
        while (r < to && !filled(S->slot[r])) r++;
        if (r < to) {
            side_t w = weights_of(S->slot[r]);
            side_t c = S->cond->op == OPLE ? side_t{below.pos + w.pos, below.neg + w.neg}
                                           : side_t{S->P - below.pos, S->N - below.neg};
            floor = std::max(floor, search_score(S->W->settings, S->basis, c.pos, c.neg, S->P + S->N));
        }
        side_t w = slot_weights(S->slot, from, to);
        below.pos += w.pos;
        below.neg += w.neg;
    }
    return floor;
}

// Whether no candidate of slots from .. to-1 can score bar or more; then the sums move past
// them. In whole weights the sums come out the same whichever way they are added.
template <typename slot_t>
bool passed_over(const sweep_t<slot_t> *S, int from, int to, double bar, running_t *sums) {
    side_t w = slot_weights(S->slot, from, to);
    // Below the slots lie lt + eq: a <= candidate adds some of w to them, a >= candidate is gt
    // less some of w.
    side_t low = S->cond->op == OPLE ? side_t{sums->lt.pos + sums->eq.pos, sums->lt.neg + sums->eq.neg}
                                     : side_t{sums->gt.pos - w.pos, sums->gt.neg - w.neg};
    if (!(gain_ceiling(S->basis.I, low.pos, low.pos + w.pos, low.neg) < bar)) return false;
    *sums = running_t{.lt = {sums->lt.pos + sums->eq.pos + w.pos, sums->lt.neg + sums->eq.neg + w.neg},
                      .eq = {0, 0},
                      .gt = {sums->gt.pos - w.pos, sums->gt.neg - w.neg}};
    return true;
}

// The candidates of a part. Where gain_ceiling bounds the scores, blocks of slots whose
// candidates all score below a sampled candidate of the part, or below the best so far, are
// passed over: none of them is the part's choice.
template <typename slot_t>
void sweep_part(void *context, int k) {
    sweep_t<slot_t> *S = static_cast<sweep_t<slot_t> *>(context);
    sweep_part_t *q = &S->part[k];
    running_t sums = {.lt = q->below, .eq = {0, 0}, .gt = {S->P - q->below.pos, S->N - q->below.neg}};
    if (!S->bounded) {
        offer_slots(S, q, q->from, q->to, &sums);
        return;
    }
    double floor = sampled_floor(S, q);
    for (int coarse = q->from; coarse < q->to; coarse += COARSE_SLOTS) {
        int coarse_end = std::min(coarse + COARSE_SLOTS, q->to);
        if (passed_over(S, coarse, coarse_end, std::max(floor, q->choice.best), &sums)) continue;
        for (int from = coarse; from < coarse_end; from += FINE_SLOTS) {
            int to = std::min(from + FINE_SLOTS, coarse_end);
            if (!passed_over(S, from, to, std::max(floor, q->choice.best), &sums))
                offer_slots(S, q, from, to, &sums);
        }
    }
}

// Parts of a split sweep: at most this many, whatever the threads.
constexpr int MOST_PARTS = 64;
static_assert(MOST_PARTS <= 256, "a split code search numbers its parts in a byte");

// The sweep of best_threshold over rank slots first .. last (the filled ones), P and N the
// weights with a known value: the groups of equal values are the filled slots, in order; the
// slot of the threshold in *chosen. When every weight is a whole number (integral) a long
// sweep splits over the pool: the parts' weights are summed first, which in whole numbers
// comes out as the whole sweep's running sums, then each part offers its candidates to a
// choice of its own, and the parts' choices are offered in order, which picks what one choice
// over all candidates picks.
template <typename slot_t>
double sweep_rank_slots(work_t *W, const gsym_t *cond, const slot_t *slot, int first, int last, double P,
                        double N, score_basis_t basis, bool integral, int *chosen, double *p, double *n,
                        bool all_filled = false) {
    *chosen = -1;
    if (N == 0) {
        *p = P;
        *n = 0;
        if (P == 0 || first > last) return 0.0;
        *chosen = cond->op == OPGE ? first : last;
        return slot[*chosen].value;
    }
    sweep_part_t part[MOST_PARTS];
    bool bounded = integral && W->settings->Trace_level < 4 && gain_bounded(W->settings, basis);
    sweep_t<slot_t> S = {
        .W = W, .cond = cond, .slot = slot, .P = P, .N = N, .basis = basis, .bounded = bounded, .part = part};
    int slots = last - first + 1;
    int parts = 1;
    // An empty slot costs less than an example of a walk: a sweep splits at several times a
    // walk's length, or at a walk's length where every slot is filled (each one a score). A
    // bounded sweep scores few of its slots and reads the others two or three times over.
    if (integral && W->settings->Trace_level < 4 &&
        pool_splits(&W->pool, all_filled && !bounded ? slots : slots / 4))
        parts = W->pool.threads < MOST_PARTS ? W->pool.threads : MOST_PARTS;
    for (int k = 0; k < parts; k++) {
        part[k] = sweep_part_t{};
        part[k].from = first + static_cast<int>(static_cast<int64_t>(slots) * k / parts);
        part[k].to = first + static_cast<int>(static_cast<int64_t>(slots) * (k + 1) / parts);
    }
    if (parts > 1) {
        run_tasks(&W->pool, parts, sum_part<slot_t>, &S);
        for (int k = 1; k < parts; k++)
            part[k].below = side_t{part[k - 1].below.pos + part[k - 1].own.pos,
                                   part[k - 1].below.neg + part[k - 1].own.neg};
    }
    run_tasks(&W->pool, parts, sweep_part<slot_t>, &S);
    choice_t choice;
    for (int k = 0; k < parts; k++)
        if (part[k].accepted &&
            choice.offer(cond->op, part[k].choice.best, part[k].choice.threshold, part[k].choice.pn))
            *chosen = part[k].slot;
    return choice.result(W, p, n);
}

// What filling the rank slots found: the weights with a known value, their one weight, and a
// slot of -0 and +0 both (-1 for none).
struct filled_t {
    double P, N, weight;
    int unsure;
};

// Fills the rank slots of attr over dataset in one walk; false when the ranks do not order the
// values or the weights differ. An example of the ranked dataset gives its rank and value by
// its attribute's codes where it has them, without a visit to its values.
bool fill_slots(const example_t *e, int count, int attr, const symbol_t *cls, int ranks, rank_slot_t *slot,
                filled_t *f) {
    *f = filled_t{0, 0, 0, -1};
    value_column_t column;
    bool coded = value_column(attr, &column) && column.value != nullptr && column.count == ranks;
    int numbers = 0;
    for (int i = 0; i < count; i++) {
        int row = coded ? value_code_row(&e[i]) : -1, rank;
        double value;
        if (row >= 0) {
            int code = column_code(&column, row);
            if (code == 0) continue;
            rank = code - 1;
            value = column.value[rank];
            // The column shows the rank of both zeros as +0, whichever this example has.
            if (rank == column.mixed_zero) f->unsure = rank;
        } else {
            const aval_t *v = read_value(&e[i], attr);
            if (v->kind != AV_NUMBER) continue;
            rank = v->rank;
            value = v->u.num;
            if (rank < 0 || rank >= ranks) return false;
        }
        double w = e[i].weight;
        if (numbers++ == 0) f->weight = w;
        if (w != f->weight) return false;
        rank_slot_t *s = &slot[rank];
        // Equal values of other bits (+0 and -0) show one or the other by the sort's order.
        if (!s->filled) {
            s->filled = 1;
            s->value = value;
        } else if (std::bit_cast<uint64_t>(s->value) != std::bit_cast<uint64_t>(value)) {
            if (!(s->value == 0 && value == 0)) return false;
            f->unsure = rank;
        }
        int positive = e[i].cls.sym == cls;
        if (positive) {
            s->pos += w;
            f->P += w;
        } else {
            s->neg += w;
            f->N += w;
        }
    }
    return true;
}

// A rank search's walk split in two, for examples of the ranked dataset that all weigh 1: ranges
// of examples read each one's rank (from its attribute's codes where it has them) into an
// entry, then ranges of ranks fill their slots from the entries, each slot in the view's order
// and its value from its first example. Ranks of the ranked dataset order its values exactly,
// but for -0 and +0, whose rank is unsure wherever it is filled.
struct rank_entry_t {
    uint32_t rank;   // times two, plus one for the target class; NO_RANK for no number
    uint32_t index;  // of the example in the view
};
static_assert(std::is_trivially_copyable_v<rank_entry_t>);
constexpr uint32_t NO_RANK = UINT32_MAX;

struct split_fill_t {
    const example_t *e;
    int count, attr, ranks, parts;
    const symbol_t *cls;
    bool coded;
    value_column_t column;
    rank_entry_t *entry;
    rank_slot_t *slot;
    struct alignas(64) {  // a cache line each: the parts are written by their own threads
        uint64_t pos, neg;
        int bad;  // an example that is not the ranked dataset's, or a weight not 1
    } part[MOST_PARTS];
};

int part_start(int size, int parts, int k) {
    return static_cast<int>(static_cast<int64_t>(size) * k / parts);
}

void read_entries(void *context, int k) {
    split_fill_t *F = static_cast<split_fill_t *>(context);
    auto *q = &F->part[k];
    uint64_t pos = 0, neg = 0;
    const example_t *e = F->e;
    rank_entry_t *entry = F->entry;
    const int attr = F->attr, ranks = F->ranks;
    const symbol_t *cls = F->cls;
    q->bad = 0;
    for (int i = part_start(F->count, F->parts, k), end = part_start(F->count, F->parts, k + 1); i < end;
         i++) {
        int row = value_code_row(&e[i]);
        if (row < 0 || e[i].weight != 1.0) {
            q->bad = 1;
            return;
        }
        int rank = -1;
        if (F->coded) {
            rank = column_code(&F->column, row) - 1;
        } else {
            prefetch_ahead(e, i, end, static_cast<size_t>(attr + 1) * sizeof(aval_t));
            const aval_t *v = read_value(&e[i], attr);
            if (v->kind == AV_NUMBER) rank = v->rank;
        }
        uint32_t positive = e[i].cls.sym == cls;
        if (rank < 0) {
            entry[i] = rank_entry_t{NO_RANK, 0};
            continue;
        }
        if (rank >= ranks) {
            q->bad = 1;
            return;
        }
        entry[i] = rank_entry_t{static_cast<uint32_t>(rank) << 1 | positive, static_cast<uint32_t>(i)};
        pos += positive;
        neg += positive ^ 1;
    }
    q->pos = pos;
    q->neg = neg;
}

void fill_part(void *context, int k) {
    split_fill_t *F = static_cast<split_fill_t *>(context);
    const uint32_t low = static_cast<uint32_t>(part_start(F->ranks, F->parts, k));
    const uint32_t width = static_cast<uint32_t>(part_start(F->ranks, F->parts, k + 1)) - low;
    const rank_entry_t *entry = F->entry;
    rank_slot_t *slot = F->slot;
    for (int i = 0, count = F->count; i < count; i++) {
        uint32_t r = entry[i].rank >> 1;
        // One comparison for both ends; NO_RANK lies above every range.
        if (r - low >= width) continue;
        rank_slot_t *s = &slot[r];
        if (!s->filled) {
            s->filled = 1;
            s->value = F->coded ? F->column.value[r] : read_value(&F->e[entry[i].index], F->attr)->u.num;
        }
        if (entry[i].rank & 1)
            s->pos += 1;
        else
            s->neg += 1;
    }
}

// fill_slots over the pool: true when filled, false (the slots still clear) when the view is not
// for a split walk, and fill_slots decides.
bool fill_slots_split(work_t *W, const example_t *e, int count, int attr, const symbol_t *cls, int ranks,
                      rank_slot_t *slot, filled_t *f) {
    value_column_t column;
    bool coded = value_column(attr, &column) && column.value != nullptr && column.count == ranks;
    split_fill_t F = {.e = e,
                      .count = count,
                      .attr = attr,
                      .ranks = ranks,
                      .parts = W->pool.threads < MOST_PARTS ? W->pool.threads : MOST_PARTS,
                      .cls = cls,
                      .coded = coded,
                      .column = column,
                      .entry = reserve_items<rank_entry_t>(&W->threshold.entries, static_cast<size_t>(count)),
                      .slot = slot,
                      .part = {}};
    run_tasks(&W->pool, F.parts, read_entries, &F);
    uint64_t P = 0, N = 0;
    for (int k = 0; k < F.parts; k++) {
        if (F.part[k].bad) return false;
        P += F.part[k].pos;
        N += F.part[k].neg;
    }
    run_tasks(&W->pool, F.parts, fill_part, &F);
    int z = mixed_zero_rank(attr);
    *f = filled_t{static_cast<double>(P), static_cast<double>(N), 1.0, z >= 0 && slot[z].filled ? z : -1};
    return true;
}

// best_threshold by rank slots, when every weight is the same: the sums then come out the same
// whatever the order of equal values, and so does the search, group for group, as the sort
// would give it. Returns false, with nothing written and the slots clear, when the stored
// ranks do not order these values (a dataset that was never ranked, or values of another), or
// when the answer is a group of -0 and +0 both, which only the sort can show; the caller then
// sorts.
bool threshold_by_ranks(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset, int ranks,
                        score_basis_t basis, double *threshold, double *p, double *n) {
    const example_t *e = dataset_examples(dataset);
    rank_slot_t *slot = rank_slots(&W->threshold, ranks);
    filled_t f;
    bool ordered = (pool_splits(&W->pool, dataset->max) &&
                    fill_slots_split(W, e, dataset->max, cond->attr, cls, ranks, slot, &f)) ||
                   fill_slots(e, dataset->max, cond->attr, cls, ranks, slot, &f);
    int first = ranks, last = -1;
    for (int r = 0; r < ranks && ordered; r++) {
        if (!slot[r].filled) continue;
        if (last >= 0 && !(slot[last].value < slot[r].value)) ordered = false;
        if (first == ranks) first = r;
        last = r;
    }
    // The trace shows every value, and the zeros' group only the sort can tell.
    if (f.unsure >= 0 && W->settings->Trace_level >= 4) ordered = false;
    int chosen = -1;
    if (ordered)
        *threshold =
            sweep_rank_slots(W, cond, slot, first, last, f.P, f.N, basis, f.weight == 1.0, &chosen, p, n);
    if (!ordered || (f.unsure >= 0 && chosen == f.unsure)) {
        std::memset(slot, 0, static_cast<size_t>(ranks) * sizeof(rank_slot_t));
        return false;
    }
    if (first <= last)
        std::memset(slot + first, 0, static_cast<size_t>(last - first + 1) * sizeof(rank_slot_t));
    return true;
}

// The sweep of best_threshold_MIP, one group of equal values after the other in ascending
// order: le holds the bags whose smallest value is at most the group's, ge those whose largest
// is at least it, and leaving the bags whose largest value is the last group's.
struct bag_sweep_t {
    const work_t *W;
    const gsym_t *cond;
    score_basis_t basis;
    double P, N, tolerance;
    side_t le = {0, 0}, ge, leaving = {0, 0};
    double best = -INFINITY, previous_score = -INFINITY, threshold = 0.0, previous_value;
    side_t chosen = {0, 0};

    bag_sweep_t(const work_t *work, const gsym_t *c, score_basis_t b, double pos, double neg, double first)
        : W(work),
          cond(c),
          basis(b),
          P(pos),
          N(neg),
          tolerance(1e-9 * std::max(1.0, pos + neg)),
          ge{pos, neg},
          previous_value(first) {}
    // Before the weights of a group are added to le and leaving.
    void begin_group() {
        ge.pos = settle(ge.pos - leaving.pos, tolerance);
        ge.neg = settle(ge.neg - leaving.neg, tolerance);
        leaving = {0, 0};
    }
    // The candidate of the group of value v, remaining the pairs after it.
    void end_group(double v, int remaining) {
        side_t candidate = cond->op == OPLE ? le : ge;
        double score = search_score(W->settings, basis, candidate.pos, candidate.neg, P + N);
        if (W->settings->Trace_level >= 4)
            std::fprintf(Out, "// threshold %g: le=%g/%g,ge=%g/%g\n", v, le.pos, le.neg, ge.pos, ge.neg);
        if (score >= best && score > previous_score) {
            best = score;
            threshold = v;
            chosen = candidate;
        }
        // A run of candidates as good as the best ends here: take the middle of the run.
        if (previous_score == best && (score < best || remaining == 1))
            threshold = (threshold + previous_value) / 2;
        previous_score = score;
        previous_value = v;
    }
    double result(double *p, double *n) const {
        trace_result(W, threshold, best, chosen.pos, chosen.neg);
        *p = chosen.pos;
        *n = chosen.neg;
        return threshold;
    }
};

// One bag's ranks of one gathered attribute: of its smallest and largest known value (lowest
// -1 while it has none), and the class of its first instance with a known value, in the top
// bit of highest (ranks are below 2^31).
struct bag_ranks_t {
    int lowest;
    uint32_t highest;
    int rank_of_highest() const { return static_cast<int>(highest & ~TARGET_CLASS); }
    bool positive() const { return (highest & TARGET_CLASS) != 0; }
    static constexpr uint32_t TARGET_CLASS = uint32_t{1} << 31;
};
static_assert(std::is_trivially_copyable_v<bag_ranks_t>);

// What a gather found of one attribute: the values of the ranks met (from values on in the
// value area), the lowest and highest rank met, and whether the ranks order the values met,
// one value to a rank.
struct gathered_attr_t {
    int attr, ranks;
    size_t values;
    bag_words_t entries;  // its bag_ranks_t in the entry area
    int first, last;
    int usable;
    int coded;  // every example is the ranked dataset's, read by its code in column, whose
                // ranks order its values: the value area is not used
    value_column_t column;
};
static_assert(std::is_trivially_copyable_v<gathered_attr_t>);

// One rank of a bag-level rank search: the bags whose smallest value (opening) and largest
// value (closing) it is, by class.
struct bag_slot_t {
    int open_pos, open_neg, close_pos, close_neg;
};
static_assert(std::is_trivially_copyable_v<bag_slot_t>);

// A gather's walk over the view, split by attribute: each task walks every example for its
// attributes (bag_words' ranges), which only it writes.
struct gather_walk_t {
    const example_t *e;
    int count, tasks;
    const symbol_t *cls;
    const int *index;
    gathered_attr_t *attr;
    int attrs;
    bag_ranks_t *entry;
    double *value;
    unsigned char *valued;
    bool rows_read;  // the coded attributes were gathered in row order: this walk skips them
};

// Notes value at rank r of a: false, and a not usable, when r already holds other bits (a stale
// rank, or -0 and +0 both, whose order only the sort tells).
bool met_value(gather_walk_t *G, gathered_attr_t *a, int r, double value) {
    size_t at = a->values + static_cast<size_t>(r);
    if (!G->valued[at]) {
        G->valued[at] = 1;
        G->value[at] = value;
        a->first = std::min(a->first, r);
        a->last = std::max(a->last, r);
        return true;
    }
    if (std::bit_cast<uint64_t>(G->value[at]) == std::bit_cast<uint64_t>(value)) return true;
    a->usable = 0;
    return false;
}

void gather_task(void *context, int task) {
    gather_walk_t *G = static_cast<gather_walk_t *>(context);
    int first = task_first(G->attrs, G->tasks, task), end = task_first(G->attrs, G->tasks, task + 1);
    if (first == end) return;
    // The values the task reads where it has no codes: up to its last attribute's.
    bool coded = true, left = false;
    for (int k = first; k < end; k++) {
        coded = coded && G->attr[k].coded;
        left = left || !(G->rows_read && G->attr[k].coded);
    }
    if (!left) return;
    size_t reach = static_cast<size_t>(G->attr[end - 1].attr + 1) * sizeof(aval_t);
    for (int i = 0; i < G->count; i++) {
        const example_t *x = &G->e[i];
        int row = value_code_row(x);
        if (!coded) prefetch_ahead(G->e, i, G->count, reach);
        int positive = x->cls.sym == G->cls;
        for (int k = first; k < end; k++) {
            gathered_attr_t *a = &G->attr[k];
            if (!a->usable || (G->rows_read && a->coded)) continue;
            int r;
            if (a->coded) {
                r = column_code(&a->column, row) - 1;
                if (r < 0) continue;
                a->first = std::min(a->first, r);
                a->last = std::max(a->last, r);
            } else {
                const aval_t *v = read_value(x, a->attr);
                if (v->kind != AV_NUMBER) continue;
                r = v->rank;
                if (r < 0 || r >= a->ranks) {
                    a->usable = 0;
                    continue;
                }
                if (!met_value(G, a, r, v->u.num)) continue;
            }
            bag_ranks_t *b =
                &G->entry[a->entries.base + static_cast<size_t>(G->index[i]) * a->entries.stride];
            if (b->lowest < 0) {
                *b = bag_ranks_t{r, static_cast<uint32_t>(r) | (positive ? bag_ranks_t::TARGET_CLASS : 0)};
            } else {
                b->lowest = std::min(b->lowest, r);
                if (r > b->rank_of_highest())
                    b->highest = static_cast<uint32_t>(r) | (b->highest & bag_ranks_t::TARGET_CLASS);
            }
        }
    }
}

// The walk of gather_task over the view in the order of its rows (order_view_by_rows), for the
// attributes read by their codes (gather_task then walks for the others): the columns are read
// in order, and a bag's entries are filled one bag after the other. A bag's instances share their class, so
// its first instance with a known value, which gives its class, may be any of them.
struct row_gather_t {
    view_rows_t rows;
    int tasks;
    gathered_attr_t *attr;
    int attrs;
    bag_ranks_t *entry;
};

void row_gather_task(void *context, int task) {
    const row_gather_t *G = static_cast<const row_gather_t *>(context);
    int first = task_first(G->attrs, G->tasks, task), end = task_first(G->attrs, G->tasks, task + 1);
    if (first == end) return;
    // The task's attributes keep their entries of a bag side by side: a row's are one place.
    bag_ranks_t *entry = G->entry + G->attr[first].entries.base;
    const size_t stride = static_cast<size_t>(G->attr[first].entries.stride);
    const unsigned char *positive = G->rows.positive;
    walk_view_rows(&G->rows, [G, first, end, entry, stride, positive](int row, uint32_t bag) {
        bag_ranks_t *b = &entry[static_cast<size_t>(bag) * stride];
        for (int k = first; k < end; k++, b++) {
            gathered_attr_t *a = &G->attr[k];
            if (!a->coded) continue;
            int r = column_code(&a->column, row) - 1;
            if (r < 0) continue;
            a->first = std::min(a->first, r);
            a->last = std::max(a->last, r);
            if (b->lowest < 0) {
                *b = bag_ranks_t{r,
                                 static_cast<uint32_t>(r) | (positive[bag] ? bag_ranks_t::TARGET_CLASS : 0)};
            } else {
                b->lowest = std::min(b->lowest, r);
                if (r > b->rank_of_highest())
                    b->highest = static_cast<uint32_t>(r) | (b->highest & bag_ranks_t::TARGET_CLASS);
            }
        }
    });
}

// Numbers the bags of dataset for a gather, 0 onwards (once for each hold, as
// number_gather_bags), clearing what the last gather marked: the number of bags, or -1 when an
// example does not weigh 1.
int index_bags(work_t *W, const vec_t *dataset, unsigned hold) {
    threshold_work_t *t = &W->threshold;
    unsigned char *valued = static_cast<unsigned char *>(t->gather_valued.data);
    const gathered_attr_t *old = static_cast<const gathered_attr_t *>(t->gather_attrs.data);
    for (int k = 0; k < t->gathered_attrs; k++)
        if (old[k].first <= old[k].last)
            std::memset(valued + old[k].values + old[k].first, 0,
                        static_cast<size_t>(old[k].last - old[k].first + 1));
    t->gathered_attrs = 0;
    t->gathered_hold = 0;
    bool unit_weights;
    int bags = number_gather_bags(W, dataset, hold, &unit_weights, &t->gather_coded);
    return unit_weights ? bags : -1;
}

// Gathers the bag ranks of the attributes attr[0 .. attrs-1] over dataset for cls, whose bags
// index_bags numbered (for hold). An attribute whose ranks do not order its values is gathered
// as not usable.
void gather_bag_ranks(work_t *W, const vec_t *dataset, const symbol_t *cls, int bags, const int *attr,
                      int attrs, unsigned hold) {
    threshold_work_t *t = &W->threshold;
    const example_t *e = dataset_examples(dataset);
    int count = dataset->max;
    const int *index = static_cast<const int *>(W->gather_bags.index.data);
    int tasks = pool_splits(&W->pool, count) && attrs > 1 ? std::min(W->pool.threads, attrs) : 1;
    gathered_attr_t *a = reserve_items<gathered_attr_t>(&t->gather_attrs, static_cast<size_t>(attrs));
    size_t values = 0;
    for (int k = 0; k < attrs; k++) {
        int ranks = value_rank_count(attr[k]);
        a[k] = gathered_attr_t{attr[k], ranks, values, bag_words(attrs, tasks, bags, k), ranks, -1, 1, 0, {}};
        // A rank that -0 and +0 share shows +0 where the sort may show -0: such an attribute is
        // read from its values, which tell the two apart.
        a[k].coded = t->gather_coded && value_column(attr[k], &a[k].column) && a[k].column.value != nullptr &&
                     a[k].column.count == ranks && a[k].column.mixed_zero < 0;
        values += static_cast<size_t>(ranks);
    }
    size_t entries = static_cast<size_t>(attrs) * static_cast<size_t>(bags);
    bag_ranks_t *entry = reserve_items<bag_ranks_t>(&t->gather_entries, entries);
    for (size_t j = 0; j < entries; j++) entry[j].lowest = -1;
    gather_walk_t G = {.e = e,
                       .count = count,
                       .tasks = tasks,
                       .cls = cls,
                       .index = index,
                       .attr = a,
                       .attrs = attrs,
                       .entry = entry,
                       .value = reserve_items<double>(&t->gather_values, values),
                       .valued = reserve_items_keeping<unsigned char>(&t->gather_valued, values),
                       .rows_read = false};
    t->gathered_attrs = attrs;
    t->gathered_bags = bags;
    bool coded = false;
    for (int k = 0; k < attrs; k++) coded = coded || a[k].coded;
    row_gather_t R = {{}, tasks, a, attrs, entry};
    if (coded && order_gather_rows(W, dataset, bags, cls, hold, &R.rows)) {
        // Their entries are by the bags' numbers in row order: the rank search reads every bag
        // alike, in any order.
        run_tasks(&W->pool, R.tasks, row_gather_task, &R);
        G.rows_read = true;
    }
    bool rest = !G.rows_read;
    for (int k = 0; k < attrs; k++) rest = rest || !a[k].coded;
    if (rest) run_tasks(&W->pool, G.tasks, gather_task, &G);
    for (int k = 0; k < attrs; k++)
        for (int r = a[k].first, previous = -1; r <= a[k].last && a[k].usable && !a[k].coded; r++) {
            if (!G.valued[a[k].values + r]) continue;
            if (previous >= 0 && !(G.value[a[k].values + previous] < G.value[a[k].values + r]))
                a[k].usable = 0;
            previous = r;
        }
}

// The gathered attribute attr of dataset for cls: from the gather of the held view, made now
// for every continuous attribute whose ranks pay when it is not yet made; else from a gather of
// attr alone. Null when there is none to use: an example does not weigh 1, attr's ranks do
// not order its values, or the held view's gather has no room for it.
const gathered_attr_t *gathered_attr(work_t *W, const vec_t *dataset, const symbol_t *cls, int attr) {
    threshold_work_t *t = &W->threshold;
    if (view_held(&W->view, dataset, cls)) {
        if (t->gathered_hold != W->view.holds) {
            int bags = index_bags(W, dataset, W->view.holds);
            if (bags < 0) return nullptr;
            vec_t *asked = new_vec(sizeof(int), 16);
            // Each attribute takes 8 bytes per bag: as many as fit in 128 bytes per example
            // are gathered (ten or more), the others search by sorting.
            size_t room = 128 * static_cast<size_t>(dataset->max), used = 0;
            for (int a = 0; a < attr_count(); a++) {
                size_t need = sizeof(bag_ranks_t) * static_cast<size_t>(bags);
                if (!attr_is_continuous(a) || !ranks_pay(dataset->max, value_rank_count(a)) ||
                    used + need > room)
                    continue;
                used += need;
                vpush(asked, &a);
            }
            gather_bag_ranks(W, dataset, cls, bags, static_cast<const int *>(asked->data), asked->max,
                             W->view.holds);
            free_vec(asked);
            t->gathered_hold = W->view.holds;
        }
        const gathered_attr_t *a = static_cast<const gathered_attr_t *>(t->gather_attrs.data);
        for (int k = 0; k < t->gathered_attrs; k++)
            if (a[k].attr == attr) return a[k].usable ? &a[k] : nullptr;
        return nullptr;  // a gather of its own would undo the held view's
    }
    int bags = index_bags(W, dataset, 0);
    if (bags < 0) return nullptr;
    gather_bag_ranks(W, dataset, cls, bags, &attr, 1, 0);
    const gathered_attr_t *a = static_cast<const gathered_attr_t *>(t->gather_attrs.data);
    return a->usable ? a : nullptr;
}

// best_threshold_MIP by rank slots, when every instance weighs 1: each bag then adds a whole 1 to
// the slot of its smallest and of its largest value, the sums come out the same in any order,
// and the filled slots are the sorted pairs' groups, so the sweep is the sort's, group for group,
// without a sort of bags or of values. Returns false, with nothing written and the slots clear,
// when a weight is not 1, when the stored ranks do not order these values (a dataset that was
// never ranked, or values of another), or when -0 and +0 both occur, whose order only the sort
// tells; the caller then sorts.
bool bag_threshold_by_ranks(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                            score_basis_t basis, double *threshold, double *p, double *n) {
    threshold_work_t *t = &W->threshold;
    const gathered_attr_t *a = gathered_attr(W, dataset, cls, cond->attr);
    if (a == nullptr) return false;
    int bags = t->gathered_bags, first = a->first, last = a->last;
    const bag_ranks_t *entry = static_cast<const bag_ranks_t *>(t->gather_entries.data) + a->entries.base;
    const double *value =
        a->coded ? a->column.value : static_cast<const double *>(t->gather_values.data) + a->values;
    const unsigned char *valued = static_cast<const unsigned char *>(t->gather_valued.data) + a->values;
    bag_slot_t *slot = reserve_items<bag_slot_t>(&t->bag_slots, static_cast<size_t>(a->ranks));
    int P = 0, N = 0;
    for (int k = 0; k < bags; k++) {
        const bag_ranks_t *g = &entry[static_cast<size_t>(k) * a->entries.stride];
        if (g->lowest < 0) continue;
        bag_slot_t *low = &slot[g->lowest], *high = &slot[g->rank_of_highest()];
        if (g->positive()) {
            low->open_pos++;
            high->close_pos++;
            P++;
        } else {
            low->open_neg++;
            high->close_neg++;
            N++;
        }
    }
    if (N == 0) {
        *p = P;
        *n = 0;
        *threshold = P == 0 ? 0.0 : cond->op == OPGE ? value[first] : value[last];
    } else {
        bag_sweep_t sweep(W, cond, basis, P, N, value[first]);
        for (int r = first, remaining = 2 * (P + N); r <= last; r++) {
            const bag_slot_t *s = &slot[r];
            int pairs = s->open_pos + s->open_neg + s->close_pos + s->close_neg;
            if (pairs == 0) continue;
            assert(a->coded || valued[r]);
            sweep.begin_group();
            sweep.le.pos += s->open_pos;
            sweep.le.neg += s->open_neg;
            sweep.leaving = side_t{static_cast<double>(s->close_pos), static_cast<double>(s->close_neg)};
            remaining -= pairs;
            sweep.end_group(value[r], remaining);
        }
        *threshold = sweep.result(p, n);
    }
    if (first <= last)
        std::memset(slot + first, 0, static_cast<size_t>(last - first + 1) * sizeof(bag_slot_t));
    return true;
}

// The groups of equal ranks among count sorted code keys (each rank times two, plus one for the
// target class), written to group: their number. *unsure becomes the place, offset plus its
// index, of a group of the rank -0 and +0 share, when there is one. Lazy, a group holds its rank
// in place of its value, which only the chosen group's threshold reads.
int make_groups(const uint32_t *key, int count, const value_column_t *column, bool lazy, count_slot_t *group,
                int offset, int *unsure) {
    int groups = 0;
    for (int i = 0; i < count;) {
        uint32_t rank = key[i] >> 1, positives = 0;
        int start = i;
        for (; i < count && key[i] >> 1 == rank; i++) positives += key[i] & 1;
        if (static_cast<int>(rank) == column->mixed_zero) *unsure = offset + groups;
        double value = lazy ? static_cast<double>(rank) : column_value(column, static_cast<int>(rank));
        group[groups++] = count_slot_t{positives, static_cast<uint32_t>(i - start) - positives, value};
    }
    return groups;
}

// What walk(code_of) returns, code_of(row) the code of row in column c: the widths of a byte
// and of two bytes are read without shifts, and the width stays out of the walk's loads.
template <typename walk_t>
bool read_codes_with(const value_column_t *c, walk_t walk) {
    const uint8_t *codes = c->codes;
    const int bits = c->bits;
    if (bits == 8) return walk([codes](uint32_t row) { return packed_code(codes, 8, row); });
    if (bits == 16) return walk([codes](uint32_t row) { return packed_code(codes, 16, row); });
    return walk([codes, bits](uint32_t row) { return packed_code(codes, bits, row); });
}

// Ranks per entry of a split code search's table of parts.
constexpr uint32_t PART_WORD_RANKS = 32;

// A code search's walk split over the pool, for a large view. Ranges of examples read their
// keys (in the view's order, into other) and count them by part of the ranks; each range then
// writes its keys to its places in their parts (key); each part of the ranks sorts its keys and
// makes its groups at the place of its first key. The room a part's keys leave beyond
// its groups holds empty slots, which the sweep passes over.
struct code_split_t {
    const example_t *e;
    const uint32_t *by_row;  // the held view's keys in row order, or null
    int count, parts;
    value_column_t column;
    const symbol_t *cls;
    bool lazy;                    // as make_groups
    uint32_t part_ranks;          // part k takes ranks k * part_ranks onwards
    const uint8_t *part_of_word;  // the part of each PART_WORD_RANKS ranks, read in place of a division
    uint32_t *key, *other;
    count_slot_t *group;
    uint32_t place[MOST_PARTS][MOST_PARTS];        // [range][part]: its keys, then where they go
    uint32_t begin[MOST_PARTS], size[MOST_PARTS];  // of each part's keys
    struct alignas(64) {  // a cache line each: the parts are written by their own threads
        uint64_t positives;
        int bad;  // an example that is not the ranked dataset's, or a weight not 1
        int groups, unsure;
    } q[MOST_PARTS];
};

void read_code_keys(void *context, int k) {
    code_split_t *F = static_cast<code_split_t *>(context);
    uint32_t *counts = F->place[k];
    std::memset(counts, 0, sizeof F->place[k]);
    uint64_t positives = 0;
    F->q[k].bad = 0;
    for (int i = part_start(F->count, F->parts, k), end = part_start(F->count, F->parts, k + 1); i < end;
         i++) {
        uint32_t row, positive;
        if (F->by_row != nullptr) {
            row = F->by_row[i] >> 1;
            positive = F->by_row[i] & 1;
        } else {
            int r = value_code_row(&F->e[i]);
            if (r < 0 || F->e[i].weight != 1.0) {
                F->q[k].bad = 1;
                return;
            }
            row = static_cast<uint32_t>(r);
            positive = F->e[i].cls.sym == F->cls;
        }
        int code = column_code(&F->column, static_cast<int>(row));
        if (code == 0) {
            F->other[i] = NO_RANK;
            continue;
        }
        uint32_t rank = static_cast<uint32_t>(code - 1);
        F->other[i] = rank << 1 | positive;
        counts[F->part_of_word[rank / PART_WORD_RANKS]]++;
        positives += positive;
    }
    F->q[k].positives = positives;
}

void place_code_keys(void *context, int k) {
    code_split_t *F = static_cast<code_split_t *>(context);
    uint32_t *at = F->place[k];
    for (int i = part_start(F->count, F->parts, k), end = part_start(F->count, F->parts, k + 1); i < end; i++)
        if (F->other[i] != NO_RANK)
            F->key[at[F->part_of_word[F->other[i] / (2 * PART_WORD_RANKS)]]++] = F->other[i];
}

void group_code_keys(void *context, int k) {
    code_split_t *F = static_cast<code_split_t *>(context);
    uint32_t begin = F->begin[k], size = F->size[k];
    sort_keys(F->key + begin, F->other + begin, size, F->column.bits + 1);
    F->q[k].unsure = -1;
    int groups = make_groups(F->key + begin, static_cast<int>(size), &F->column, F->lazy, F->group + begin,
                             static_cast<int>(begin), &F->q[k].unsure);
    std::memset(F->group + begin + groups, 0, (size - static_cast<uint32_t>(groups)) * sizeof(count_slot_t));
    F->q[k].groups = groups;
}

// The keys of a code search read, sorted and grouped over the pool: false when the view is not
// for it. Sets the positives and known values, the last slot holding a group and the zeros'.
bool group_codes_split(work_t *W, code_split_t *F, uint64_t *positives, int *known, int *last, int *unsure) {
    run_tasks(&W->pool, F->parts, read_code_keys, F);
    uint32_t at = 0;
    *positives = 0;
    for (int k = 0; k < F->parts; k++) {
        if (F->q[k].bad) return false;
        *positives += F->q[k].positives;
    }
    for (int part = 0; part < F->parts; part++) {
        F->begin[part] = at;
        for (int range = 0; range < F->parts; range++) {
            uint32_t keys = F->place[range][part];
            F->place[range][part] = at;
            at += keys;
        }
        F->size[part] = at - F->begin[part];
    }
    run_tasks(&W->pool, F->parts, place_code_keys, F);
    run_tasks(&W->pool, F->parts, group_code_keys, F);
    *known = static_cast<int>(at);
    *last = -1;
    *unsure = -1;
    for (int k = 0; k < F->parts; k++) {
        if (F->q[k].groups > 0) *last = static_cast<int>(F->begin[k]) + F->q[k].groups - 1;
        if (F->q[k].unsure >= 0) *unsure = F->q[k].unsure;
    }
    return true;
}

// The groups of a code search over dataset for attr's column, in W->threshold.groups: false when
// the view is not for it. The held view's groups are kept for the next search of the same
// attribute under the same hold (a step searches A <= * and A >= * one after the other), which
// then reads them as they are: the sweep does not change them.
bool group_codes(work_t *W, const vec_t *dataset, const symbol_t *cls, const value_column_t *column,
                 bool lazy, code_groups_t *out) {
    threshold_work_t *t = &W->threshold;
    const bool held = view_held(&W->view, dataset, cls);
    code_groups_t *kept = &t->kept_groups;
    if (held && kept->hold == W->view.holds && kept->attr == column->attr && kept->lazy == lazy) {
        *out = *kept;
        return true;
    }
    kept->hold = 0;
    const example_t *e = dataset_examples(dataset);
    const int count = dataset->max;
    uint32_t *key = reserve_items<uint32_t>(&t->code_keys, 2 * static_cast<size_t>(count));
    count_slot_t *group = reserve_items<count_slot_t>(&t->groups, static_cast<size_t>(count));
    int known = 0, last = -1, unsure = -1;
    uint64_t P = 0;
    // The held view's rows in ascending order read the column front to back.
    const uint32_t *by_row;
    if (!held_keys_by_row(&W->view, &W->pool, dataset, cls, &by_row)) by_row = nullptr;
    const size_t ranks = static_cast<size_t>(column->count);
    // Three rounds of tasks for one search: only a view several times a walk's least split pays.
    if (pool_splits(&W->pool, count / 8)) {
        code_split_t F = {.e = e,
                          .by_row = by_row,
                          .count = count,
                          .parts = W->pool.threads < MOST_PARTS ? W->pool.threads : MOST_PARTS,
                          .column = *column,
                          .cls = cls,
                          .lazy = lazy,
                          .part_ranks = 0,
                          .part_of_word = nullptr,
                          .key = key,
                          .other = key + count,
                          .group = group,
                          .place = {},
                          .begin = {},
                          .size = {},
                          .q = {}};
        uint32_t words = static_cast<uint32_t>((ranks + PART_WORD_RANKS - 1) / PART_WORD_RANKS),
                 parts = static_cast<uint32_t>(F.parts);
        uint32_t part_words = (words + parts - 1) / parts;
        F.part_ranks = part_words * PART_WORD_RANKS;
        uint8_t *part_of_word = reserve_items<uint8_t>(&t->part_of_word, words);
        for (uint32_t w = 0; w < words; w++) part_of_word[w] = static_cast<uint8_t>(w / part_words);
        F.part_of_word = part_of_word;
        if (!group_codes_split(W, &F, &P, &known, &last, &unsure)) return false;
    } else {
        bool read = read_codes_with(column, [&](auto code_of) {
            auto note = [&](uint32_t row, uint32_t positive) {
                int code = code_of(row);
                if (code == 0) return;
                key[known++] = static_cast<uint32_t>(code - 1) << 1 | positive;
                P += positive;
            };
            if (by_row != nullptr) {
                for (int i = 0; i < count; i++) note(by_row[i] >> 1, by_row[i] & 1);
                return true;
            }
            for (int i = 0; i < count; i++) {
                int row = value_code_row(&e[i]);
                if (row < 0 || e[i].weight != 1.0) return false;
                note(static_cast<uint32_t>(row), e[i].cls.sym == cls);
            }
            return true;
        });
        if (!read) return false;
        sort_keys(key, key + count, static_cast<size_t>(known), column->bits + 1);
        last = make_groups(key, known, column, lazy, group, 0, &unsure) - 1;
    }
    *out = code_groups_t{.hold = 0,
                         .attr = column->attr,
                         .lazy = lazy,
                         .known = known,
                         .last = last,
                         .unsure = unsure,
                         .positives = P};
    if (held) {
        *kept = *out;
        kept->hold = W->view.holds;
    }
    return true;
}

// best_threshold by the codes of a continuous attribute, for a view of the ranked dataset
// whose examples all weigh 1 and far fewer than the attribute's ranks: the view's codes, each
// with its class, sorted by rank, give the occupied ranks in order, and the sweep
// visits those alone. Equal values share a code, so the groups are the sort's groups of equal
// values, and counts of ones come out the same in any order. Returns false, with nothing
// written, when the view is not for it or the answer is a group of -0 and +0 both (which only
// the sort can show).
bool threshold_by_codes(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                        score_basis_t basis, double *threshold, double *p, double *n) {
    value_column_t column;
    if (!value_column(cond->attr, &column) || (column.value == nullptr && column.rank_rows == nullptr))
        return false;
    // Values read from their examples wait for the chosen group, but the trace shows them all.
    const bool lazy = column.value == nullptr && W->settings->Trace_level < 4;
    code_groups_t g;
    if (!group_codes(W, dataset, cls, &column, lazy, &g)) return false;
    // The trace shows every value, and the zeros' group only the sort can tell.
    if (g.unsure >= 0 && W->settings->Trace_level >= 4) return false;
    const count_slot_t *group = static_cast<const count_slot_t *>(W->threshold.groups.data);
    int chosen;
    double P_weight = static_cast<double>(g.positives),
           N_weight = static_cast<double>(static_cast<uint64_t>(g.known) - g.positives);
    double at =
        sweep_rank_slots(W, cond, group, 0, g.last, P_weight, N_weight, basis, true, &chosen, p, n, true);
    if (g.unsure >= 0 && chosen == g.unsure) return false;
    if (lazy && chosen >= 0) at = column_value(&column, static_cast<int>(group[chosen].value));
    *threshold = at;
    return true;
}

}  // namespace

void reserve_code_search(work_t *W, int count) {
    threshold_work_t *t = &W->threshold;
    const void *groups = t->groups.data;
    reserve_items<uint32_t>(&t->code_keys, 2 * static_cast<size_t>(count));
    reserve_items<count_slot_t>(&t->groups, static_cast<size_t>(count));
    if (t->groups.data != groups) t->kept_groups.hold = 0;  // what was kept is gone
}

double best_threshold(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                      score_basis_t basis, double *p, double *n) {
    trace_start(W, cond);
    held_ranks_t held;
    // A held slot of -0 and +0 both shows +0: where it is the answer, or the trace shows it,
    // the search is made again on the view's own values.
    if (held_rank_slots(&W->view, &W->pool, dataset, cls, cond->attr, &held) &&
        (held.unsure < 0 || W->settings->Trace_level < 4)) {
        int chosen;
        double threshold = sweep_rank_slots(W, cond, held.slot, held.first, held.last, held.P, held.N, basis,
                                            true, &chosen, p, n);
        if (held.unsure < 0 || chosen != held.unsure) return threshold;
    }
    int ranks = value_rank_count(cond->attr);
    double threshold;
    // Sorted codes beat a sweep over more ranks than the view has examples.
    if (dataset->max < ranks && threshold_by_codes(W, cond, cls, dataset, basis, &threshold, p, n))
        return threshold;
    if (ranks_pay(dataset->max, ranks) &&
        threshold_by_ranks(W, cond, cls, dataset, ranks, basis, &threshold, p, n))
        return threshold;
    const example_t *e = dataset_examples(dataset);
    pair_t *pair = empty_pairs(&W->threshold, dataset->max);
    int count = 0, equal_weights = 1, zeros = 0;  // zeros: bit 1 for +0 seen, bit 2 for -0
    double P = 0, N = 0;
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], cond->attr);
        if (v->kind != AV_NUMBER) continue;
        int positive = e[i].cls.sym == cls;
        double w = e[i].weight;
        if (count > 0 && w != pair[0].weight) equal_weights = 0;
        if (v->u.num == 0) zeros |= std::signbit(v->u.num) ? 2 : 1;
        pair[count++] = pair_t{
            .value = v->u.num, .weight = w, .positive = positive, .bag = e[i].natex_index, .smallest = 0};
        if (positive)
            P += w;
        else
            N += w;
    }
    sort_instance_pairs(W, pair, count, equal_weights && zeros != 3);
    if (N == 0) return all_positive(cond, pair, count, P, p, n);

    side_t lt = {0, 0}, eq = {0, 0}, gt = {P, N};
    choice_t choice;
    for (int i = 0; i < count;) {
        double v = pair[i].value;
        lt.pos += eq.pos;
        lt.neg += eq.neg;
        eq = {0, 0};
        for (int end = group_end(pair, count, i); i < end; i++) add(&eq, pair[i].weight, pair[i].positive);
        gt.pos -= eq.pos;
        gt.neg -= eq.neg;
        side_t candidate = cond->op == OPLE ? side_t{lt.pos + eq.pos, lt.neg + eq.neg}
                                            : side_t{gt.pos + eq.pos, gt.neg + eq.neg};
        double score = search_score(W->settings, basis, candidate.pos, candidate.neg, P + N);
        trace_sweep(W, v, lt, eq, gt, score);
        choice.offer(cond->op, score, v, candidate);
    }
    return choice.result(W, p, n);
}

double best_threshold_MIP(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                          score_basis_t basis, double *p, double *n) {
    trace_start(W, cond);
    double threshold;
    if (ranks_pay(dataset->max, value_rank_count(cond->attr)) &&
        bag_threshold_by_ranks(W, cond, cls, dataset, basis, &threshold, p, n))
        return threshold;
    threshold_work_t *t = &W->threshold;
    const example_t *e = dataset_examples(dataset);
    bag_range_t *table = bag_table(t);
    if (t->seen_bags == nullptr) t->seen_bags = new_vec(sizeof(int), 16);
    t->seen_bags->max = 0;
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], cond->attr);
        if (v->kind != AV_NUMBER) continue;
        int b = e[i].natex_index;
        assert(b >= 0 && b < bag_table_size(t));
        bag_range_t *r = &table[b];
        if (!r->seen) {
            *r = bag_range_t{.weight = e[i].weight,
                             .smallest = v->u.num,
                             .largest = v->u.num,
                             .positive = e[i].cls.sym == cls,
                             .seen = 1};
            vpush(t->seen_bags, &b);
        } else {
            r->smallest = std::min(r->smallest, v->u.num);
            r->largest = std::max(r->largest, v->u.num);
        }
    }
    // The totals are summed in bag-number order, whatever order the view holds its bags in.
    int *seen = static_cast<int *>(t->seen_bags->data);
    int bags = t->seen_bags->max;
    std::sort(seen, seen + bags);
    pair_t *pair = empty_pairs(t, 2 * bags);
    int count = 0;
    double P = 0, N = 0;
    for (int k = 0; k < bags; k++) {
        bag_range_t *r = &table[seen[k]];
        pair[count++] = pair_t{.value = r->smallest,
                               .weight = r->weight,
                               .positive = r->positive,
                               .bag = seen[k],
                               .smallest = 1};
        pair[count++] = pair_t{
            .value = r->largest, .weight = r->weight, .positive = r->positive, .bag = seen[k], .smallest = 0};
        if (r->positive)
            P += r->weight;
        else
            N += r->weight;
        *r = bag_range_t{};
    }
    sort_bag_pairs(t, pair, count);
    if (N == 0) return all_positive(cond, pair, count, P, p, n);

    bag_sweep_t sweep(W, cond, basis, P, N, pair[0].value);
    for (int i = 0; i < count;) {
        double v = pair[i].value;
        sweep.begin_group();
        for (int end = group_end(pair, count, i); i < end; i++)
            add(pair[i].smallest ? &sweep.le : &sweep.leaving, pair[i].weight, pair[i].positive);
        sweep.end_group(v, count - i);
    }
    return sweep.result(p, n);
}

double best_threshold_soft(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                           score_basis_t basis, const state_array_t *pos_counts,
                           const state_array_t *neg_counts, double E, double *p, double *n) {
    if (E < 1e-9) return best_threshold_MIP(W, cond, cls, dataset, basis, p, n);
    trace_start(W, cond);
    threshold_work_t *t = &W->threshold;
    const example_t *e = dataset_examples(dataset);
    size_t bags = static_cast<size_t>(max_natex() + 1);
    int *known = reserve_items<int>(&t->known, bags), *swept = reserve_items<int>(&t->swept, bags);
    pair_t *pair = empty_pairs(t, dataset->max);
    int count = 0;
    double P = 0, N = 0;
    for (int i = 0; i < dataset->max; i++) {
        const aval_t *v = read_value(&e[i], cond->attr);
        if (v->kind != AV_NUMBER) continue;
        int b = e[i].natex_index;
        assert(b >= 0 && static_cast<size_t>(b) < bags);
        int positive = e[i].cls.sym == cls;
        double w = e[i].weight;
        pair[count++] = pair_t{.value = v->u.num, .weight = w, .positive = positive, .bag = b, .smallest = 0};
        unsigned h = covered_before(pos_counts, neg_counts, b, positive);
        double share = w * (1 - E) * std::pow(E, static_cast<double>(h) + known[b]);
        if (positive)
            P += share;
        else
            N += share;
        known[b]++;
    }
    // Instances of one bag at one value take their powers of E in sorted order, and their
    // weights may differ: the order of equal pairs matters here, so the program's sort decides.
    t->pairs->max = count;
    sort_items_with(pair, static_cast<size_t>(count), sizeof(pair_t), compare_pairs, W->settings);
    choice_t choice;
    if (N != 0) {
        side_t lt = {0, 0}, eq = {0, 0}, gt = {P, N};
        for (int i = 0; i < count;) {
            double v = pair[i].value;
            lt.pos += eq.pos;
            lt.neg += eq.neg;
            eq = {0, 0};
            side_t d = {0, 0};
            for (int end = group_end(pair, count, i); i < end; i++) {
                int b = pair[i].bag;
                double h = covered_before(pos_counts, neg_counts, b, pair[i].positive);
                double w = pair[i].weight * (1 - E);
                add(&eq, w * std::pow(E, h + swept[b]), pair[i].positive);
                add(&d, w * std::pow(E, h + known[b] - swept[b] - 1), pair[i].positive);
                swept[b]++;
            }
            gt.pos -= d.pos;
            gt.neg -= d.neg;
            side_t candidate = cond->op == OPLE ? side_t{lt.pos + eq.pos, lt.neg + eq.neg}
                                                : side_t{gt.pos + d.pos, gt.neg + d.neg};
            double score = search_score(W->settings, basis, candidate.pos, candidate.neg, P + N);
            trace_sweep(W, v, lt, eq, gt, score);
            choice.offer(cond->op, score, v, candidate);
        }
    }
    for (int i = 0; i < count; i++) known[pair[i].bag] = swept[pair[i].bag] = 0;
    if (N == 0) return all_positive(cond, pair, count, P, p, n);
    return choice.result(W, p, n);
}
