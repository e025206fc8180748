// model.cpp -- class weights, class order and the rule lists of a hypothesis.
#include "learn/model.h"

#include <cassert>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/memory.h"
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
    int classes = loaded_class_count();
    if (*v == nullptr || (*v)->alloc < classes) {
        free_vec(*v);
        *v = new_vec(sizeof(double), classes > 4 ? classes : 4);
    }
    (*v)->max = 0;
    double zero = 0;
    for (int i = 0; i < classes; i++) vpush(*v, &zero);
}

// The ordering key of a class: a double per class, by its place in Classes.
static double key_of(const vec_t *key, const atom_t *c) { return *vref(double, key, c->sym->indx); }

// Orders of classes (atom_t) by the key given as the context.
static int increasing_key(const void *x, const void *y, const void *key) {
    const vec_t *k = static_cast<const vec_t *>(key);
    double a = key_of(k, static_cast<const atom_t *>(x)), b = key_of(k, static_cast<const atom_t *>(y));
    return (a > b) - (a < b);
}

static int decreasing_key(const void *x, const void *y, const void *key) { return increasing_key(y, x, key); }

void class_frequencies(learner_t *L, const vec_t *dataset) {
    take_classes(&L->work);
    size_per_class(&L->work.class_freq);
    // Later boosting iterations learn in the given order on a copy of the settings: the costs
    // follow the ordering of this run, not the option.
    L->work.shares_among_all_classes = L->settings->Class_order == ORDER_ENTROPY;
    int classes = class_count(&L->work);
    if (classes > 0) {
        // Every class's weight from one walk, by its place in Classes, then in the run's order.
        double *weights =
            static_cast<double *>(checked_calloc(static_cast<size_t>(loaded_class_count()), sizeof(double)));
        class_weights(dataset, L->settings->MIP, weights);
        for (int i = 0; i < classes; i++) {
            const symbol_t *c = class_at(&L->work, i);
            *vref(double, L->work.class_freq, i) = c != nullptr ? weights[c->indx] : 0;
        }
        safe_free(weights);
    }
}

// Orders the run's classes; the class numbers follow with renumber_classes.
static void sort_classes(work_t *W, compare_with_fn order, const vec_t *key) {
    if (order != nullptr)
        sort_items_with(W->classes->data, static_cast<size_t>(vmax(W->classes)), sizeof(atom_t), order, key);
}

// The key of every class from the frequencies, which are by class number.
static void key_by_frequency(learner_t *L) {
    for (int i = 0; i < class_count(&L->work); i++)
        *vref(double, L->class_key, class_at(&L->work, i)->indx) = *vref(double, L->work.class_freq, i);
}

// Every class takes its new position as its number, its frequency with it. The frequencies are
// copied into the key first, which has served its purpose.
static void renumber_classes(learner_t *L) {
    work_t *W = &L->work;
    vcopy(L->class_key, W->class_freq);
    int *number = static_cast<int *>(W->class_numbers.data);
    for (int i = 0; i < class_count(W); i++) {
        const symbol_t *c = class_at(W, i);
        int old = number[c->indx];
        number[c->indx] = i;
        *vref(double, W->class_freq, i) = *vref(double, L->class_key, old);
    }
}

