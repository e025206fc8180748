// model.cpp -- class weights, class order and the rule lists of a hypothesis.
#include "learn/model.h"

#include <cassert>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/sort.h"
#include "data/names.h"
#include "learn/fit.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/description_length.h"
#include "stats/sampling.h"

// A per-class vector of doubles with one zeroed entry per class.
static void size_per_class(vec_t **v) {
    int classes = vmax(Classes);
    if (*v == nullptr || (*v)->alloc < classes) {
        free_vec(*v);
        *v = new_vec(sizeof(double), classes > 4 ? classes : 4);
    }
    (*v)->max = 0;
    double zero = 0;
    for (int i = 0; i < classes; i++) vpush(*v, &zero);
}

static double key_of(const vec_t *key, const atom_t *c) { return *vref(double, key, c->sym->indx); }

// Orders of classes (atom_t) by the key (double per class number) given as the context.
static int increasing_key(const void *x, const void *y, const void *key) {
    const vec_t *k = static_cast<const vec_t *>(key);
    double a = key_of(k, static_cast<const atom_t *>(x)), b = key_of(k, static_cast<const atom_t *>(y));
    return (a > b) - (a < b);
}

static int decreasing_key(const void *x, const void *y, const void *key) { return increasing_key(y, x, key); }

void class_frequencies(learner_t *L, const vec_t *dataset) {
    size_per_class(&Class_freq);
    // Later boosting iterations learn in the given order on a copy of the settings: the costs
    // follow the ordering of this run, not the option.
    Shares_among_all_classes = L->settings->Class_order == ORDER_ENTROPY;
    if (vmax(Classes) > 0) class_weights(dataset, L->settings->MIP, vref(double, Class_freq, 0));
}

static void sort_classes(compare_with_fn order, const vec_t *key) {
    if (order != nullptr)
        sort_items_with(Classes->data, static_cast<size_t>(vmax(Classes)), sizeof(atom_t), order, key);
}

// Every class takes its new position as its number, its frequency with it.
static void renumber_classes(learner_t *L) {
    vcopy(L->class_key, Class_freq);
    for (int i = 0; i < vmax(Classes); i++) {
        symbol_t *c = vref(atom_t, Classes, i)->sym;
        int old = c->indx;
        c->indx = i;
        *vref(double, Class_freq, i) = *vref(double, L->class_key, old);
    }
}

void order_classes(learner_t *L, vec_t *dataset) {
    const settings_t *settings = L->settings;
    size_per_class(&L->class_key);
    int classes = vmax(Classes);
    const char *label = "given";
    compare_with_fn order = nullptr;
    switch (settings->Class_order) {
    case ORDER_MDL: {
        // An estimate: each class's rule list as the covering pass gives it, without optimisation.
        for (int i = 0; i < classes; i++) {
            symbol_t *c = vref(atom_t, Classes, i)->sym;
            if (settings->Trace_level >= 1) {
                std::fprintf(Out, "// estimating cost of rules for class %s\n", c->name);
                std::fflush(Out);
            }
            vec_t *rules = fit_rules(L, dataset, c, 0);
            *vref(double, L->class_key, c->indx) = ruleset_dlen(c, rules, dataset);
            free_rule_list(rules);
            if (settings->Trace_level >= 1) {
                std::fprintf(Out, "// class %s rules need %.3f bits\n", c->name,
                             *vref(double, L->class_key, c->indx));
                std::fflush(Out);
            }
        }
        order = increasing_key;
        label = "description length";
        break;
    }
    case ORDER_INCREASING:
    case ORDER_DECREASING:
        vcopy(L->class_key, Class_freq);
        order = settings->Class_order == ORDER_INCREASING ? increasing_key : decreasing_key;
        label = settings->Class_order == ORDER_INCREASING ? "increasing frequency" : "decreasing frequency";
        break;
    default:  // given, entropy
        for (int i = 0; i < classes; i++) *vref(double, L->class_key, i) = i + 1;
        break;
    }
    sort_classes(order, L->class_key);
    if (settings->Trace_level >= 1) {
        std::fprintf(Out, "// classes in %s order:\n", label);
        for (int i = 0; i < classes; i++) {
            const atom_t *c = vref(atom_t, Classes, i);
            std::fprintf(Out, "// class %s:\t%.3f\n", c->sym->name, key_of(L->class_key, c));
        }
    }
    std::fflush(Out);
    renumber_classes(L);
    if (settings->Trace_level >= 2) {
        std::fputs("// class frequencies:\n", Out);
        for (int i = 0; i < classes; i++) {
            symbol_t *c = vref(atom_t, Classes, i)->sym;
            std::fprintf(Out, "// class %d (%s): %g\n", c->indx, c->name, *vref(double, Class_freq, c->indx));
        }
    }
    if ((settings->FP_cost != 1.0 || settings->FN_cost != 1.0) && classes != 2)
        report_warning("loss ratio (-L) only supported for 2-class problems!");
}

void follow_class_order(learner_t *L, const vec_t *dataset) {
    const settings_t *settings = L->settings;
    assert(settings->Class_order != ORDER_MDL && "the description-length order needs the rules");
    class_frequencies(L, dataset);
    size_per_class(&L->class_key);
    if (settings->Class_order == ORDER_INCREASING || settings->Class_order == ORDER_DECREASING) {
        vcopy(L->class_key, Class_freq);
        sort_classes(settings->Class_order == ORDER_INCREASING ? increasing_key : decreasing_key,
                     L->class_key);
    }
    renumber_classes(L);
}

// Moves the rules of list into h, in order; the list's vector is freed.
static void take_rules(concept_t *h, vec_t *list) {
    for (int i = 0; i < vmax(list); i++) vpush(h->rules, vref(rule_t, list, i));
    free_vec(list);
}

// The rule lists of the classes in order (the last left to the default unless -r), joined.
static concept_t *learn_rules(learner_t *L, vec_t *dataset) {
    const settings_t *settings = L->settings;
    concept_t *h = new_hypothesis();
    vec_t v;
    dataset_view(&v, dataset);
    if (settings->Class_order == ORDER_ENTROPY) {
        take_rules(h, fit_rules(L, &v, nullptr, settings->Optimizations));
    } else {
        // Without -r the last class gets no rules: it is the default.
        int last = settings->Reorder_rules ? vmax(Classes) : vmax(Classes) - 1;
        for (int k = 0; k < last; k++) {
            symbol_t *cls = vref(atom_t, Classes, k)->sym;
            progress_class(k + 1, last);
            progress_pass(0, settings->Optimizations);
            progress_update(cls->name, 0, 0, 0);  // its rules cover nothing yet
            vec_t *list = fit_rules(L, &v, cls, settings->Optimizations);
            if (!settings->Reorder_rules)
                for (int i = 0; i < vmax(list); i++) remove_covered(vref(rule_t, list, i)->antec, &v);
            take_rules(h, list);
        }
        progress_class(0, 0);
    }
    if (settings->Reorder_rules) reorder_hypothesis(h, dataset);
    set_default(h, dataset);
    return h;
}

concept_t *learn_hypothesis(learner_t *L, vec_t *dataset) {
    class_frequencies(L, dataset);
    order_classes(L, dataset);
    reset_weights(dataset);
    concept_t *h = learn_rules(L, dataset);
    reset_weights(dataset);
    set_default(h, dataset);
    return h;
}
