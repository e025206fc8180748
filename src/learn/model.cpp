// model.cpp -- class weights, class order and the rule lists of a hypothesis.
#include "learn/model.h"

#include <cassert>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "core/sort.h"
#include "data/names.h"
#include "learn/fit.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/description_length.h"
#include "stats/sampling.h"

// Turns a training dataset into a hypothesis in which the order of classes decides which get rules
// first. Class weights are counted, a key per class is computed and Classes is sorted by it, then
// the classes are renumbered so that position and number agree. Rule lists are fitted in that
// order and joined, and the default rule closes the hypothesis. Classes, Class_freq and Class_key
// are shared state, so frequencies must be counted before ordering, and ordering must precede
// learning.
vec_t *Class_key = nullptr;

// A per-class vector of doubles with one zeroed entry per class.
static void size_per_class(vec_t **v) {
    int classes = vmax(Classes);
    // The vector is kept between calls and replaced only when too small, so a pointer into it does
    // not survive a growth in the number of classes.
    if (*v == nullptr || (*v)->alloc < classes) {
        free_vec(*v);
        *v = new_vec(sizeof(double), classes > 4 ? classes : 4);
    }
    (*v)->max = 0;
    double zero = 0;
    for (int i = 0; i < classes; i++) vpush(*v, &zero);
}

// Looks up by class number, not by position in Classes, so a key stays with its class while the
// sort moves the atoms. This holds only until the classes are renumbered.
static double &key_of(const atom_t *c) { return *vref(double, Class_key, c->sym->indx); }

static int increasing_key(const void *x, const void *y) {
    double a = key_of(static_cast<const atom_t *>(x)), b = key_of(static_cast<const atom_t *>(y));
    // Comparing instead of subtracting keeps fractional differences: 2.3 against 2.7 gives 0 - 1 =
    // -1, where a difference cut to int would give 0.
    return (a > b) - (a < b);
}

static int decreasing_key(const void *x, const void *y) { return increasing_key(y, x); }

void class_frequencies(const vec_t *dataset) {
    size_per_class(&Class_freq);
    for (int i = 0; i < vmax(Classes); i++) {
        double pos, neg;
        count_class_by_mode(vref(atom_t, Classes, i)->sym, dataset, &pos, &neg);
        *vref(double, Class_freq, i) = pos;
    }
}

static void sort_classes(compare_fn order) {
    if (order != nullptr) sort_items(Classes->data, static_cast<size_t>(vmax(Classes)), sizeof(atom_t), order);
}

// Every class takes its new position as its number, its frequency with it.
static void renumber_classes() {
    // The loop overwrites Class_freq while still needing old entries. With frequencies 5, 9 and
    // the two classes swapped, entry 0 becomes 9, and entry 1 must still find the 5.
    vcopy(Class_key, Class_freq);
    for (int i = 0; i < vmax(Classes); i++) {
        symbol_t *c = vref(atom_t, Classes, i)->sym;
        int old = c->indx;
        c->indx = i;
        *vref(double, Class_freq, i) = *vref(double, Class_key, old);
    }
}

