// launch_args.cpp -- the argument list, its display line and the argument vector.
#include "launch_args.h"

#include <locale.h>

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "text_buffer.h"

// The "C" numeric locale, made once. The window toolkit puts the process in the user's locale
// at start-up, and a decimal comma there would turn "-S0.060000.1" into "-S0,060000.1", which
// the learner, reading with a decimal point, takes for 0.
static locale_t c_numeric_locale() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    assert(c != nullptr && "the C locale always exists");
    return c;
}

// Adds one element formatted to exactly the length it needs: a stem or extra-parameter text of
// any length fits, where a fixed buffer per element would overflow.
static void add_element(launch_args_t *args, int kind, const char *format, ...) PRINTF_LIKE(3, 4);
static void add_element(launch_args_t *args, int kind, const char *format, ...) {
    assert(args->count < LAUNCH_MAX_ELEMENTS);
    locale_t saved = uselocale(c_numeric_locale());
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    assert(n >= 0);
    char *text = static_cast<char *>(checked_calloc(static_cast<size_t>(n) + 1, 1));
    va_start(ap, format);
    std::vsnprintf(text, static_cast<size_t>(n) + 1, format, ap);
    va_end(ap);
    uselocale(saved);
    args->elements[args->count++] = launch_element_t{.text = text, .kind = kind};
}

// -a texts, by the position of "Class ordering: ..." items.
static const char *const Class_order_texts[] = {"GIVEN", "+freq", "-freq", "mdl", "entropy"};
// -i texts for "Improve Both", "Improve numerics", "Improve Symbolic"; "No improve" adds none.
static const char *const Improve_texts[] = {"ns", "n", "s"};

void build_launch_args(const launcher_state_t *s, const char *output_path, launch_args_t *args) {
    *args = launch_args_t{};
    add_element(args, ELEMENT_PLAIN, "%s", LEARNER_NAME);
    add_element(args, ELEMENT_PLAIN, "-%c%s", 'o', output_path);
    if (s->mip) add_element(args, ELEMENT_PLAIN, "-%c%s", 'm', "");
    if (s->reorder) add_element(args, ELEMENT_PLAIN, "-%c%s", 'r', "");
    if (s->random_seed) add_element(args, ELEMENT_PLAIN, "-%c%s", 'R', "");
    if (s->trace_choice != 0) add_element(args, ELEMENT_PLAIN, "-%c%d", 'v', s->trace_choice);
    if (s->attribute_comparison) add_element(args, ELEMENT_PLAIN, "-%c%s", 'C', "");
    if (!s->noisy) add_element(args, ELEMENT_PLAIN, "-%c%s", 'c', "");
    if (s->kesso_entropy) add_element(args, ELEMENT_PLAIN, "-%c%s", 'y', "");
    if (s->cross_validation_choice == 1)
        add_element(args, ELEMENT_PLAIN, "-%c%s", 'l', "");
    else if (s->cross_validation_choice >= 2)
        add_element(args, ELEMENT_PLAIN, "-%c%d", 'k', s->cross_validation_choice);
    if (s->class_order_choice >= 0 && s->class_order_choice < 5)
        add_element(args, ELEMENT_PLAIN, "-%c%s", 'a', Class_order_texts[s->class_order_choice]);
    if (list_value(s->optimisation_choice) != 2)
        add_element(args, ELEMENT_PLAIN, "-%c%d", 'O', list_value(s->optimisation_choice));
    if (s->print_grammar) add_element(args, ELEMENT_PLAIN, "-%c%s", 'G', "");
    if (s->print_names) add_element(args, ELEMENT_PLAIN, "-%c%s", 'N', "");
    // The trailing ".1" is part of the format; the learner's number reading stops at the
    // second point, so it sees the six-decimal value. Positions giving 0.5..0.59 add nothing.
    if (static_cast<int>(s->simplify_value * 10) != 5)
        add_element(args, ELEMENT_PLAIN, "-%c%f.1", 'S', s->simplify_value);
    if (s->hazard_percent > 0) add_element(args, ELEMENT_PLAIN, "-%c%d", 'H', s->hazard_percent);
    if (list_value(s->min_coverage_choice) != 2)
        add_element(args, ELEMENT_PLAIN, "-%c%d", 'F', list_value(s->min_coverage_choice));
    if (list_value(s->boost_choice) != 0)
        add_element(args, ELEMENT_PLAIN, "-%c%d", 'B', list_value(s->boost_choice));
    if (s->improve_choice >= 0 && s->improve_choice < 3)
        add_element(args, ELEMENT_PLAIN, "-%c%s", 'i', Improve_texts[s->improve_choice]);
    if (s->extra_parameters[0] != '\0') add_element(args, ELEMENT_EXTRA, " %s", s->extra_parameters);
    // The learner takes any argument starting with "-" for options: a relative stem such as
    // "-oclobber.names" would redirect its output over that file. "./" keeps it a path.
    add_element(args, ELEMENT_STEM, "\"%s%s\"", s->file_stem[0] == '-' ? "./" : "", s->file_stem);
}

void free_launch_args(launch_args_t *args) {
    for (int i = 0; i < args->count; i++) safe_free(args->elements[i].text);
    *args = launch_args_t{};
}

char *launch_display_line(const launch_args_t *args) {
    text_t line = {};
    text_append(&line, LEARNER_NAME);
    text_append(&line, " ");
    for (int i = 1; i < args->count; i++) {
        text_append(&line, args->elements[i].text);
        text_append(&line, " ");
    }
    return line.chars;  // the text's storage becomes the caller's
}

// Appends one owned copy of n characters of s to a, growing argv by one slot.
static void argv_push(launch_argv_t *a, const char *s, size_t n) {
    char **grown = static_cast<char **>(checked_calloc(static_cast<size_t>(a->argc) + 2, sizeof(char *)));
    if (a->argv != nullptr) std::memcpy(grown, a->argv, static_cast<size_t>(a->argc) * sizeof(char *));
    safe_free(a->argv);
    char *copy = static_cast<char *>(checked_calloc(n + 1, 1));
    std::memcpy(copy, s, n);
    grown[a->argc++] = copy;
    grown[a->argc] = nullptr;
    a->argv = grown;
}

void split_words(const char *text, launch_argv_t *a) {
    size_t size = std::strlen(text);
    char *word = static_cast<char *>(checked_calloc(size + 1, 1));
    const char *p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '\0') break;
        // One word runs to the next blank outside quotes; quotes only group, they are dropped.
        size_t n = 0;
        int quoted = 0;
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"')
                quoted = !quoted;
            else
                word[n++] = *p;
            p++;
        }
        argv_push(a, word, n);
    }
    safe_free(word);
}

launch_argv_t make_launch_argv(const launch_args_t *args) {
    launch_argv_t a = {};
    for (int i = 0; i < args->count; i++) {
        const launch_element_t *e = &args->elements[i];
        if (e->kind == ELEMENT_EXTRA) {
            split_words(e->text, &a);
        } else if (e->kind == ELEMENT_STEM) {
            size_t n = std::strlen(e->text);
            assert(n >= 2 && e->text[0] == '"' && e->text[n - 1] == '"');
            argv_push(&a, e->text + 1, n - 2);
        } else {
            argv_push(&a, e->text, std::strlen(e->text));
        }
    }
    return a;
}

void free_launch_argv(launch_argv_t *a) {
    for (int i = 0; i < a->argc; i++) safe_free(a->argv[i]);
    safe_free(a->argv);
    *a = launch_argv_t{};
}
