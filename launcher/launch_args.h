// launch_args.h -- the learner's argument list built from the dialog's fields, the line shown
// for it, and the argument vector the learner receives (never through a shell).
#pragma once
#include <type_traits>

#include "dialog_state.h"

constexpr const char *LEARNER_NAME = "Halvik";  // program started, and first word shown
constexpr int LAUNCH_MAX_ELEMENTS = 21;         // one element per step of the argument list

// How an element of the argument list reaches the learner.
enum {
    ELEMENT_PLAIN = 0,  // one argument, the text itself
    ELEMENT_EXTRA = 1,  // " " + extra parameters: split into words (launch_argv_t)
    ELEMENT_STEM = 2    // "\"stem\"": one argument, the stem without the quotes ("./" before
                        // a stem starting with "-", which the learner would read as options)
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
