// hypothesis.cpp -- classification, the default rule, reordering, error rates and the outputs.
#include "learn/hypothesis.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "core/bitset.h"
#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/scanner.h"
#include "core/settings.h"
#include "core/sort.h"
#include "data/bags.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/information.h"
#include "stats/later_cover.h"
#include "stats/sampling.h"

// Applies an ordered rule list to examples: the first rule that covers an instance decides its
// class, and the default class takes whatever is left. Setting the default also recounts the
// rules, because a rule's counts and the default both depend on which rules come earlier. So after
// the list or its order changes, set_default has to run before classification, voting or output
// use the counts. Error rates come from classifying single instances or from bag counts in MIP
// mode, while the bag vote sets the list order aside and weighs classes by their rules' counts.
static const rule_t *rules_of(const concept_t *h) {
    assert(h->res == FIRST && "a hypothesis without a decision order");
    return static_cast<const rule_t *>(h->rules->data);
}

// The zeroed memory leaves the default class null and its counts at 0, so until set_default has
// run, an instance that no rule covers classifies as null.
concept_t *new_hypothesis() {
    concept_t *h = static_cast<concept_t *>(checked_calloc(1, sizeof(concept_t)));
    h->res = FIRST;
    h->rules = new_vec(sizeof(rule_t), 4);
    return h;
}

// Scans from the front and stops at the first hit, so a later rule that also covers the instance
// has no say. A result of -1 sends the caller to the default.
int deciding_rule(const concept_t *h, const example_t *e) {
    const rule_t *r = rules_of(h);
    for (int i = 0; i < vmax(h->rules); i++)
        if (covers_instance(r[i].antec, e->inst)) return i;
    return -1;
}

// The counts handed back belong to whatever decided: the deciding rule's own p and n, or those of
// the default. The result is null when the default has no class.
symbol_t *classify(const concept_t *h, const example_t *e, double *p, double *n) {
    int i = deciding_rule(h, e);
    if (i >= 0) {
        const rule_t *r = vref(rule_t, h->rules, i);
        *p = r->p;
        *n = r->n;
        return r->cl;
    }
    *p = h->default_p;
    *n = h->default_n;
    return h->default_class.sym;
}

// The class with the largest weight in dataset (bags in MIP mode), the first in the run's class
// order on ties and when nothing has weight; an empty atom when there are no classes.
static atom_t majority_class(work_t *W, const vec_t *dataset) {
    take_classes(W);
    if (class_count(W) == 0) return atom_t{nullptr, 0};
    atom_t best = *vref(atom_t, W->classes, 0);
    // With no examples left, as when the rules cover everything, the first class becomes the
    // default.
    if (vmax(dataset) == 0) return best;
    double best_weight = 0;
    double *weights =
        static_cast<double *>(checked_calloc(static_cast<size_t>(loaded_class_count()), sizeof(double)));
    class_weights(dataset, W->settings->MIP, weights);
    // Starting from 0 with a strict comparison keeps the earlier class on ties: weights 2, 5, 5
    // give the second class, and all zeros leave the first.
    for (int k = 0; k < class_count(W); k++) {
        const atom_t *c = vref(atom_t, W->classes, k);
        double weight = c->sym != nullptr ? weights[c->sym->indx] : 0;  // by its place in Classes
        if (weight > best_weight) {
            best_weight = weight;
            best = *c;
        }
    }
    safe_free(weights);
    return best;
}

// The default class must be set before the call, since uncovered_target is the part of the
// uncovered weight that belongs to it.
static void count_list(work_t *W, const concept_t *h, const vec_t *dataset, double *covered,
                       double *uncovered, double *wrong, double *uncovered_target) {
    rules_of(h);
    if (W->settings->MIP)
        count_ruleset_MIP(W, nullptr, -1, h->default_class.sym, h->rules, dataset, covered, uncovered, wrong,
                          uncovered_target);
    else
        count_ruleset(W, nullptr, -1, h->default_class.sym, h->rules, dataset, covered, uncovered, wrong,
                      uncovered_target);
}

// count_list of single instances from W's first-covering-rule cache started on dataset: the
// same sums, and the same fresh counts given to the rules.
static void count_list_cached(work_t *W, const concept_t *h, const vec_t *dataset, double *covered,
                              double *uncovered, double *wrong, double *uncovered_target) {
    const vec_t *none[] = {nullptr};
    const symbol_t *cls[] = {h->default_class.sym};
    ruleset_totals_t t;
    const rule_counts_t *later;
    count_ruleset_together(W, 1, none, cls, -1, h->rules, dataset, later_cover_firsts(&W->later_cover),
                           nullptr, &t, &later);
    // The entries of later follow list positions. Although h is const, its rules change here
    // through the list it points to.
    for (int j = 0; j < vmax(h->rules); j++) {
        rule_t *r = vref(rule_t, h->rules, j);
        r->p = later[j].p;
        r->n = later[j].n;
    }
    *covered = t.covered;
    *uncovered = t.uncovered;
    *wrong = t.covered_wrong;
    *uncovered_target = t.uncovered_target;
}

