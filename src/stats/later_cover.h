// later_cover.h -- the first rule of a list that covers each example, kept through a pass.
// A revision pass over a rule list asks, at every position i, which of the rules after i
// cover the examples left: to recount the rule at i, to narrow the data to what the later
// rules leave, and to count the list with each candidate. The rules after i stay as they are
// until the pass reaches them, so an example's first covering rule from i on only moves on
// when the pass passes it: each example is tested against each rule at most once per pass,
// and the counts read one word per example instead of testing conditions. Setting the default
// rule of a finished list reads it as well: found once, it serves the removals and the count.
// Single instances only: the cache is indexed by the example's serial number (natex_index),
// and refuses data whose serial numbers repeat. Its record, later_cover_t, is a work area of
// the work record (stats/work.h), freed with it.
#pragma once
#include "core/scratch.h"
#include "core/symbols.h"
#include "core/vector.h"
#include "stats/work.h"

// Starts C on rules (rule_t) over data: for every example, the first rule from position 0 on
// that covers it. 1 when C is on; 0 (C off) when two examples share a serial number or one
// is negative. The rules from any position on must stay as they are until C is advanced past
// that position, and the examples C is asked about must be examples of data (or copies). Both
// walks split over W's pool where it pays (W may be null: one thread), with the same table.
int start_later_cover(later_cover_t *C, const vec_t *rules, const vec_t *data, work_t *W);
// For every example of data whose first covering rule is before position from: the first rule
// from position from on that covers it. Notes beforehand which examples of data the rule at
// from - 1 covers, when they were advanced to it (advance_later_cover(C, rules, from - 1, data)).
void advance_later_cover(later_cover_t *C, const vec_t *rules, int from, const vec_t *data, work_t *W);
// What C holds, by serial number, for count_ruleset_together; null while C is off. The first
// covering rules; then what the last advance noted of the rule it passed.
const int *later_cover_firsts(const later_cover_t *C);
const unsigned char *later_cover_noted(const later_cover_t *C);
// count_pn of the rule at position at on data, from C after advance_later_cover(C, rules, at,
// data): its examples are those whose first covering rule is at. Sums in data's order.
void count_pn_cached(const later_cover_t *C, int at, const symbol_t *cls, const vec_t *data, double *p,
                     double *n);
// count_pn of the rule at from - 1 of the last advance (that advance's rule as it was), and
// remove_covered_instances of it (of class cls only, unless cls is null): the same sums and
// the same examples removed in the same order, untested. data holds examples of the last
// advance's data.
void count_pn_noted(const later_cover_t *C, const symbol_t *cls, const vec_t *data, double *p, double *n);
void remove_noted_examples(const later_cover_t *C, const symbol_t *cls, vec_t *data);
// remove_covered_class(cls, rule j) for every rule j after position at, in order, on v, from C
// after advance_later_cover(C, rules, at + 1, v) (or start_later_cover for at = -1): the same
// examples removed in the same order, untested. Every rule after at must be of class cls (else
// a class-c example first covered by a rule of another class would be missed); a null cls
// stands for remove_covered of single instances, every class removed.
void narrow_by_later_cover(later_cover_t *C, const vec_t *rules, int at, const symbol_t *cls, vec_t *v);
