// simplify.cpp -- generalising a rule on pruning data.
#include "learn/simplify.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/bags.h"
#include "data/example.h"
#include "learn/grow.h"
#include "rules/refinement.h"
#include "stats/coverage.h"

// What one walk knows of each generalization: the stretch of the form it replaces by a
// nonterminal (general: not of that shape, tested in full), and its coverage totals.
struct generalization_count_t {
    int lo, hi;
    int general;
    double covered, uncovered, wrong, uncovered_target;
};

double rule_value(learner_t *L, const vec_t *form, const symbol_t *cls, const vec_t *rules, int position,
                  const vec_t *sample) {
    const settings_t *settings = L->settings;
    if (position >= vmax(rules)) {
        double p, n;
        count_pn_by_mode(&L->work, form, cls, sample, &p, &n);
        return ((p + 1) * settings->FN_cost - (n + 1) * settings->FP_cost) /
               (p * settings->FN_cost + (n + 1) * settings->FP_cost + 1);
    }
    int N = settings->MIP ? count_bags(sample) : vmax(sample);
    if (N == 0) return 0;
    double covered, uncovered, wrong, uncovered_target;
    count_coverage_by_mode(&L->work, form, cls, sample, &covered, &uncovered, &wrong, &uncovered_target);
    return 1 - (wrong * settings->FP_cost + uncovered_target * settings->FN_cost) / N;
}

// rule_value's value of the totals of a form on a sample of N examples.
static double value_of(learner_t *L, const generalization_count_t *c, const vec_t *rules, int position,
                       int N) {
    const settings_t *settings = L->settings;
    if (position >= vmax(rules)) {
        double p = c->covered - c->wrong, n = c->wrong;
        return ((p + 1) * settings->FN_cost - (n + 1) * settings->FP_cost) /
               (p * settings->FN_cost + (n + 1) * settings->FP_cost + 1);
    }
    if (N == 0) return 0;
    return 1 - (c->wrong * settings->FP_cost + c->uncovered_target * settings->FN_cost) / N;
}

// Whether gen is form with the stretch *lo .. *hi (not empty) replaced by one nonterminal.
static bool collapsed_stretch(const vec_t *form, const vec_t *gen, int *lo, int *hi) {
    int f = vmax(form), g = vmax(gen);
    if (g < 1 || g > f) return false;
    const gsym_t *a = vref(gsym_t, form, 0), *b = vref(gsym_t, gen, 0);
    int k = 0;
    while (k < g - 1 && std::memcmp(&a[k], &b[k], sizeof(gsym_t)) == 0) k++;
    int tail = g - k - 1;  // what follows the nonterminal in gen: the end of form
    if (b[k].nonterm == nullptr || f - tail <= k) return false;
    if (tail > 0 && std::memcmp(&a[f - tail], &b[k + 1], static_cast<size_t>(tail) * sizeof(gsym_t)) != 0)
        return false;
    *lo = k;
    *hi = f - tail - 1;
    return true;
}

// The totals of every generalization of the last generalize_rule, zeroed, with the stretch each
// replaces, and after them those of form itself, which covers what fails none of its conditions.
static generalization_count_t *start_generalization_counts(learner_t *L, const vec_t *form) {
    int gens = num_generalizations(&L->refiner);
    generalization_count_t *counts =
        reserve_items<generalization_count_t>(&L->generalization_counts, static_cast<size_t>(gens) + 1);
    for (int j = 0; j < gens; j++) {
        generalization_count_t *c = &counts[j];
        *c = generalization_count_t{};
        c->general = !collapsed_stretch(form, generalization(&L->refiner, j), &c->lo, &c->hi);
    }
    counts[gens] = generalization_count_t{};
    counts[gens].lo = counts[gens].hi = vmax(form);
    return counts;
}

// Whether generalization j (totals c) covers inst, whose first failed condition of form is
// failed (whole: vmax(form), none failed).
static int generalization_covers(learner_t *L, const generalization_count_t *c, int j, const vec_t *form,
                                 int failed, int whole, const vec_t *inst) {
    if (c->general) return covers_instance(generalization(&L->refiner, j), inst);
    if (failed < c->lo) return 0;
    if (failed == whole) return 1;
    if (failed > c->hi) return 0;
    return covers_from(form, c->hi + 1, inst);
}

