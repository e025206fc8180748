// hypothesis_file.cpp -- the reader of hypothesis files: lines of words, checked against Names
// and Classes as they are read.
// The file is opened through the scanner (for its file naming, its refusal of directories and
// its read-error check), but not tokenised by it: names are written there without the quotes
// the names file needs, so "10th" or "<=50K" must stay one word. Each line is read whole into
// one buffer and cut into words in place. A line with an error is reported once and passed
// over; the file is then refused, since a rule read wrongly would classify wrongly.
#include "learn/hypothesis_file.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/scanner.h"
#include "data/bags.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "rules/rule.h"

static vec_t *Line = nullptr;  // char: the current line without its '\n', '\0'-terminated
static char *Cursor;           // the next character of Line not yet cut into a word
static int Lines_read;         // lines of the current file read so far

// Reads the next line of the scanner's file into Line; Scan_line becomes its number. 0 at the
// end of input, Scan_line then staying on the last line.
static int read_line() {
    if (scan_at_end()) return 0;
    if (Line == nullptr) Line = new_vec(1, 128);
    Line->max = 0;
    if (Lines_read++ > 0 && Scan_line < INT_MAX) Scan_line++;
    scan_line_text(Line);
    char end = '\0';
    vpush(Line, &end);
    Cursor = static_cast<char *>(Line->data);
    return 1;
}

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next word of the line, cut off in place, or null at the end of the line. With sets set,
// a word that opens with "[" (a symbol set) runs at least to the "]" that closes it outside
// single quotes, since a quoted member may hold blanks.
static char *next_word(int sets) {
    while (is_blank(*Cursor)) Cursor++;
    if (*Cursor == '\0') return nullptr;
    char *word = Cursor;
    if (sets && *Cursor == '[') {
        int quoted = 0;
        for (Cursor++; *Cursor != '\0' && (quoted || *Cursor != ']'); Cursor++)
            if (*Cursor == '\'') quoted = !quoted;
    }
    while (*Cursor != '\0' && !is_blank(*Cursor)) Cursor++;
    if (*Cursor != '\0') *Cursor++ = '\0';
    return word;
}

// The number a "%g" text spells, computed as the scanner computes numbers, so that a threshold
// and the same text in a data file are one double. "%g" writes infinities and NaN as words.
static int number_text(const char *text, double *x) {
    if (scan_number_text(text, x)) return 1;
    static const struct {
        const char *text;
        double value;
    } Special[] = {{"inf", INFINITY}, {"-inf", -INFINITY}, {"nan", NAN}, {"-nan", -NAN}};
    for (const auto &s : Special) {
        if (std::strcmp(text, s.text) != 0) continue;
        *x = s.value;
        return 1;
    }
    return 0;
}

// The class symbol of text, or null when Classes has no such class.
static symbol_t *class_symbol(const char *text) {
    symbol_t *s = find_symbol(text);
    if (s == nullptr || s->type != SYM_CLASS || loaded_classes() == nullptr) return nullptr;
    if (s->indx < 0 || s->indx >= loaded_class_count() || vref(atom_t, loaded_classes(), s->indx)->sym != s)
        return nullptr;
    return s;
}

// The OP* code of an operator text, or OP_NONE.
static int operator_code(const char *text) {
    for (int op = OPEQ; op < OP_COUNT; op++)
        if (std::strcmp(text, Op_read_texts[op]) == 0) return op;
    return OP_NONE;
}

// The value symbol of text for attribute attr, or null (reported) when there can be none. A
// symbolic attribute whose values the names file lists takes only those; for the others the
// data bring the values, so any text that a data file could make a value serves, and is
// interned so that the data's symbol of that text is the same one.
static symbol_t *value_symbol(const char *text, int attr) {
    const attr_def_t *d = attr_def(attr);
    const symbol_t *listed = find_symbol(text);
    if (listed != nullptr && d->type == ATTR_SYMBOLIC && d->values != nullptr && vmax(d->values) > 0 &&
        attr_value_position(attr, listed) >= 0)
        return const_cast<symbol_t *>(listed);
    symbol_t *s = intern_symbol(text);
    if (s->type == SYM_UNDEFINED || s->type == SYM_VALUE) {
        // The learner takes a value of a listed attribute that only its training data brought,
        // and may learn a condition on it: the condition covers the examples with that value.
        if (d->type == ATTR_SYMBOLIC && d->values != nullptr && vmax(d->values) > 0)
            report_warning("%s:%d: value %s of attribute %s is not listed in the names file", Scan_name,
                           Scan_line, text, attr_name(attr));
        return s;
    }
    report_error_at("unknown value %s of attribute %s", text, attr_name(attr));
    return nullptr;
}