void order_classes(vec_t *dataset) {
    size_per_class(&Class_key);
    int classes = vmax(Classes);
    const char *label = "given";
    compare_fn order = nullptr;
    switch (Class_order) {
    case ORDER_MDL: {
        int saved = Optimizations;
        // The trial rule lists serve only to measure description length and are freed, so they are
        // fitted without optimization passes; the setting is restored before the real learning.
        Optimizations = 0;
        for (int i = 0; i < classes; i++) {
            symbol_t *c = vref(atom_t, Classes, i)->sym;
            if (Trace_level >= 1) {
                std::fprintf(Out, "// estimating cost of rules for class %s\n", c->name);
                std::fflush(Out);
            }
            vec_t *rules = fit_rules(dataset, c);
            *vref(double, Class_key, c->indx) = ruleset_dlen(c, rules, dataset);
            free_rule_list(rules);
            if (Trace_level >= 1) {
                std::fprintf(Out, "// class %s rules need %.3f bits\n", c->name,
                             *vref(double, Class_key, c->indx));
                std::fflush(Out);
            }
        }
        Optimizations = saved;
        order = increasing_key;
        label = "description length";
        break;
    }
    case ORDER_INCREASING:
    case ORDER_DECREASING:
        vcopy(Class_key, Class_freq);
        order = Class_order == ORDER_INCREASING ? increasing_key : decreasing_key;
        label = Class_order == ORDER_INCREASING ? "increasing frequency" : "decreasing frequency";
        break;
    default:  // given, entropy
        // No comparison function is set here, so Classes keeps its order and these keys only feed
        // the trace.
        for (int i = 0; i < classes; i++) *vref(double, Class_key, i) = i + 1;
        break;
    }
    sort_classes(order);
    if (Trace_level >= 1) {
        std::fprintf(Out, "// classes in %s order:\n", label);
        for (int i = 0; i < classes; i++) {
            const atom_t *c = vref(atom_t, Classes, i);
            std::fprintf(Out, "// class %s:\t%.3f\n", c->sym->name, key_of(c));
        }
    }
    std::fflush(Out);
    // Must follow the trace above, which reads keys by the old class numbers; renumbering also
    // overwrites Class_key.
    renumber_classes();
    if (Trace_level >= 2) {
        std::fputs("// class frequencies:\n", Out);
        for (int i = 0; i < classes; i++) {
            symbol_t *c = vref(atom_t, Classes, i)->sym;
            std::fprintf(Out, "// class %d (%s): %g\n", c->indx, c->name, *vref(double, Class_freq, c->indx));
        }
    }
    if ((FP_cost != 1.0 || FN_cost != 1.0) && classes != 2)
        report_warning("loss ratio (-L) only supported for 2-class problems!");
}

void follow_class_order(const vec_t *dataset) {
    assert(Class_order != ORDER_MDL && "the description-length order needs the rules");
    class_frequencies(dataset);
    // Needed even when nothing is sorted, since renumbering copies the frequencies into Class_key.
    size_per_class(&Class_key);
    if (Class_order == ORDER_INCREASING || Class_order == ORDER_DECREASING) {
        vcopy(Class_key, Class_freq);
        sort_classes(Class_order == ORDER_INCREASING ? increasing_key : decreasing_key);
    }
    renumber_classes();
}

// Moves the rules of list into h, in order; the list's vector is freed.
static void take_rules(concept_t *h, vec_t *list) {
    for (int i = 0; i < vmax(list); i++) vpush(h->rules, vref(rule_t, list, i));
    free_vec(list);
}

concept_t *learn_rules(vec_t *dataset) {
    concept_t *h = new_hypothesis();
    vec_t v;
    dataset_view(&v, dataset);
    if (Class_order == ORDER_ENTROPY) {
        take_rules(h, fit_rules(&v, nullptr));
    } else {
        // Without -r the last class gets no rules: it is the default.
        int last = Reorder_rules ? vmax(Classes) : vmax(Classes) - 1;
        for (int k = 0; k < last; k++) {
            vec_t *list = fit_rules(&v, vref(atom_t, Classes, k)->sym);
            // Later classes are fitted only on what earlier rules leave uncovered, matching rules
            // tried in order. With -r the order may change, so each class sees the full view.
            if (!Reorder_rules)
                for (int i = 0; i < vmax(list); i++) remove_covered(vref(rule_t, list, i)->antec, &v);
            // Comes after the removal loop because it frees list.
            take_rules(h, list);
        }
    }
    if (Reorder_rules) reorder_hypothesis(h, dataset);
    set_default(h, dataset);
    return h;
}

concept_t *learn_hypothesis(vec_t *dataset) {
    // Counts with the weights the dataset arrives with, before they are reset.
    class_frequencies(dataset);
    order_classes(dataset);
    reset_weights(dataset);
    concept_t *h = learn_rules(dataset);
    reset_weights(dataset);
    // Chooses the default again, now under the reset weights.
    set_default(h, dataset);
    return h;
}
