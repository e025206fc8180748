// coverage.h -- does a form cover an instance, and the weight sums built on that answer.
// covers_instance is the one definition of coverage; every count below rests on it. Each count
// has a bag-level twin (suffix _MIP) that counts bags instead of examples, a bag being covered
// when one of its instances is; callers pick the twin by MIP. Counts are sums of example
// weights, come back through out-parameters that are zeroed first, and never change the dataset.
// A form is a vec_t of gsym_t (nonterminals are skipped); a dataset a vec_t of example_t.
#pragma once
#include <cassert>
#include <cmath>
#include <cstdint>

#include "core/bitset.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "core/vector.h"
#include "data/bags.h"
#include "data/example.h"
#include "stats/coded_form.h"
#include "stats/work.h"

// Bits of the bag state words used by the bag-level counts.
enum { BAG_COVERED = 1, BAG_UNCOVERED = 2, BAG_UNCOVERED_TARGET = 8 };

// 1 when every condition of form holds for the instance values inst (aval_t per attribute),
// else 0; the empty form covers everything. Only "A = ?" holds on a missing value. A condition
// with a symbol set holds for A = [s1, ...] when A's symbol is one of them and for A ~ [s1, ...]
// when A's set holds one of them; any other operator with a symbol set ends the run through
// the fatal path.
int covers_instance(const vec_t *form, const vec_t *inst);
// The position in form of the first condition inst fails, vmax(form) when it fails none; the
// conditions are tested in the order covers_instance tests them.
int first_failed_condition(const vec_t *form, const vec_t *inst);
// Whether inst holds every condition of form from position start on, tested in order.
int covers_from(const vec_t *form, int start, const vec_t *inst);
// What covers_instance(f->form, e->inst) says, from e's codes where f's items are coded: row is
// e's row among the ranked dataset's codes (value_code_row), or -1 to test the values alone.
// The conditions are tested in the order covers_instance tests them.
int covers_coded(const coded_form_t *f, const example_t *e, int row);
// The row covers_coded is to read for e when some form of the walk is coded, else -1.
inline int coded_row(const example_t *e, bool coded) { return coded ? value_code_row(e) : -1; }
// Whether a walk over count examples repays translating its forms into code tests.
inline bool codes_pay(int count) { return count >= 16; }
// form coded into room (room_items items) for a walk over count examples; plain when the walk
// is short or the form does not fit.
inline coded_form_t code_for_walk(const vec_t *form, coded_condition_t *room, int room_items, int count) {
    if (codes_pay(count) && form->max <= room_items) return code_form(form, room);
    return plain_form(form);
}
// Whether each condition of f holds for e (bit i for item i, nonterminals set), and every
// later condition tested too; f has at most 64 items, none of which may end the run
// (f->unsafe is 0). From e's codes at row where they decide, as covers_coded.
uint64_t coded_passes(const coded_form_t *f, const example_t *e, int row);
// coded_passes for a block of examples e[0 .. count) of rows row[0 .. count): passes[b] is
// coded_passes(f, &e[b], row[b]), and 0 where row[b] is -1. A condition's codes are read for the
// whole block in one loop, so that the reads of far-apart rows overlap.
void coded_passes_block(const coded_form_t *f, const example_t *e, const int *row, int count,
                        uint64_t *passes);
// Whether a walk tests its forms a block of examples at a time: where the codes decide every
// condition it tests (so none may end the run). A walk that reads values goes example by
// example, asking for the values of the examples ahead.
inline bool blocks_pay(bool codes, bool values, bool unsafe) { return codes && !values && !unsafe; }
// The largest block of the block walks.
constexpr int COVER_BLOCK = 64;
// Which of the examples b of a block e[0 .. count) of rows row[0 .. count) (-1: none, as
// covers_coded) each of forms[from .. to) covers first: first[b] is the position of the first
// form that covers e[b], to when none does, what testing covers_coded form after form says. Each
// condition is tested on the examples still open, in one loop. count is at most COVER_BLOCK, and
// no form may end the run (unsafe 0). The examples skip sets (if not null) are not tested: to.
void first_covering_block(const coded_form_t *forms, int from, int to, const example_t *e, const int *row,
                          int count, int *first, const unsigned char *skip = nullptr);
// Whether f covers each example of such a block: covered[b] is covers_coded(f, &e[b], row[b]).
void covers_block(const coded_form_t *f, const example_t *e, const int *row, int count,
                  unsigned char *covered);
// The rows a block walk reads for e[0 .. count): each example's (value_code_row) where coded
// is set, else -1.
inline void block_rows(const example_t *e, int count, bool coded, int *row) {
    for (int b = 0; b < count; b++) row[b] = coded ? value_code_row(&e[b]) : -1;
}
// The antecedents of rules (rule_t) and then the forms more[0 .. k) (null ones plain), coded
// for a walk over count examples into the work areas forms_room and items_room: forms[j] for
// rule j, forms[vmax(rules) + q] for more[q]. The rules before from stay plain, and all of them
// when the walk is short.
const coded_form_t *code_rule_forms(scratch_t *forms_room, scratch_t *items_room, const vec_t *rules,
                                    int from, const vec_t *const more[], int k, int count);