// generalization_covers from passes, the conditions of form that inst holds (bit i for position
// i, whole of them): the first failed one is the lowest bit clear, and the conditions after a
// stretch all hold when the bits above it are all set.
static int generalization_covers_passes(learner_t *L, const generalization_count_t *c, int j, uint64_t passes,
                                        int failed, int whole, const vec_t *inst) {
    if (c->general) return covers_instance(generalization(&L->refiner, j), inst);
    uint64_t all = whole == 64 ? ~uint64_t{0} : (uint64_t{1} << whole) - 1;
    if (failed < c->lo) return 0;
    if (failed == whole) return 1;
    if (failed > c->hi) return 0;
    return c->hi + 1 >= whole || (passes >> (c->hi + 1)) == all >> (c->hi + 1);
}

// form coded for a walk over count examples that tests each example's conditions at once, in
// the learner's coded items; plain when the walk is short, the form long or a condition of it
// may end the run.
static coded_form_t coded_generalization_form(learner_t *L, const vec_t *form, int count) {
    coded_form_t f = plain_form(form);
    int whole = vmax(form);
    if (whole <= 64 && codes_pay(count) && f.unsafe == 0)
        f = code_form(form, reserve_items<coded_condition_t>(&L->work.coverage.coded_items,
                                                             static_cast<size_t>(whole) + 1));
    return f;
}

// What generalization_values' walk reads.
struct generalization_walk_t {
    learner_t *L;
    const vec_t *form;
    const coded_form_t *f;
    const symbol_t *cls;
    const example_t *e;
    int gens, whole;
    bool values_read;
};

// The walk over examples [from, to) of the sample, adding to counts (gens of them); false when
// check is set and a weight is not whole.
static bool generalization_walk(const generalization_walk_t *S, int from, int to,
                                generalization_count_t *counts, bool check) {
    const example_t *e = S->e;
    const int whole = S->whole;
    // The conditions are tested a block of examples at a time, the totals added in order; one
    // example at a time where values are read, asking for those ahead.
    const int block = blocks_pay(S->f->codes > 0, S->values_read, false) ? COVER_BLOCK : 1;
    int block_row[COVER_BLOCK];
    uint64_t block_passes[COVER_BLOCK];
    for (int i = from, b = 0; i < to; i++, b = b + 1 < block ? b + 1 : 0) {
        if (b == 0) {
            int count = std::min(block, to - i);
            block_rows(&e[i], count, S->f->codes > 0, block_row);
            coded_passes_block(S->f, &e[i], block_row, count, block_passes);
        }
        int row = block_row[b];
        if (row < 0 || S->values_read) prefetch_ahead(e, i, to);
        double w = e[i].weight;
        if (check && !whole_weight(w)) return false;
        uint64_t passes = block_passes[b];
        int failed =
            row >= 0 ? std::min(std::countr_one(passes), whole) : first_failed_condition(S->form, e[i].inst);
        int of_cls = S->cls != nullptr && e[i].cls.sym == S->cls;
        for (int j = 0; j < S->gens; j++) {
            generalization_count_t *c = &counts[j];
            int covered = row >= 0
                              ? generalization_covers_passes(S->L, c, j, passes, failed, whole, e[i].inst)
                              : generalization_covers(S->L, c, j, S->form, failed, whole, e[i].inst);
            if (covered) {
                c->covered += w;
                if (!of_cls) c->wrong += w;
            } else {
                c->uncovered += w;
                if (of_cls) c->uncovered_target += w;
            }
        }
    }
    return true;
}