void set_default(work_t *W, concept_t *h, const vec_t *dataset) {
    const rule_t *r = rules_of(h);
    vec_t left;
    // The removals narrow this view, while dataset itself is needed whole for the count further
    // down.
    dataset_view(&left, dataset);
    // Single instances: each example's first covering rule, found once, serves the removals
    // and the count.
    int cached =
        !W->settings->MIP && vmax(h->rules) > 0 && start_later_cover(&W->later_cover, h->rules, dataset, W);
    if (cached)
        narrow_by_later_cover(&W->later_cover, h->rules, -1, nullptr, &left);
    else
        for (int i = 0; i < vmax(h->rules); i++) remove_covered(W, r[i].antec, &left);
    // The class has to be chosen before the counting, which splits the uncovered weight by it.
    h->default_class = majority_class(W, &left);
    double covered, uncovered, wrong, uncovered_target;
    if (cached)
        count_list_cached(W, h, dataset, &covered, &uncovered, &wrong, &uncovered_target);
    else
        count_list(W, h, dataset, &covered, &uncovered, &wrong, &uncovered_target);
    // If weight 10 is uncovered and 7 of it is of the default class, the default gets the counts
    // 7/3.
    h->default_p = uncovered_target;
    h->default_n = uncovered - uncovered_target;
}

static double hypothesis_error_rate(work_t *W, concept_t *h, const vec_t *dataset) {
    return W->settings->MIP ? error_rate_MIP(h, dataset) : error_rate(h, dataset, W);
}

// What the reordering comparison judges rules on.
struct reorder_context_t {
    work_t *W;
    const vec_t *dataset;
};

// The errors of a pair of rules in each order, from their covered sets on the context's dataset:
// the order that leaves fewer goes first, else the rule with more positives.
static int compare_rules(const void *x, const void *y, const void *context) {
    const rule_t *a = static_cast<const rule_t *>(x), *b = static_cast<const rule_t *>(y);
    const reorder_context_t *c = static_cast<const reorder_context_t *>(context);
    work_t *W = c->W;
    const vec_t *dataset = c->dataset;
    bitset_t pa, na, pb, nb;
    covered_sets(W, a->antec, a->cl, dataset, &pa, &na);
    covered_sets(W, b->antec, b->cl, dataset, &pb, &nb);
    // With a first, its negatives are errors, and so are b's negatives except those a has already
    // classified rightly. Say a covers positives {1,2} and negative {3}, b covers positive {5} and
    // negatives {1,4}: a first leaves {3,4}, b first leaves {1,3,4}, so d is 1 and a goes ahead.
    bitset_t b_not_pa = bitset_andnot(nb, pa), a_not_pb = bitset_andnot(na, pb);
    bitset_t errors_a_first = bitset_or(na, b_not_pa), errors_b_first = bitset_or(nb, a_not_pb);
    int d = bitset_count(errors_b_first) - bitset_count(errors_a_first);
    // The two calls of covered_sets and the four set operations make eight sets in all, and each
    // comparison has to release them.
    bitset_t made[] = {pa, na, pb, nb, b_not_pa, a_not_pb, errors_a_first, errors_b_first};
    for (bitset_t s : made) free_bitset(s);
    if (d < 0) return 1;
    if (d > 0) return -1;
    // This tie-break reads the counts stored in the rules, so they must be fresh when the sort
    // starts.
    return a->p > b->p ? -1 : a->p < b->p ? 1 : 0;
}

void reorder_hypothesis(work_t *W, concept_t *h, const vec_t *dataset) {
    // Recounts the rules in their present order, which gives the comparison its tie-break counts
    // and the trace its initial error rate.
    set_default(W, h, dataset);
    if (W->settings->Trace_level >= 1) {
        std::fputs("--- Rule reordering ---\n", Out);
        std::fprintf(Out, "// initial error rate = %g\n", hypothesis_error_rate(W, h, dataset));
    }
    if (W->settings->Trace_level >= 3) {
        for (int i = 0; i < vmax(h->rules); i++) {
            const rule_t *r = vref(rule_t, h->rules, i);
            std::fprintf(Out, "~~~ rule nb %d : \n", i);
            print_rule(Out, r);
            bitset_t p, n;
            covered_sets(W, r->antec, r->cl, dataset, &p, &n);
            std::fputs("\nPi = ", Out);
            bitset_print(Out, p);
            std::fputs("\nNi = ", Out);
            bitset_print(Out, n);
            std::fputs("\n\n", Out);
            free_bitset(p);
            free_bitset(n);
        }
    }
    rules_of(h);
    const reorder_context_t context = {W, dataset};
    // The covered sets of both rules are computed anew for each comparison, so the sort's cost
    // grows with the dataset as well as with the list.
    sort_items_with(h->rules->data, static_cast<size_t>(vmax(h->rules)), sizeof(rule_t), compare_rules,
                    &context);
    // In the new order a rule may meet different examples first, so its counts and the default
    // from before the sort no longer hold.
    set_default(W, h, dataset);
    if (W->settings->Trace_level >= 1)
        std::fprintf(Out, "// final error rate after reordering = %g\n",
                     hypothesis_error_rate(W, h, dataset));
}