void order_classes(learner_t *L, vec_t *dataset) {
    const settings_t *settings = L->settings;
    size_per_class(&L->class_key);
    int classes = class_count(&L->work);
    const char *label = "given";
    compare_with_fn order = nullptr;
    switch (settings->Class_order) {
    case ORDER_MDL: {
        // An estimate: each class's rule list as the covering pass gives it, without optimisation.
        for (int i = 0; i < classes; i++) {
            symbol_t *c = class_at(&L->work, i);
            if (settings->Trace_level >= 1) {
                std::fprintf(Out, "// estimating cost of rules for class %s\n", c->name);
                std::fflush(Out);
            }
            // Thousands of classes whose estimates find no rule would otherwise show nothing.
            progress_class(i + 1, classes);
            progress_pass(0, 0);
            progress_update(c->name, 0, 0, 0);
            vec_t *rules = fit_rules(L, dataset, c, 0);
            *vref(double, L->class_key, c->indx) = ruleset_dlen(&L->work, c, rules, dataset);
            free_rule_list(rules);
            if (settings->Trace_level >= 1) {
                std::fprintf(Out, "// class %s rules need %.3f bits\n", c->name,
                             *vref(double, L->class_key, c->indx));
                std::fflush(Out);
            }
        }
        progress_class(0, 0);
        order = increasing_key;
        label = "description length";
        break;
    }
    case ORDER_INCREASING:
    case ORDER_DECREASING:
        key_by_frequency(L);
        order = settings->Class_order == ORDER_INCREASING ? increasing_key : decreasing_key;
        label = settings->Class_order == ORDER_INCREASING ? "increasing frequency" : "decreasing frequency";
        break;
    default:  // given, entropy
        for (int i = 0; i < classes; i++) *vref(double, L->class_key, class_at(&L->work, i)->indx) = i + 1;
        break;
    }
    sort_classes(&L->work, order, L->class_key);
    if (settings->Trace_level >= 1) {
        std::fprintf(Out, "// classes in %s order:\n", label);
        for (int i = 0; i < classes; i++) {
            const atom_t *c = vref(atom_t, L->work.classes, i);
            std::fprintf(Out, "// class %s:\t%.3f\n", c->sym->name, key_of(L->class_key, c));
        }
    }
    std::fflush(Out);
    renumber_classes(L);
    if (settings->Trace_level >= 2) {
        std::fputs("// class frequencies:\n", Out);
        for (int i = 0; i < classes; i++) {
            symbol_t *c = class_at(&L->work, i);
            int k = class_number(&L->work, c);
            std::fprintf(Out, "// class %d (%s): %g\n", k, c->name, *vref(double, L->work.class_freq, k));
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
        key_by_frequency(L);
        sort_classes(&L->work, settings->Class_order == ORDER_INCREASING ? increasing_key : decreasing_key,
                     L->class_key);
    }
    renumber_classes(L);
}

// Moves the rules of list into h, in order; the list's vector is freed.
static void take_rules(concept_t *h, vec_t *list) {
    for (int i = 0; i < vmax(list); i++) vpush(h->rules, vref(rule_t, list, i));
    free_vec(list);
}

// Adds sign (1 or -1) to the count of each class number for every example of examples[from,
// to); an example of no class of the run counts for none.
static void count_by_class(const work_t *W, const vec_t *examples, int from, int to, int sign, int *count) {
    const example_t *e = dataset_examples(examples);
    for (int i = from; i < to; i++) {
        int k = class_number(W, e[i].cls.sym);
        if (k >= 0) count[k] += sign;
    }
}

// The rule lists of the classes in order (the last left to the default unless -r), joined.
// A class with no example left learns nothing whatever the data: its passes are made on no data
// rather than on every example left, so that thousands of declared classes that the data never
// use cost no walk each.
static concept_t *learn_rules(learner_t *L, vec_t *dataset) {
    const settings_t *settings = L->settings;
    concept_t *h = new_hypothesis();
    vec_t v;
    dataset_view(&v, dataset);
    if (settings->Class_order == ORDER_ENTROPY) {
        take_rules(h, fit_rules(L, &v, nullptr, settings->Optimizations));
    } else {
        // Without -r the last class gets no rules: it is the default.
        int classes = class_count(&L->work);
        int last = settings->Reorder_rules ? classes : classes - 1;
        int *left = new_int_array(classes > 0 ? classes : 1, 0);
        count_by_class(&L->work, &v, 0, vmax(&v), 1, left);
        vec_t none;
        dataset_view(&none, &v);
        none.max = 0;
        for (int k = 0; k < last; k++) {
            symbol_t *cls = class_at(&L->work, k);
            progress_class(k + 1, last);
            progress_pass(0, settings->Optimizations);
            progress_update(cls->name, 0, 0, 0);  // its rules cover nothing yet
            vec_t *list = fit_rules(L, left[k] > 0 ? &v : &none, cls, settings->Optimizations);
            if (!settings->Reorder_rules) {
                // What a removal takes goes past the view's count.
                int before = vmax(&v);
                for (int i = 0; i < vmax(list); i++)
                    remove_covered(&L->work, vref(rule_t, list, i)->antec, &v);
                count_by_class(&L->work, &v, vmax(&v), before, -1, left);
            }
            take_rules(h, list);
        }
        safe_free(left);
        progress_class(0, 0);
    }
    if (settings->Reorder_rules) reorder_hypothesis(&L->work, h, dataset);
    set_default(&L->work, h, dataset);
    return h;
}

concept_t *learn_hypothesis(learner_t *L, vec_t *dataset) {
    class_frequencies(L, dataset);
    order_classes(L, dataset);
    reset_weights(dataset);
    L->whole_first = dataset->data;  // every weight 1.0 until the rules are learned
    L->whole_count = vmax(dataset);
    concept_t *h = learn_rules(L, dataset);
    L->whole_first = nullptr;
    L->whole_count = 0;
    reset_weights(dataset);
    set_default(&L->work, h, dataset);
    return h;
}
