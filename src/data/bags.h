// bags.h -- bag numbers, forbidden bags, per-bag state arrays and their walks.
// In multiple-instance mode the data lines that share a bag number form one bag; in
// single-instance mode every example is its own bag, so the same walks serve both modes. Every
// per-bag array is indexed by bag number 0 .. Max_natex, which only grows during a run.
// Multiple-instance data files may give any bag numbers, as far apart as they like: the loader
// renumbers each file's bags 0, 1, ... onwards in the order of their numbers, so that per-bag
// arrays hold one word per bag that occurs, and bag_number gives back the file's number for
// everything the learner writes.
#pragma once
#include <bit>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "core/scratch.h"
#include "core/vector.h"
#include "data/example.h"

// Largest bag number a data line may give: per-bag arrays hold Max_natex + 2 words, which must
// stay an int.
constexpr int MAX_BAG_NUMBER = 2147483647 - 2;

// The bag numbers of the run, which only the loaders move: the largest given out so far (-1
// before any), and the largest a multiple-instance data file gave (-1 before any).
int max_natex();
int max_bag_number();
// A single-instance example's bag number: one past the largest given out, which it becomes.
int next_natex();
// Notes a bag number a multiple-instance data line gave.
void note_file_bag_number(int bag);
// Makes the bag numbers up to bag known to the run, as loading bags numbered so would: for data
// made by hand (tests, benchmarks), whose per-bag arrays must reach their bags.
void cover_bag_number(int bag);
// The bag numbers (int) whose instances the loader drops, null when none; the last one
// is_forbidden found, -1 at start.
const vec_t *forbidden_bags();
int last_forbidden();

// One flag word per bag for one bag-level walk. The meaning of the bits is the caller's.
struct state_array_t {
    vec_t *datas;     // the dataset (example_t) the walks go through
    unsigned *flags;  // size words, indexed by bag number, zero at allocation
    int size;         // Max_natex + 1 at allocation
    unsigned mask;    // bits that close a bag for the walk; 0xffffff at allocation
    example_t *end;   // one past the last example of datas; set by the first-step operations
    int restart;      // set by a remover that refilled the walk's slot: next_open_flag reads it again
};
static_assert(std::is_trivially_copyable_v<state_array_t>);

// Reads "%c %d\n" records until the file ends: "+ n" forbids bag n (and writes "forbid=%d\n").
// Replaces the forbidden bags, closes the file and reports the reading; returns 1. A read error
// leaves the list empty and returns 0 having written nothing: the file is unreadable.
int read_forbidden_file(FILE *file);
// 1 when the example's bag number is forbidden, else 0.
int is_forbidden(const example_t *e);
// Frees the forbidden bags (none afterwards) and forgets the last one found.
void free_forbidden_natex();

// Gives the examples of a multiple-instance dataset, read from one file with the file's bag
// numbers in natex_index, the bag numbers Max_natex + 1 onwards in the order of the file's
// numbers (equal numbers one bag), and remembers the file's numbers for bag_number.
void number_bags(vec_t *dataset);
// The number the data file gave the bag now numbered bag: the same number for bags the loader
// did not renumber (single instances, hand-made data).
int bag_number(int bag);

// Number of distinct bags of dataset. *counts receives the instances of each bag and *bags the
// bag numbers, both int vectors in order of first appearance, owned by the caller; either
// pointer may be null when the caller has no use for that list.
int list_bags(const vec_t *dataset, vec_t **counts, vec_t **bags);
// Number of distinct bags of dataset, without lists: for callers that count on every candidate.
int count_bags(const vec_t *dataset);