// error_rate's walk over examples [from, to) of e: the weights in *total, those of the examples
// h misclassifies in *wrong; false when check is set and a weight is not whole.
static bool error_walk(const concept_t *h, const example_t *e, int from, int to, double *total, double *wrong,
                       bool check) {
    for (int i = from; i < to; i++) {
        double p, n;
        // Returning here leaves partial sums behind, which the caller must not use.
        if (check && !whole_weight(e[i].weight)) return false;
        *total += e[i].weight;
        // A class given as a number is in no class table: it is never predicted.
        if (classify(h, &e[i], &p, &n) != e[i].cls.sym || e[i].cls.sym == nullptr) *wrong += e[i].weight;
    }
    return true;
}

// W may be null, in which case the examples are walked in one go on the calling thread.
double error_rate(const concept_t *h, const vec_t *dataset, work_t *W) {
    const example_t *e = dataset_examples(dataset);
    double total = 0, wrong = 0;
    bool unsafe = false;
    for (int k = 0; k < vmax(h->rules); k++) unsafe = unsafe || unsafe_conditions(rules_of(h)[k].antec) > 0;
    int ranges = W != nullptr ? walk_ranges(W, vmax(dataset), unsafe) : 1;
    bool split = false;
    if (ranges > 1) {
        // Each range owns two neighbouring slots, total then wrong: range 3 writes slots 6 and 7.
        double *sums = reserve_items<double>(&W->coverage.split_sums, 2 * static_cast<size_t>(ranges));
        auto walk = [h, e, sums](int range, int from, int to) {
            sums[2 * range] = sums[2 * range + 1] = 0;
            // Whole weights add up to the same double however they are grouped, within the exact
            // integer range. Fractions need not: (0.1 + 0.2) + 0.3 differs from 0.1 + (0.2 + 0.3).
            // The check therefore gives up the split walk when a weight is not whole, so that the
            // result cannot depend on the number of ranges.
            return error_walk(h, e, from, to, &sums[2 * range], &sums[2 * range + 1], true);
        };
        split = run_ranges(W, ranges, vmax(dataset), &walk);
        for (int range = 0; split && range < ranges; range++) {
            total += sums[2 * range];
            wrong += sums[2 * range + 1];
        }
    }
    // The split sums are added only after every range succeeded, so total and wrong are still 0
    // when this walk starts over.
    if (!split) error_walk(h, e, 0, vmax(dataset), &total, &wrong, false);
    return total == 0 ? 0 : wrong / total;
}

double error_rate_MIP(concept_t *h, const vec_t *dataset) {
    double covered, uncovered, wrong, uncovered_target;
    rules_of(h);
    count_ruleset_MIP(nullptr, nullptr, -1, h->default_class.sym, h->rules, dataset, &covered, &uncovered,
                      &wrong, &uncovered_target);
    double all = covered + uncovered;
    // Uncovered bags outside the default class are errors too. With 6 covered, 1 of them wrong,
    // and 4 uncovered, 3 of them of the default class, the rate is (1 + 4 - 3) / 10 = 0.2.
    return all == 0 ? 0 : (wrong + uncovered - uncovered_target) / all;
}