// rule_value of every generalization of form on a single-instance sample, from one walk: an
// example's first failed condition of form tells which generalizations cover it, and only a
// failure inside a removed stretch sends it on to the conditions after the stretch. Each
// generalization's totals are summed in sample order, as its own count would sum them. Where
// the value codes decide form's conditions, an example's conditions are all tested from its
// codes at once, which tells both. A long sample of whole weights is walked in ranges over the
// learner's threads.
void generalization_values(learner_t *L, const vec_t *form, const symbol_t *cls, const vec_t *rules,
                           int position, const vec_t *sample, double *values) {
    int gens = num_generalizations(&L->refiner) + 1;  // and form itself
    generalization_count_t *counts = start_generalization_counts(L, form);
    int whole = vmax(form);
    coded_form_t f = coded_generalization_form(L, form, vmax(sample));
    generalization_walk_t S = {.L = L,
                               .form = form,
                               .f = &f,
                               .cls = cls,
                               .e = dataset_examples(sample),
                               .gens = gens,
                               .whole = whole,
                               .values_read = f.values > 0};
    bool unsafe = f.unsafe > 0;
    for (int j = 0; j < gens; j++) {
        if (!counts[j].general) continue;
        S.values_read = true;
        unsafe = unsafe || plain_form(generalization(&L->refiner, j)).unsafe > 0;
    }
    int n = vmax(sample), ranges = walk_ranges(&L->work, n, unsafe);
    bool split = false;
    if (ranges > 1) {
        size_t part = static_cast<size_t>(gens);
        generalization_count_t *parts = reserve_items<generalization_count_t>(
            &L->work.coverage.split_sums, part * static_cast<size_t>(ranges));
        auto walk = [&S, counts, parts, part](int range, int from, int to) {
            generalization_count_t *mine = parts + part * static_cast<size_t>(range);
            for (size_t j = 0; j < part; j++) {
                mine[j] = counts[j];
                mine[j].covered = mine[j].uncovered = mine[j].wrong = mine[j].uncovered_target = 0;
            }
            return generalization_walk(&S, from, to, mine, true);
        };
        split = run_ranges(&L->work, ranges, n, &walk);
        for (int range = 0; split && range < ranges; range++) {
            const generalization_count_t *mine = parts + part * static_cast<size_t>(range);
            for (int j = 0; j < gens; j++) {
                counts[j].covered += mine[j].covered;
                counts[j].uncovered += mine[j].uncovered;
                counts[j].wrong += mine[j].wrong;
                counts[j].uncovered_target += mine[j].uncovered_target;
            }
        }
    }
    if (!split) generalization_walk(&S, 0, n, counts, false);
    for (int j = 0; j < gens; j++) values[j] = value_of(L, &counts[j], rules, position, vmax(sample));
}

// A generalization's bag in the bag-level walk, two bits of the bag's word: not yet met, met
// uncovered (its first instance not of the class, or of it), covered.
enum { BAG_UNMET = 0, BAG_MET = 1, BAG_MET_TARGET = 2, BAG_TAKEN = 3 };

void generalization_values_MIP(learner_t *L, const vec_t *form, const symbol_t *cls, const vec_t *rules,
                               int position, const vec_t *sample, double *values) {
    int gens = num_generalizations(&L->refiner) + 1;  // and form itself
    generalization_count_t *counts = start_generalization_counts(L, form);
    const example_t *e = dataset_examples(sample);
    int whole = vmax(form), n = vmax(sample);
    coded_form_t f = coded_generalization_form(L, form, n);
    // Sixteen generalizations at a time share the bag words, one walk each sixteen.
    constexpr int PER_WORD = 16;
    for (int first = 0; first < gens; first += PER_WORD) {
        int last = first + PER_WORD < gens ? first + PER_WORD : gens;
        state_array_t s = ALLOC_STATE_ARRAY(const_cast<vec_t *>(sample));
        rows_ahead_t rows;
        start_rows_ahead(&rows, &f, e, 0, n);
        for (int i = 0; i < n; i++) {
            int row = next_row_ahead(&rows, &f, e, i, n);
            assert(e[i].natex_index >= 0 && e[i].natex_index < s.size);
            unsigned *word = &s.flags[e[i].natex_index];
            int failed = -1;  // found when a generalization first needs it
            uint64_t passes = 0;
            double w = e[i].weight;
            int of_cls = cls != nullptr && e[i].cls.sym == cls;
            for (int j = first; j < last; j++) {
                int shift = 2 * (j - first);
                unsigned state = *word >> shift & 3u;
                if (state == BAG_TAKEN) continue;
                generalization_count_t *c = &counts[j];
                if (failed < 0 && !c->general) {
                    if (row >= 0) {
                        passes = coded_passes(&f, &e[i], row);
                        failed = std::min(std::countr_one(passes), whole);
                    } else {
                        failed = first_failed_condition(form, e[i].inst);
                    }
                }
                // The steps of count_coverage_MIP, each total in its order.
                if (row >= 0 && !c->general
                        ? generalization_covers_passes(L, c, j, passes, failed, whole, e[i].inst)
                        : generalization_covers(L, c, j, form, failed, whole, e[i].inst)) {
                    if (!of_cls) c->wrong += w;
                    c->covered += w;
                    if (state != BAG_UNMET) c->uncovered -= w;
                    if (state == BAG_MET_TARGET) c->uncovered_target -= w;
                    state = BAG_TAKEN;
                } else if (state == BAG_UNMET) {
                    c->uncovered += w;
                    if (of_cls) c->uncovered_target += w;
                    state = of_cls ? BAG_MET_TARGET : BAG_MET;
                }
                *word = (*word & ~(3u << shift)) | state << shift;
            }
        }
        FREE_STATE_ARRAY(s);
    }
    int N = position >= vmax(rules) ? 0 : count_bags(sample);
    for (int j = 0; j < gens; j++) values[j] = value_of(L, &counts[j], rules, position, N);
}

