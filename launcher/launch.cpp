// launch.cpp -- dialog state, argument list, display line and transcript of the launcher.
#include "launch.h"

#include <locale.h>

#include <cassert>
#include <cstdarg>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"

// --- text -------------------------------------------------------------------------------------

void text_append_n(text_t *t, const char *s, int n) {
    assert(n >= 0 && t->len >= 0);
    if (t->chars == nullptr || t->len + n + 1 > t->cap) {
        // Doubling keeps a transcript of many runs linear in its length.
        int cap = t->cap > 0 ? t->cap : 256;
        while (cap < t->len + n + 1) {
            assert(cap <= 0x3fffffff);
            cap *= 2;
        }
        char *grown = static_cast<char *>(checked_calloc(static_cast<size_t>(cap), 1));
        if (t->chars != nullptr) std::memcpy(grown, t->chars, static_cast<size_t>(t->len));
        safe_free(t->chars);
        t->chars = grown;
        t->cap = cap;
    }
    std::memcpy(t->chars + t->len, s, static_cast<size_t>(n));
    t->len += n;
    t->chars[t->len] = '\0';
}

void text_append(text_t *t, const char *s) { text_append_n(t, s, static_cast<int>(std::strlen(s))); }

void text_clear(text_t *t) {
    t->len = 0;
    if (t->chars != nullptr) t->chars[0] = '\0';
}

const char *text_chars(const text_t *t) { return t->chars != nullptr ? t->chars : ""; }

void text_free(text_t *t) {
    safe_free(t->chars);
    *t = text_t{};
}

int utf8_length(const char *s) {
    int n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p != 0; p++)
        if ((*p & 0xc0) != 0x80) n++;
    return n;
}

// --- state ------------------------------------------------------------------------------------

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
    return static_cast<double>(pos - min) * 2.0 / static_cast<double>(max - min);
}

int hazard_from_slider(int pos, int min, int max) {
    assert(max > min);
    return (pos - min) * 100 / (max - min);
}

int simplify_slider_default(int min, int max) {
    return min + static_cast<int>(static_cast<double>(max - min) * 0.25);
}

int hazard_slider_default(int min, int /*max*/) { return min; }

int quit_length_problem(const launcher_state_t *s) {
    if (utf8_length(text_chars(&s->output_text)) > OUTPUT_TEXT_LIMIT) return OUTPUT_TEXT_LIMIT;
    if (utf8_length(s->extra_parameters) > EXTRA_PARAMETERS_LIMIT) return EXTRA_PARAMETERS_LIMIT;
    return 0;
}

// --- argument list ----------------------------------------------------------------------------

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
    add_element(args, ELEMENT_STEM, "\"%s\"", s->file_stem);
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

// --- transcript -------------------------------------------------------------------------------

void append_run_header(text_t *t, const char *display_line) {
    text_append(t, "---------------------- calling Halvik -------------------\n");
    text_append(t, display_line);
    text_append(t, "\n---------------------------------------------------------\n");
}

void append_output_stream(text_t *t, FILE *stream) {
    char line[OUTPUT_READ_SIZE];
    for (;;) {
        // Read by character rather than fgets so that a NUL in the file is kept (as a blank)
        // instead of cutting the rest of its line.
        int n = 0, c = 0;
        while (n < OUTPUT_READ_SIZE && (c = std::getc(stream)) != EOF) {
            line[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        if (n == 0) break;
        for (int i = 0; i < n; i++)
            if (static_cast<unsigned char>(line[i]) < 32) line[i] = ' ';
        text_append_n(t, line, n);
        text_append(t, "\n");
        if (c == EOF) break;
    }
}

int append_output_file(text_t *t, const char *path) {
    FILE *stream = std::fopen(path, "r");
    if (stream == nullptr) return 0;
    append_output_stream(t, stream);
    std::fclose(stream);
    return 1;
}

// --- dialog units -----------------------------------------------------------------------------

int dialog_base_x(int letters_width) { return (letters_width / 26 + 1) / 2; }

// units * base / divisor rounded to nearest, halves away from zero.
static int scale_rounded(int units, int base, int divisor) {
    long long v = static_cast<long long>(units) * base;
    long long q = (v >= 0 ? v + divisor / 2 : v - divisor / 2) / divisor;
    return static_cast<int>(q);
}

int dlu_to_px_x(int units, int base_x) { return scale_rounded(units, base_x, 4); }

int dlu_to_px_y(int units, int base_y) { return scale_rounded(units, base_y, 8); }
