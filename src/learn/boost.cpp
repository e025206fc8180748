// boost.cpp -- boosting and the combined vote.
#include "learn/boost.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/bags.h"
#include "data/names.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/information.h"

enum { UNIT_CORRECT = 1, UNIT_WRONG = 3 };

// The number of an example's class in the run's order; -1 for a class given as a number.
static int example_class(const work_t *W, const example_t *e) { return class_number(W, e->cls.sym); }

// The sum of the unit weights: each unit's first instance, in dataset order.
static double unit_weight(const vec_t *dataset) {
    state_array_t s = ALLOC_STATE_ARRAY(const_cast<vec_t *>(dataset));
    const example_t *e = dataset_examples(dataset);
    double total = 0;
    for (int i = 0; i < vmax(dataset); i++) {
        unsigned *f = &s.flags[e[i].natex_index];
        if (*f) continue;
        *f = 1;
        total += e[i].weight;
    }
    FREE_STATE_ARRAY(s);
    return total;
}

double boost_vote_error(const work_t *W, const concept_t *h, double beta, const vec_t *dataset,
                        double *votes) {
    double err = 0;
    double alpha = 1 / beta > 0 ? log2_bits(1 / beta) : 0;
    int classes = loaded_class_count(), units = max_natex() + 1;
    const example_t *e = dataset_examples(dataset);
    int *predicted = nullptr;
    state_array_t s = ALLOC_STATE_ARRAY(const_cast<vec_t *>(dataset));
    if (h != nullptr) {
        // A unit takes the class of the first rule, in rule order, that covers one of its
        // instances; -1 stands for no class at all (a problem whose classes are all numbers).
        int fallback = class_number(W, h->default_class.sym);
        predicted = new_int_array(units > 0 ? units : 1, fallback);
        for (int k = 0; k < vmax(h->rules); k++) {
            const rule_t *r = vref(rule_t, h->rules, k);
            for (int i = 0; i < vmax(dataset); i++) {
                unsigned *f = &s.flags[e[i].natex_index];
                if (*f || !covers_instance(r->antec, e[i].inst)) continue;
                *f = 1;
                predicted[e[i].natex_index] = class_number(W, r->cl);
            }
        }
        FILL_STATE_ARRAY(s, 0);
    }
    for (int i = 0; i < vmax(dataset); i++) {
        int unit = e[i].natex_index;
        if (s.flags[unit]) continue;
        s.flags[unit] = 1;
        double *row = votes + static_cast<size_t>(unit) * static_cast<size_t>(classes);
        if (h != nullptr && predicted[unit] >= 0) row[predicted[unit]] += alpha;
        int voted = -1;
        double best = -INFINITY;
        for (int c = 0; c < classes; c++)
            if (row[c] >= best) {
                best = row[c];
                voted = c;
            }
        if (voted != example_class(W, &e[i])) err += e[i].weight;
    }
    FREE_STATE_ARRAY(s);
    safe_free(predicted);
    return err;
}

// Decides every unit of train by h, first match in rule order and the default class for the
// rest; returns S, beta times the weight of the instances through which units were decided
// right.
static double decide_units(const concept_t *h, double beta, vec_t *train, state_array_t s) {
    FILL_STATE_ARRAY(s, 0);
    const example_t *e = dataset_examples(train);
    double S = 0;
    for (int k = 0; k < vmax(h->rules); k++) {
        const rule_t *r = vref(rule_t, h->rules, k);
        for (int i = 0; i < vmax(train); i++) {
            unsigned *f = &s.flags[e[i].natex_index];
            if (*f || !covers_instance(r->antec, e[i].inst)) continue;
            if (r->cl == e[i].cls.sym) {
                *f = UNIT_CORRECT;
                S += beta * e[i].weight;
            } else {
                *f = UNIT_WRONG;
            }
        }
    }
    for (int i = 0; i < vmax(train); i++) {
        unsigned *f = &s.flags[e[i].natex_index];
        if (*f) continue;
        if (h->default_class.sym == e[i].cls.sym && e[i].cls.sym != nullptr) {
            *f = UNIT_CORRECT;
            S += beta * e[i].weight;
        } else {
            *f = UNIT_WRONG;
        }
    }
    return S;
}

