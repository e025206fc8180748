// launch.h -- the launcher's dialog state and what it turns into: the learner's argument list,
// the line shown for it, the transcript and the reading of the learner's output file.
// Nothing here knows the window toolkit, so all of it runs in plain unit tests; the dialog only
// copies controls into a launcher_state_t and shows output_text.
#pragma once
#include <cstdio>
#include <type_traits>

constexpr const char *LEARNER_NAME = "Halvik";  // program started, and first word shown
constexpr int OUTPUT_TEXT_LIMIT = 60000;        // transcript characters accepted on "Quit"
constexpr int EXTRA_PARAMETERS_LIMIT = 1000;    // extra-parameter characters, typing limit too
constexpr int OUTPUT_READ_SIZE = 2048;          // characters taken by one read of the output
constexpr int LAUNCH_MAX_ELEMENTS = 21;         // one element per step of the argument list
constexpr int SLIDER_MIN = 0;                   // both sliders run from SLIDER_MIN
constexpr int SLIDER_MAX = 100;                 // ... to SLIDER_MAX

// A growing text. All-zero is the empty text; chars, once allocated, holds len characters and
// a NUL. Free with text_free.
struct text_t {
    char *chars;  // null while nothing was ever appended
    int len;      // characters in use
    int cap;      // bytes allocated, the NUL included
};
static_assert(std::is_trivially_copyable_v<text_t>);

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

// How an element of the argument list reaches the learner.
enum {
    ELEMENT_PLAIN = 0,  // one argument, the text itself
    ELEMENT_EXTRA = 1,  // " " + extra parameters: split into words (launch_argv_t)
    ELEMENT_STEM = 2    // "\"stem\"": one argument, the stem without the quotes
};

struct launch_element_t {
    char *text;  // owned; the element as shown on the display line
    int kind;    // ELEMENT_*
};
static_assert(std::is_trivially_copyable_v<launch_element_t>);

// The argument list of one run, program name first. Free with free_launch_args.
struct launch_args_t {
    int count;
    launch_element_t elements[LAUNCH_MAX_ELEMENTS];
};
static_assert(std::is_trivially_copyable_v<launch_args_t>);

// The argument vector handed to the learner: argc texts and a null. Free with free_launch_argv.
struct launch_argv_t {
    int argc;
    char **argv;  // owned, argv[argc] == nullptr
};
static_assert(std::is_trivially_copyable_v<launch_argv_t>);

// --- text -------------------------------------------------------------------------------------

// Appends n characters of s (NULs included).
void text_append_n(text_t *t, const char *s, int n);
// Appends the NUL-terminated s.
void text_append(text_t *t, const char *s);
// Empties t, keeping its storage.
void text_clear(text_t *t);
// The characters, NUL-terminated; "" for a text never appended to. Lasts until the next append.
const char *text_chars(const text_t *t);
// Frees the storage; t becomes the empty text.
void text_free(text_t *t);
// Characters of a UTF-8 text (continuation bytes are not counted).
int utf8_length(const char *s);

// --- state ------------------------------------------------------------------------------------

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

// --- argument list ----------------------------------------------------------------------------

// Fills args with the elements of one run from the fields of s, the learner writing its output
// to output_path. Element texts have whatever length their parts need; numbers are written with
// a decimal point whatever the process locale.
void build_launch_args(const launcher_state_t *s, const char *output_path, launch_args_t *args);
// Frees the element texts; args becomes empty.
void free_launch_args(launch_args_t *args);
// "Halvik " then every element after the program name, each followed by " ". Owned.
[[nodiscard]] char *launch_display_line(const launch_args_t *args);
// The arguments the learner receives: plain elements as they are, the extra parameters split
// by split_words, the stem as one argument without its quotes (an empty stem stays one empty
// argument).
[[nodiscard]] launch_argv_t make_launch_argv(const launch_args_t *args);
void free_launch_argv(launch_argv_t *a);
// Appends the words of text to a: blanks and tabs separate words, a pair of double quotes
// groups what is between them (quotes removed, "" alone is an empty word).
void split_words(const char *text, launch_argv_t *a);

// --- transcript -------------------------------------------------------------------------------

// The banner, the display line and the closing rule of one run.
void append_run_header(text_t *t, const char *display_line);
// Appends the output file stream line by line: each read takes at most OUTPUT_READ_SIZE
// characters up to and including a line end, every character below 32 becomes a blank, and
// "\n" follows each read.
void append_output_stream(text_t *t, FILE *stream);
// Opens path and appends it as append_output_stream does; 0 when it cannot be opened.
int append_output_file(text_t *t, const char *path);

// --- dialog units -----------------------------------------------------------------------------

// Horizontal base unit of a font whose 52 letters A-Z a-z measure letters_width pixels.
int dialog_base_x(int letters_width);
// Pixels of dialog units: a horizontal unit is a quarter of base_x, a vertical unit an eighth
// of base_y (the font height), rounded to nearest.
int dlu_to_px_x(int units, int base_x);
int dlu_to_px_y(int units, int base_y);