// The members of the symbol set text "[m1,m2,...]" as the listing writes them (a member with
// print_symbol: quoted when it is no plain name), each a value of attr. A fresh set, or null
// (reported).
static vec_t *read_symbol_set(const char *text, int attr) {
    char *copy = copy_text(text);  // cut in place; text stays whole for the messages
    vec_t *set = new_vec(sizeof(psymbol_t), 4);
    char *p = copy + 1;
    int ok = 1;
    if (*p == ']') {
        p++;
    } else {
        for (;;) {
            char *member = p, stop;
            if (*p == '\'') {
                member = ++p;
                while (*p != '\0' && *p != '\'') p++;
                if (*p == '\0') {
                    ok = 0;
                    break;
                }
                *p++ = '\0';
                stop = *p;
            } else {
                while (*p != '\0' && *p != ',' && *p != ']') p++;
                stop = *p;
                *p = '\0';
            }
            if (stop != ',' && stop != ']') {
                ok = 0;
                break;
            }
            psymbol_t s = value_symbol(member, attr);
            if (s == nullptr) {
                free_vec(set);
                safe_free(copy);
                return nullptr;
            }
            vpush(set, &s);
            p++;
            if (stop == ']') break;
        }
    }
    if (!ok || *p != '\0') {
        report_error_at("bad symbol set %s", text);
        free_vec(set);
        set = nullptr;
    }
    safe_free(copy);
    return set;
}

// The condition "<attribute> op text" on attr into *g. 1, or 0 when text is no value the
// condition can have (reported).
static int read_condition_value(const char *text, int attr, int op, gsym_t *g, symbol_set_collector_t *sets) {
    *g = gsym_condition(attr, op, number_atom(0.0));
    if (text[0] == '[') {
        // The coverage test knows sets only with these two; any other would stop it.
        if (op != OPEQ && op != OPIN) {
            report_error_at("symbol set with operator %s: only = and ~ take one", Op_read_texts[op]);
            return 0;
        }
        vec_t *set = read_symbol_set(text, attr);
        if (set == nullptr) return 0;
        collect_symbol_set(sets, set);
        // The learner leaves the wildcard as the constant of a condition with a set: the set
        // decides alone.
        g->value = symbol_atom(grammar_symbols().wildcard);
        g->symbol_set = set;
        return 1;
    }
    symbol_t *s = find_symbol(text);
    // "?" (A = ? holds on a missing value), "*", and a second attribute of the same example.
    if (s != nullptr && (s->type == SYM_MISSING || s->type == SYM_WILDCARD || grammar_attr(s) >= 0)) {
        g->value = symbol_atom(s);
        return 1;
    }
    int type = attr_def(attr)->type;
    double x;
    if (type == ATTR_CONTINUOUS || type == ATTR_IGNORE) {
        if (number_text(text, &x)) {
            g->value = number_atom(x);
            return 1;
        }
        if (type == ATTR_CONTINUOUS) {
            report_error_at("value %s of attribute %s is not a number", text, attr_name(attr));
            return 0;
        }
    }
    symbol_t *v = value_symbol(text, attr);
    if (v == nullptr) return 0;
    g->value = symbol_atom(v);
    return 1;
}