// "<text>[p/n val=v]: " and the form, with the form's counts on sample.
static void trace_form(learner_t *L, const char *text, const vec_t *form, const symbol_t *cls,
                       const vec_t *sample, double value) {
    double p, n;
    count_pn_by_mode(&L->work, form, cls, sample, &p, &n);
    std::fprintf(Out, "%s[%g/%g val=%.3f]", text, p, n, value);
}

void simplify_rule(learner_t *L, vec_t *form, vec_t *deriv, const symbol_t *cls, const vec_t *rules,
                   int position, vec_t *prune) {
    const settings_t *settings = L->settings;
    vec_t *sample = draw_working_sample(L, cls, prune, &L->simplify_sample);
    // The rule's own value comes with its generalisations' (the walk's last), unless the trace
    // shows it first.
    double best = 0;
    int valued = settings->Trace_level >= 2;
    if (valued) best = rule_value(L, form, cls, rules, position, sample);
    if (settings->Trace_level >= 2) {
        int examples = vmax(sample);
        if (settings->MIP) {
            vec_t *bags = nullptr;
            examples = list_bags(sample, nullptr, &bags);
            std::fputs("// working sample is : (", Out);
            for (int i = 0; i < vmax(bags); i++)
                std::fprintf(Out, i == 0 ? "%d" : ",%d", bag_number(*vref(int, bags, i)));
            std::fputs(")\n", Out);
            free_vec(bags);
        }
        std::fprintf(Out, "// simplifying with %d examples\n", examples);
        trace_form(L, "// initial rule ", form, cls, sample, best);
        std::fputs(": ", Out);
        print_form(form);
        std::fputs("\n", Out);
    }
    for (;;) {
        generalize_rule(&L->refiner, cls, form, deriv);
        if (num_generalizations(&L->refiner) == 0) break;
        int chosen = -1;
        // Every generalisation valued in one walk.
        double *values = reserve_items<double>(&L->generalization_values,
                                               static_cast<size_t>(num_generalizations(&L->refiner)) + 1);
        if (settings->MIP)
            generalization_values_MIP(L, form, cls, rules, position, sample, values);
        else
            generalization_values(L, form, cls, rules, position, sample, values);
        if (!valued) best = values[num_generalizations(&L->refiner)];
        valued = 1;
        for (int j = 0; j < num_generalizations(&L->refiner); j++) {
            double v = values[j];
            if (settings->Trace_level >= 3) {
                std::fprintf(Out, "// gen %d ", j);
                trace_form(L, "", generalization(&L->refiner, j), cls, sample, v);
                std::fputs(": ", Out);
                print_form(generalization(&L->refiner, j));
                std::fputs("\n", Out);
            }
            // An equal value moves the choice on: the simpler rule, and the later one.
            if (v >= best) {
                chosen = j;
                best = v;
            }
        }
        if (chosen < 0) break;
        vcopy(form, generalization(&L->refiner, chosen));
        vcopy(deriv, derivation(&L->refiner, chosen));
        if (settings->Trace_level >= 2) {
            trace_form(L, "// simplified to ", form, cls, sample, best);
            std::fputs(" ", Out);
            print_form(form);
            std::fputs("\n", Out);
        }
    }
    if (settings->Trace_level >= 2) {
        trace_form(L, "// final rule ", form, cls, sample, best);
        std::fputs(": ", Out);
        print_form(form);
        std::fputs("\n", Out);
    }
}
