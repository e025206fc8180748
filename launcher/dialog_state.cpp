// dialog_state.cpp -- the defaults of the dialog's fields and the mappings of its controls.
#include "dialog_state.h"

#include <cassert>

#include "core/memory.h"

// Manages the owned strings and defaults of the dialog's fields and converts control positions to
// option values. Initialisation gives both strings an empty copy before the reset, whose setter
// frees the old text. The setter copies before it frees, so the new text may point into the old
// one. The conversions depend on their arguments alone.
void set_state_text(char **field, const char *text) {
    char *copy = copy_text(text);
    safe_free(*field);
    *field = copy;
}

void init_launcher_state(launcher_state_t *s) {
    *s = launcher_state_t{};
    s->extra_parameters = copy_text("");
    s->file_stem = copy_text("");
    reset_launcher_state(s);
}

void free_launcher_state(launcher_state_t *s) {
    text_free(&s->output_text);
    safe_free(s->extra_parameters);
    safe_free(s->file_stem);
    *s = launcher_state_t{};
}

void reset_launcher_state(launcher_state_t *s) {
    s->boost_choice = 0;         // "BOOSTING: NONE"
    s->min_coverage_choice = 2;  // "Rule min coverage: 2", the learner's own default
    s->cross_validation_choice = 0;
    s->optimisation_choice = 2;  // the learner's own default, so no -O
    s->class_order_choice = 1;   // "Class ordering: +freq"
    s->print_grammar = 0;
    s->print_names = 0;
    s->mip = 1;
    s->random_seed = 1;
    s->noisy = 1;
    s->reorder = 0;
    s->attribute_comparison = 0;
    s->kesso_entropy = 0;
    s->trace_choice = 0;
    set_state_text(&s->extra_parameters, "");
    s->improve_choice = 0;  // "Improve Both"
    s->simplify_value = 0.5;
    s->hazard_percent = 0;
}

int list_value(int index) {
    assert(index >= 0);
    if (index <= 5) return index;
    if (index == 6) return 10;
    if (index == 7) return 20;
    return 30;
}

double simplify_from_slider(int pos, int min, int max) {
    assert(max > min);
    // Position 25 on 0 to 100 gives 25 * 2.0 / 100 = 0.5.
    return static_cast<double>(pos - min) * 2.0 / static_cast<double>(max - min);
}

int hazard_from_slider(int pos, int min, int max) {
    assert(max > min);
    // Multiplying first matters in integers: 30 of 0 to 40 gives 3000 / 40 = 75, whereas 30 / 40
    // would already be 0.
    return (pos - min) * 100 / (max - min);
}

int simplify_slider_default(int min, int max) {
    // The cast drops any fraction: a range of 0 to 10 gives 2, not 2.5.
    return min + static_cast<int>(static_cast<double>(max - min) * 0.25);
}

int hazard_slider_default(int min, int /*max*/) { return min; }

int quit_length_problem(const launcher_state_t *s) {
    // A text of exactly the limit still passes, and when both texts are too long only the
    // transcript is reported.
    if (utf8_length(text_chars(&s->output_text)) > OUTPUT_TEXT_LIMIT) return OUTPUT_TEXT_LIMIT;
    if (utf8_length(s->extra_parameters) > EXTRA_PARAMETERS_LIMIT) return EXTRA_PARAMETERS_LIMIT;
    return 0;
}
