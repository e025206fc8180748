// hypothesis.h -- the learned model: an ordered rule list with a default class.
// An example gets the class of the first rule that covers it, and the default class when none
// does. Here are that record, classification, the error rates (with the voting classification
// of bags), the default rule, reordering the list to reduce errors (-r), the listing and the
// hypothesis file. In MIP mode every count is a bag count.
#pragma once
#include <cstdio>
#include <type_traits>

#include "core/symbols.h"
#include "core/vector.h"
#include "data/example.h"
#include "rules/symbol_sets.h"
#include "stats/work.h"

enum { FIRST = 1 };  // the first rule in list order that covers an example decides

struct concept_t {
    int res;               // conflict resolution; always FIRST
    atom_t default_class;  // a copy of the default class's entry in Classes
    double default_p;      // weight left to the default rule of the default class
    double default_n;      // weight left to the default rule of other classes
    vec_t *rules;          // rule_t in decision order, owned with their vectors
    // The symbol sets its rules hold when it owns them (a hypothesis read from a file); a
    // learned hypothesis's belong to its learner.
    symbol_set_collector_t symbol_sets;
};
static_assert(std::is_trivially_copyable_v<concept_t>);

// A zeroed hypothesis (res FIRST, no rule, no default yet), owned by the caller: free it with
// free_hypothesis and then safe_free.
[[nodiscard]] concept_t *new_hypothesis();
// The position in h's rules of the first rule that covers e, the one that decides its class;
// -1 when none does and the default rule decides.
int deciding_rule(const concept_t *h, const example_t *e);
// The class h gives e, with the counts of the rule that decided (or the default's).
symbol_t *classify(const concept_t *h, const example_t *e, double *p, double *n);
// The majority class of what no rule covers becomes the default; every rule gets its ordered
// counts on dataset, the default its covered and uncovered weights.
void set_default(work_t *W, concept_t *h, const vec_t *dataset);
// Sorts the rules so that each pair puts first the rule that leaves fewer errors (the larger p
// on ties), then sets the default again.
void reorder_hypothesis(work_t *W, concept_t *h, const vec_t *dataset);
// Weighted fraction of the examples h misclassifies; 0 for no weight at all. Split over W's
// pool where it pays (W may be null: one thread).
double error_rate(const concept_t *h, const vec_t *dataset, work_t *W);
// Fraction of the bags h misclassifies; recounts every rule's p and n on dataset.
double error_rate_MIP(concept_t *h, const vec_t *dataset);
// Bags classified by the vote of the rules covering one of their instances (the class of least
// information among the rules' summed counts): *correct and *wrong bags.
void vote_test_MIP(work_t *W, const concept_t *h, const vec_t *dataset, double *correct, double *wrong);
// The listing: one rule a line, then "default <class> (p/n)."; dataset is not used.
void print_hypothesis(const vec_t *dataset, const concept_t *h);
// The hypothesis file: "<class> p n IF <conditions> ." a rule, the default rule, then ".".
// Every number is written so that the file's reader gets back the very double (number_text_exact).
void write_hypothesis(FILE *stream, const concept_t *h);
// The sum of the rules' sizes (one plus their conditions each).
int hypothesis_size(const concept_t *h);
// Frees every rule's vectors and the rule vector; rules becomes null.
void free_hypothesis(concept_t *h);