// Walks split over W's pool. Weights that are whole numbers of moderate size sum to the same
// bits in any grouping, so a long walk over them goes in ranges, each summed apart from zero,
// and the ranges' sums are added in order to what the walk starts from. A range that meets
// another weight sends the walk back to one thread. A condition that may end the run is only
// tested on the caller's thread.
inline bool whole_weight(double w) { return w == std::trunc(w) && std::fabs(w) <= 1048576.0; }
// How many ranges a walk over n examples goes in: 1 unless it is long, traced below level 4,
// starts from the whole sum start and tests nothing that may end the run (unsafe not set).
int walk_ranges(work_t *W, int n, bool unsafe, double start = 0);
// Runs walk(k, from, to) for the k-th of ranges even ranges of [0, n) on W's pool; walk
// returns whether its weights were whole, and so does run_ranges for all of them.
template <typename walk_fn>
bool run_ranges(work_t *W, int ranges, int n, const walk_fn *walk) {
    struct context_t {
        const walk_fn *walk;
        int ranges, n;
        unsigned char *fraction;
    };
    context_t ctx = {walk, ranges, n,
                     reserve_items<unsigned char>(&W->coverage.split_notes, static_cast<size_t>(ranges))};
    run_tasks(
        &W->pool, ranges,
        [](void *p, int k) {
            const context_t *c = static_cast<const context_t *>(p);
            int from = static_cast<int>(static_cast<int64_t>(c->n) * k / c->ranges);
            int to = static_cast<int>(static_cast<int64_t>(c->n) * (k + 1) / c->ranges);
            c->fraction[k] = !(*c->walk)(k, from, to);
        },
        &ctx);
    for (int k = 0; k < ranges; k++)
        if (ctx.fraction[k]) return false;
    return true;
}
// Whether f covers each instance of e[0 .. n), a bit each in W's work area (bit i % 64 of word
// i / 64), tested ahead over W's pool for a bag walk, which then reads them in its own order on
// the caller's thread and keeps its bag words and sums exactly as a walk that tests as it goes:
// null when the walk stays on one thread (W null, the walk short or traced at level 4, or a
// condition of f may end the run), and the bag walk then tests as it goes. Valid until the next
// call.
const uint64_t *instance_covers(work_t *W, const coded_form_t *f, const example_t *e, int n);
// A bag walk's test of e[i]: the bit instance_covers noted, or else the form tested at row.
// rows ahead are only needed (start_rows_ahead, next_row_ahead) when nothing is noted.
struct bag_test_t {
    const coded_form_t *f;
    const example_t *e;
    int n;
    const uint64_t *noted;
    rows_ahead_t rows;
};
// The test of the walk over every instance of e[0 .. n) by f, split over W's pool where it pays.
bag_test_t start_bag_test(work_t *W, const coded_form_t *f, const example_t *e, int n);
// The row of e[i] for bag_test_covers, to be asked for every i in order, skipped instances too;
// -1 where nothing needs it.
inline int bag_test_row(bag_test_t *t, int i) {
    return t->noted != nullptr ? -1 : next_row_ahead(&t->rows, t->f, t->e, i, t->n);
}
int bag_test_covers(const bag_test_t *t, int i, int row);
// 1 when s is one of the psymbol_t of set (by identity), else 0.
int symbol_in_set(const symbol_t *s, const vec_t *set);

// Weight of the examples of class cls (*pos) and of the others (*neg). The twin counts each bag
// once, with the weight and class of its first instance.
void count_class(const symbol_t *cls, const vec_t *dataset, double *pos, double *neg);
void count_class_MIP(const symbol_t *cls, const vec_t *dataset, double *pos, double *neg);

// The four coverage totals of form for target class cls. The twin counts a covered bag once,
// with the weight and class of its first covered instance, an uncovered bag with those of its
// first instance; instances after a bag's first covered one are never looked at.
void count_coverage(const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *covered,
                    double *uncovered, double *covered_wrong, double *uncovered_target);
void count_coverage_MIP(const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *covered,
                        double *uncovered, double *covered_wrong, double *uncovered_target);

// *p = covered positives, *n = covered negatives of form for cls (from the coverage totals).
void count_pn(const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *p, double *n);
void count_pn_MIP(const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *p, double *n);
// count_pn that also notes whether form covers each example (single instances): the notes, one
// per example of dataset in order, are a work area kept until the next call, for the narrowing
// or removal that follows (keep_noted, remove_noted in sampling.h).
unsigned char *count_pn_noting(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                               double *p, double *n);
// count_pn_MIP that also notes which bags form covers: bit b % 64 of word b / 64 for bag number
// b, set when one of its instances is covered, a work area kept until the next call, for the
// removal of every class's covered bags that follows (remove_noted_bags in sampling.h).
const uint64_t *count_pn_noting_MIP(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                                    double *p, double *n);
// count_pn, or its twin when MIP is set, its bag tests made on W's pool where that pays;
// likewise count_class and count_coverage.
void count_pn_by_mode(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset, double *p,
                      double *n);