// The bags of a view numbered 0, 1, ... in the order its examples meet them, for a walk that
// keeps its counts per bag in arrays as long as the view's bags. The table (a word pair per bag
// number) is stamped anew by each numbering instead of cleared.
struct view_bags_t {
    scratch_t table;  // stamp and number per bag number
    scratch_t index;  // int per example of the view: its bag's number
    unsigned stamp;   // the last numbering's; 0 before any
};
// Numbers the bags of dataset into v; returns the number of bags, their numbers in v->index.
// *unit_weights tells whether every example weighs 1, *coded whether every one has a row of
// value codes (data/value_ranks.h).
int number_view_bags(view_bags_t *v, const vec_t *dataset, bool *unit_weights, bool *coded);
// Frees the work areas of v.
void free_view_bags(view_bags_t *v);
// The instances of a view in the order of their rows of value codes (data/value_ranks.h): the
// rows met, a bit each in present (bit r % 64 of word r / 64, words of them), each with its bag's
// number in bag (by row), the bags numbered 0, 1, ... as the rows meet them, and by that number
// whether the bag's instances are of the class asked for. A row that the view holds twice is one
// instance of one bag: a walk that keeps a bag's least and greatest code, or which codes a bag
// has, reads it once alike.
struct view_rows_t {
    const uint64_t *present;
    int words;
    const uint32_t *bag;
    const unsigned char *positive;
};
// Calls visit(row, bag) for every row of r, in order, with its bag's number.
template <typename visit_fn>
void walk_view_rows(const view_rows_t *r, visit_fn &&visit) {
    for (int w = 0; w < r->words; w++)
        for (uint64_t x = r->present[w]; x != 0; x &= x - 1) {
            int row = 64 * w + std::countr_zero(x);
            visit(row, r->bag[row]);
        }
}
// The work areas of order_view_by_rows: a bit per row of codes, the bag of each row met, and per
// bag whether it is of the class asked for.
struct row_order_t {
    scratch_t present, row_bags, marks;
};
// Frees the work areas of o.
void free_row_order(row_order_t *o);
// The rows of dataset, whose bags number_view_bags numbered into v last (bags of them; v's table
// then numbers them anew, and its index stays) and every instance of which has a row of codes,
// in *rows, for a walk that keeps a word per bag and reads
// code columns: it then reads the columns in order, and the instances of a bag, which the rows
// keep side by side as the data file gave them, one after the other. False when a bag has
// instances of class cls (by symbol) and of another: its first instance's class then depends on
// the view's order. What *rows points to is o's, until its next ordering.
bool order_view_by_rows(row_order_t *o, view_bags_t *v, const vec_t *dataset, int bags, const symbol_t *cls,
                        view_rows_t *rows);
// A walk that keeps a word per bag for each of attrs attributes, split into tasks by attribute
// (task t takes attributes task_first(attrs, tasks, t) onwards, up to the next task's first),
// keeps the words of one task's attributes side by side for each bag: an example's words are
// then one place, and no two tasks write near each other. Attribute k's word of bag b lies at
// base + b * stride.
struct bag_words_t {
    size_t base;
    int stride;
};
inline int task_first(int attrs, int tasks, int t) {
    return static_cast<int>(static_cast<long long>(attrs) * t / tasks);
}
bag_words_t bag_words(int attrs, int tasks, int bags, int k);

// A zeroed flag array of Max_natex + 1 words for dataset; release it with FREE_STATE_ARRAY.
// One reusable buffer serves one array at a time; arrays held at the same time get their own.
[[nodiscard]] state_array_t ALLOC_STATE_ARRAY(vec_t *dataset);
void FREE_STATE_ARRAY(state_array_t s);
// Sets every one of the size words to value.
void FILL_STATE_ARRAY(state_array_t s, unsigned value);

// The walks. A bag is open for first_open_example, first_open_flag and next_open_flag when its
// word lacks one of mask's bits ((word & mask) != mask); next_open_example instead goes on only
// at words below mask (word < mask). The walks never go past the dataset's current count, so a
// remover that shrinks the dataset during a walk is safe.
// First example of s->datas whose bag is open, or null; sets s->end.
example_t *first_open_example(state_array_t *s);
// Next example after e (up to s->end) whose bag word is below s->mask, or null.
example_t *next_open_example(state_array_t *s, example_t *e);
// Flag word of the first example whose bag is open, its position in *position; null when none.
unsigned *first_open_flag(state_array_t *s, int *position);
// Flag word of the next open position after *position (the same one again when s->restart is
// set, which this clears); stores the position. Null at the end.
unsigned *next_open_flag(state_array_t *s, int *position);

// Back to the start of a run: Max_natex -1, no forbidden list, no reusable buffer, no count
// array. For tests and fuzz drivers that run many loads in one process.
void reset_bags();