// Reads the rule whose first word is first from the rest of the line into *r (a fresh antec),
// its symbol sets into sets. 1, or 0 when the line has an error (reported; *r then holds
// nothing to free).
static int read_rule_line(const char *first, rule_t *r, symbol_set_collector_t *sets) {
    *r = rule_t{};
    r->cl = class_symbol(first);
    if (r->cl == nullptr) {
        report_error_at("unknown class %s", first);
        return 0;
    }
    double *counts[] = {&r->p, &r->n};
    for (double *count : counts) {
        const char *w = next_word(0);
        if (w == nullptr) {
            report_error_at("premature end of line");
            return 0;
        }
        // A count is a sum of example weights: finite, and never below 0.
        if (!number_text(w, count) || !std::isfinite(*count) || *count < 0) {
            report_error_at("count %s is not a number of 0 or more", w);
            return 0;
        }
    }
    const char *w = next_word(0);
    if (w == nullptr || std::strcmp(w, "IF") != 0) {
        report_error_at("expected the token 'IF' but saw '%s'", w != nullptr ? w : "");
        return 0;
    }
    r->antec = new_vec(sizeof(gsym_t), 4);
    for (;;) {
        const char *name = next_word(0);
        if (name != nullptr && std::strcmp(name, ".") == 0) break;
        const char *op_text = name != nullptr ? next_word(0) : nullptr;
        const char *value = op_text != nullptr ? next_word(1) : nullptr;
        if (value == nullptr) {
            report_error_at("premature end of line");
            free_rule(r);
            return 0;
        }
        int attr = grammar_attr(find_symbol(name));
        int op = operator_code(op_text);
        gsym_t g;
        if (attr < 0)
            report_error_at("unknown attribute %s", name);
        else if (op == OP_NONE)
            report_error_at("unknown operator %s", op_text);
        if (attr < 0 || op == OP_NONE || !read_condition_value(value, attr, op, &g, sets)) {
            free_rule(r);
            return 0;
        }
        vpush(r->antec, &g);
    }
    if (const char *extra = next_word(0)) {
        report_error_at("expected the end of the line but saw '%s'", extra);
        free_rule(r);
        return 0;
    }
    return 1;
}

// Takes the last rule of h as its default rule; 0 when there is none or it has conditions
// (reported).
static int take_default_rule(concept_t *h) {
    if (vmax(h->rules) == 0) {
        report_error_at("no default rule before the final '.'");
        return 0;
    }
    rule_t *last = vref(rule_t, h->rules, vmax(h->rules) - 1);
    if (vmax(last->antec) > 0) {
        report_error_at("the last rule is the default rule and must have no conditions");
        return 0;
    }
    h->default_class = *vref(atom_t, loaded_classes(), last->cl->indx);
    h->default_p = last->p;
    h->default_n = last->n;
    free_rule(last);
    vdrop(h->rules, 1);
    return 1;
}

concept_t *read_hypothesis_file(const char *path, int *opened) {
    assert(path != nullptr && names_loaded() && loaded_classes() != nullptr);
    *opened = open_scanner(path);
    if (!*opened) return nullptr;
    init_grammar_symbols();
    Lines_read = 0;
    concept_t *h = new_hypothesis();
    int errors = 0, ended = 0;
    while (read_line()) {
        if (std::strlen(static_cast<const char *>(Line->data)) + 1 != static_cast<size_t>(vmax(Line))) {
            report_error_at("NUL character in the line");
            errors++;
            continue;
        }
        const char *first = next_word(0);
        if (first == nullptr) continue;  // a blank line
        if (ended) {
            report_error_at("text after the final '.'");
            errors++;
            break;
        }
        if (std::strcmp(first, ".") == 0) {
            ended = 1;
            if (const char *extra = next_word(0)) {
                report_error_at("expected the end of the line but saw '%s'", extra);
                errors++;
            } else if (errors == 0 && !take_default_rule(h)) {
                errors++;
            }
            continue;
        }
        rule_t r;
        if (read_rule_line(first, &r, &h->symbol_sets))
            vpush(h->rules, &r);
        else
            errors++;
    }
    if (!ended) {
        report_error_at("premature end of file");
        errors++;
    }
    // A file cut short by a read error is not the file: it counts as one that would not open.
    if (!close_scanner()) *opened = 0;
    if (errors > 0 || !*opened) {
        free_hypothesis(h);
        safe_free(h);
        return nullptr;
    }
    return h;
}

void free_read_hypothesis(concept_t *h) {
    if (h != nullptr) free_hypothesis(h);  // with the symbol sets it holds
    safe_free(h);
}
