// learner.cpp -- making and freeing a learner record.
#include "learn/learner.h"

#include "core/memory.h"
#include "learn/hypothesis.h"

int learning_draws_random(const settings_t *settings, int examples) {
    if (settings->Noisy || settings->Improve_numerical || settings->Improve_symbolic) return 1;
    // A Max_sample of 0 or less never counts as a draw, nor does one as large as the data: with
    // Max_sample 500, 500 examples give 0 and 501 give 1.
    return settings->Max_sample > 0 && settings->Max_sample < examples;
}

learner_t new_learner(const settings_t *settings, const grammar_t *grammar) {
    // Zeroed, so the working vectors start null and their users create them on first need.
    learner_t L = {};
    L.settings = settings;
    L.grammar = grammar;
    L.work = new_work(settings, grammar);
    L.refiner.grammar = grammar;
    L.refiner.trace_level = settings->Trace_level;
    return L;
}

void use_settings(learner_t *L, const settings_t *settings) {
    L->settings = settings;
    // The work record and the refiner hold their own copies, which would otherwise keep following
    // the old settings.
    L->work.settings = settings;
    L->refiner.trace_level = settings->Trace_level;
}

// The settings must still be alive here: the trace level is read from them, and the record is then
// remade empty on the same settings and grammar.
void free_learner(learner_t *L) {
    if (L->hypothesis != nullptr) {
        free_hypothesis(L->hypothesis);
        safe_free(L->hypothesis);
    }
    empty_SymbolSet_garbage_collector(&L->symbol_sets, L->settings->Trace_level);
    free_refiner(&L->refiner);
    free_work(&L->work);
    free_vec(L->grow_sample);
    free_vec(L->step_conditions);
    free_vec(L->simplify_sample);
    release_scratch(&L->generalization_counts);
    release_scratch(&L->generalization_values);
    free_vec(L->revision_sample);
    free_vec(L->start_form);
    free_vec(L->class_key);
    *L = new_learner(L->settings, L->grammar);
}