void boost(learner_t *L, int T, vec_t *train, const vec_t *test, const trainer_t *trainer) {
    const settings_t *settings = L->settings;
    take_classes(&L->work);
    int classes = loaded_class_count();
    size_t cells = static_cast<size_t>(max_natex() + 1) * static_cast<size_t>(classes > 0 ? classes : 1);
    double *train_votes = static_cast<double *>(checked_calloc(cells, sizeof(double)));
    double *test_votes = static_cast<double *>(checked_calloc(cells, sizeof(double)));
    state_array_t units = ALLOC_STATE_ARRAY(train);
    int with_test = test != nullptr && vmax(test) > 0;
    double W0 = unit_weight(train), W0_test = with_test ? unit_weight(test) : 0;
    double beta = 0;
    int completed = 0;
    // Later iterations keep the order the first one chose: the classes stay as it left them.
    settings_t later = *settings;
    later.Class_order = ORDER_GIVEN;
    for (int t = 1; t <= T; t++) {
        trainer->learn(L, train);
        use_settings(L, &later);
        concept_t *hyp = L->hypothesis;
        // clang-format off
        assert(hyp->res==FIRST);
        // clang-format on
        double eps = trainer->error(L, train);
        beta = eps / (1 - eps);
        if (settings->Trace_level >= 0) {
            if (with_test)
                std::fprintf(Out, "// weak hyp %d: train+test err = %.2f%% + %.2f%%\n", t, 100 * eps,
                             100 * trainer->error(L, const_cast<vec_t *>(test)));
            else
                std::fprintf(Out, "// weak hyp %d: train err = %.2f%%", t, 100 * eps);
            std::fprintf(Out, "// weak hyp %d: weight beta = %.3f\n", t, beta);
        }
        if (eps >= 0.5) {
            if (settings->Trace_level >= 0)
                std::fprintf(Out, "// aborting boost with epsilon>0.5 (%.3f)\n", eps);
            break;
        }
        std::fprintf(Out, "// epsilon = %.3f\n", eps);
        // The vote's training error on the weights this iteration learned on, over their total.
        double units_weight = unit_weight(train);
        double e_train = boost_vote_error(&L->work, hyp, beta, train, train_votes);
        e_train = units_weight != 0 ? e_train / units_weight : 0;  // no training data, no error
        double e_test = with_test ? boost_vote_error(&L->work, hyp, beta, test, test_votes) / W0_test : 0;
        if (eps > 0) {
            double S = decide_units(hyp, beta, train, units);
            example_t *e = static_cast<example_t *>(train->data);
            for (int i = 0; i < vmax(train); i++)
                if (units.flags[e[i].natex_index] == UNIT_CORRECT) e[i].weight *= beta;
            double factor = W0 / S;
            for (int i = 0; i < vmax(train); i++) e[i].weight *= factor;
        }
        if (with_test)
            std::fprintf(Out, "Boost %d: train+test errors = %.2f%% + %.2f%%\n\n", t, 100 * e_train,
                         100 * e_test);
        else
            std::fprintf(Out, "Boost %d: train errors = %.2f%%\n\n", t, 100 * e_train);
        completed++;
        // A hypothesis without training errors outvotes every other: nothing is left to learn.
        if (eps == 0) break;
    }
    if (completed > 0 && with_test) {
        double e = boost_vote_error(&L->work, nullptr, beta, test, test_votes) / W0_test;
        std::fprintf(Out, "\nFinal boosted test error: %.3f%%\n", 100 * e);
    }
    use_settings(L, settings);
    FREE_STATE_ARRAY(units);
    safe_free(train_votes);
    safe_free(test_votes);
}