void count_class_by_mode(work_t *W, const symbol_t *cls, const vec_t *dataset, double *pos, double *neg);
void count_coverage_by_mode(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                            double *covered, double *uncovered, double *covered_wrong,
                            double *uncovered_target);
// pos[k] = what count_class (count_class_MIP when mip is set) gives as *pos for the class at
// position k of Classes, for every class in one walk of dataset (a walk per class made many
// classes cost their square).
void class_weights(const vec_t *dataset, int mip, double *pos);

// The coverage totals of the rule list rules (rule_t) with a candidate at position a (-1: none).
// Rules before a give their stored p and n; every example (bag) goes to the first of candidate
// (may be null) and the rules after a that covers it, and those rules get fresh p and n. The
// rule at a itself is the one the candidate stands for and is not counted. W keeps the forms
// coded for the walk (single instances).
void count_ruleset(work_t *W, const vec_t *candidate, int a, const symbol_t *cls, vec_t *rules,
                   const vec_t *dataset, double *covered, double *uncovered, double *covered_wrong,
                   double *uncovered_target);
// The twin, its bag tests made on W's pool where that pays (W may be null: one thread).
void count_ruleset_MIP(work_t *W, const vec_t *candidate, int a, const symbol_t *cls, vec_t *rules,
                       const vec_t *dataset, double *covered, double *uncovered, double *covered_wrong,
                       double *uncovered_target);

// The four totals of a rule-list count.
struct ruleset_totals_t {
    double covered, uncovered, covered_wrong, uncovered_target;
};
// Fresh counts of one rule.
struct rule_counts_t {
    double p, n;
};
// What k calls of count_ruleset over the same rules, position a and dataset give, in one walk
// that tests each example against the later rules once: call q with candidate[q] (may be null)
// for class cls[q] has its totals in totals[q] and the fresh counts of rule j after a in
// (*later)[q * vmax(rules) + j]. The sums are those of the separate calls, term for term. The
// rules are left alone; *later is a work area kept until the next call. first_later, when not
// null, gives by serial number (natex_index) the first rule after a that covers each example
// (vmax(rules) for none), which then is not tested (stats/later_cover.h keeps such a table);
// likewise noted[q], when noted and noted[q] are not null, whether candidate[q] covers it (1).
void count_ruleset_together(work_t *W, int k, const vec_t *const candidate[], const symbol_t *const cls[],
                            int a, const vec_t *rules, const vec_t *dataset, const int *first_later,
                            const unsigned char *const noted[], ruleset_totals_t totals[],
                            const rule_counts_t **later);
// The twin for bags: what k calls of count_ruleset_MIP over the same rules, position a and
// dataset give, as count_ruleset_together gives them, with the same sums term for term. The
// later rules take their bags once, without a candidate, and each candidate then only takes
// its own: a bag it leaves goes to the same later rule, by the same instance.
void count_ruleset_together_MIP(work_t *W, int k, const vec_t *const candidate[], const symbol_t *const cls[],
                                int a, const vec_t *rules, const vec_t *dataset, ruleset_totals_t totals[],
                                const rule_counts_t **later);

// Fresh sets, owned by the caller (free_bitset): the covered examples of class cls in
// *pos_set and the other covered ones in *neg_set, by position (sz = the example count); in
// MIP mode by bag number (sz = Max_natex + 1), each covered bag entered by its first covered
// instance.
void covered_sets(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset, bitset_t *pos_set,
                  bitset_t *neg_set);

// For each instance covered by form, adds 1 to pos.flags[bag] when its class is cls, else to
// neg.flags[bag]. Never clears, so the counts of several rules accumulate. pos and neg come from
// ALLOC_STATE_ARRAY and belong to the caller.
void count_natex_instances(const vec_t *form, const symbol_t *cls, const vec_t *dataset, state_array_t pos,
                           state_array_t neg);
// The instances of bag that pos_counts (positive is 1) or neg_counts (0) holds as covered by
// earlier rules; 0 when that counter array is null.
inline unsigned covered_before(const state_array_t *pos_counts, const state_array_t *neg_counts, int bag,
                               int positive) {
    const state_array_t *counts = positive ? pos_counts : neg_counts;
    if (counts == nullptr) return 0;
    assert(bag >= 0 && bag < counts->size);
    return counts->flags[bag];
}
// Soft bag counts with E = MIP_error, given earlier covered instances pos.flags and neg.flags:
// over bags b with k newly covered instances of a side (every instance when form is null),
// *p (or *n) += E^earlier[b] - E^(earlier[b] + k). Weights play no part.
void soft_count_MIP(work_t *W, const vec_t *form, const symbol_t *cls, const vec_t *dataset,
                    state_array_t pos, state_array_t neg, double *p, double *n);