// A rule votes for a bag once it covers at least one of its instances. The votes are summed per
// class as P and N, and the class with the lowest info value wins. The rules' stored counts are
// the weights, so they must be up to date.
void vote_test_MIP(work_t *W, const concept_t *h, const vec_t *dataset, double *correct, double *wrong) {
    take_classes(W);
    *correct = *wrong = 0;
    const rule_t *r = rules_of(h);
    int nrules = vmax(h->rules);
    const example_t *e = dataset_examples(dataset);
    int n = vmax(dataset), bags = max_natex() + 1;
    if (n == 0 || bags <= 0) return;
    // The instances grouped by bag, each bag's in dataset order: one walk instead of one per bag.
    int *start = new_int_array(bags + 1, 0), *order = new_int_array(n, 0);
    unsigned char *voting =
        static_cast<unsigned char *>(checked_calloc(static_cast<size_t>(nrules > 0 ? nrules : 1), 1));
    for (int i = 0; i < n; i++) {
        assert(e[i].natex_index >= 0 && e[i].natex_index < bags);
        start[e[i].natex_index + 1]++;
    }
    // Turns bag sizes, stored one place up, into start positions: sizes 2, 0, 3 give 0, 2, 2, 5.
    // Bag b then occupies order from start[b] up to start[b + 1], and equal neighbours mean an
    // empty bag.
    for (int b = 0; b < bags; b++) start[b + 1] += start[b];
    int *fill = new_int_array(bags, 0);
    for (int i = 0; i < n; i++) order[start[e[i].natex_index] + fill[e[i].natex_index]++] = i;
    for (int b = 0; b < bags; b++) {
        if (start[b] == start[b + 1]) continue;
        for (int k = 0; k < nrules; k++) voting[k] = 0;
        const example_t *last = nullptr;
        for (int j = start[b]; j < start[b + 1]; j++) {
            // After the loop this is the bag's last instance, whose class stands for the whole
            // bag. It cannot be null there, since empty bags were skipped.
            last = &e[order[j]];
            for (int k = 0; k < nrules; k++)
                if (!voting[k] && covers_instance(r[k].antec, last->inst)) voting[k] = 1;
        }
        // Stands when no rule votes, or when no voting class has a positive count.
        symbol_t *decision = h->default_class.sym;
        double best = INFINITY;
        for (int c = 0; c < class_count(W); c++) {
            double P = 0, N = 0;
            for (int k = 0; k < nrules; k++) {
                if (!voting[k] || class_number(W, r[k].cl) != c) continue;
                P += r[k].p;
                N += r[k].n;
            }
            double bits = info(W->settings, P, N);
            // The strict comparison gives ties to the class with the lower number, and P > 0 keeps
            // out classes without a vote.
            if (bits < best && P > 0) {
                best = bits;
                decision = class_at(W, c);
            }
        }
        // A bag without a decision counts as wrong, even if its own class is null as well.
        if (decision == last->cls.sym && decision != nullptr)
            *correct += 1;
        else
            *wrong += 1;
    }
    safe_free(start);
    safe_free(order);
    safe_free(fill);
    safe_free(voting);
}

void print_hypothesis(const vec_t *dataset, const concept_t *h) {
    (void)dataset;
    const rule_t *r = rules_of(h);
    for (int i = 0; i < vmax(h->rules); i++) {
        print_rule(Out, &r[i]);
        std::fputs("\n", Out);
    }
    std::fputs("default ", Out);
    if (h->default_class.sym != nullptr) print_symbol(Out, h->default_class.sym);  // none without classes
    // %g keeps six significant digits, so this listing may round large counts; write_hypothesis
    // writes them exactly.
    std::fprintf(Out, " (%g/%g).\n", h->default_p, h->default_n);
}

// " <p> <n> IF", each count as the reader of the file will give it back.
static void write_counts(FILE *stream, double p, double n) {
    // Two buffers are needed because both texts must still exist when fprintf reads them.
    char p_text[NUMBER_TEXT_SIZE], n_text[NUMBER_TEXT_SIZE];
    std::fprintf(stream, " %s %s IF", number_text_exact(p, p_text), number_text_exact(n, n_text));
}

void write_hypothesis(FILE *stream, const concept_t *h) {
    const rule_t *r = rules_of(h);
    for (int i = 0; i < vmax(h->rules); i++) {
        std::fprintf(stream, "%s", r[i].cl->name);
        write_counts(stream, r[i].p, r[i].n);
        for (int j = 0; j < vmax(r[i].antec); j++) {
            const gsym_t *g = vref(gsym_t, r[i].antec, j);
            // Nonterminals left in the rule are not written, only its actual conditions.
            if (g->nonterm != nullptr) continue;
            std::fputc(' ', stream);
            print_gsym_hyp(stream, g);
        }
        std::fputs(" .\n", stream);
    }
    // The default comes last as a line without conditions, and a lone full stop then ends the
    // file. Without a class the name is empty and the line begins with the blank before the
    // counts.
    std::fprintf(stream, "%s", h->default_class.sym != nullptr ? h->default_class.sym->name : "");
    write_counts(stream, h->default_p, h->default_n);
    std::fputs(" .\n.\n", stream);
}

// Adds up the sizes of the rules alone; the default contributes nothing.
int hypothesis_size(const concept_t *h) {
    const rule_t *r = rules_of(h);
    int size = 0;
    for (int i = 0; i < vmax(h->rules); i++) size += rule_size(&r[i]);
    return size;
}

// Releases what the hypothesis holds but not the struct itself. The list pointer is null
// afterwards, so the functions that read the rules must not be called on it again.
void free_hypothesis(concept_t *h) {
    free_rule_list(h->rules);
    h->rules = nullptr;
    empty_SymbolSet_garbage_collector(&h->symbol_sets, 0);
}
