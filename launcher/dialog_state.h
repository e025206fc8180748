// dialog_state.h -- the dialog's fields and the conversions behind its controls.
// Every control stores into a launcher_state_t through its handler; nothing here knows the
// window toolkit, so the defaults, the slider and list mappings and the "Quit" limits run in
// plain unit tests.
#pragma once
#include <type_traits>

#include "text_buffer.h"

constexpr int OUTPUT_TEXT_LIMIT = 60000;      // transcript characters accepted on "Quit"
constexpr int EXTRA_PARAMETERS_LIMIT = 1000;  // extra-parameter characters, typing limit too
constexpr int SLIDER_MIN = 0;                 // both sliders run from SLIDER_MIN
constexpr int SLIDER_MAX = 100;               // ... to SLIDER_MAX

// The dialog's fields: every control stores into one of these through its handler, and the
// run reads them as they stand. "choice" fields are zero-based list indices.
struct launcher_state_t {
    text_t output_text;           // accumulated transcript
    int boost_choice;             // "BOOSTING: ..." list
    int min_coverage_choice;      // "Rule min coverage: ..." list
    int cross_validation_choice;  // "No cross validation", "Leave One Out", "2-fold", ...
    int optimisation_choice;      // "Optimization passes: ..." list
    int class_order_choice;       // "Class ordering: ..." list
    int print_grammar;            // flag: -G
    int mip;                      // flag: -m
    int print_names;              // flag: -N
    int random_seed;              // flag: -R
    int noisy;                    // flag: clear gives -c
    int trace_choice;             // "Trace level: ..." list
    char *extra_parameters;       // owned, never null after init; free text for the learner
    int reorder;                  // flag: -r
    int attribute_comparison;     // flag: -C
    int improve_choice;           // "Improve Both", "Improve numerics", ...
    int kesso_entropy;            // flag: -y
    double simplify_value;        // 0 (less) .. 2 (more), from the simplify slider
    int hazard_percent;           // 0 .. 100, from the hazard slider
    char *file_stem;              // owned, never null after init; the chosen names file
};
static_assert(std::is_trivially_copyable_v<launcher_state_t>);

// Empty transcript and stem, then the defaults of reset_launcher_state.
void init_launcher_state(launcher_state_t *s);
// Frees what init_launcher_state and the setters allocated.
void free_launcher_state(launcher_state_t *s);
// The defaults of "Reset params": every option field, the extra parameters emptied; the
// transcript and the stem are left alone.
void reset_launcher_state(launcher_state_t *s);
// Replaces the owned text *field with a copy of text.
void set_state_text(char **field, const char *text);

// List index to option value for boosting, minimum coverage and optimisation passes:
// 0..5 stand for themselves, 6 is 10, 7 is 20, anything higher 30.
int list_value(int index);
// Simplify factor of a slider position: (pos - min) * 2 / (max - min), as a real.
double simplify_from_slider(int pos, int min, int max);
// Hazard percentage of a slider position: (pos - min) * 100 / (max - min), in integers.
int hazard_from_slider(int pos, int min, int max);
// Slider positions a reset gives: min + 25% of the range for simplify, min for hazard.
int simplify_slider_default(int min, int max);
int hazard_slider_default(int min, int max);

// Which limit "Quit" finds exceeded: OUTPUT_TEXT_LIMIT for the transcript (checked first),
// EXTRA_PARAMETERS_LIMIT for the extra parameters, 0 when both fit.
int quit_length_problem(const launcher_state_t *s);
