// table_export.cpp -- choosing the texts the learner will read, and writing the files.
// The choice is made in the learner's own symbol table: each chosen text is interned and given
// the kind the learner will give it (class, attribute, value, and the nonterminal cond_<name>
// that its default grammar makes of every attribute), so that a clash is a symbol already of
// another kind, found in one lookup. The kinds are put back before plan_table returns.
#include "data/table_export.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/scanner.h"
#include "core/sort.h"
#include "core/symbols.h"

// Texts that the names and data files or the grammar read as something else than a name:
// their punctuation, the names file's keywords, the grammar's operators and built-in
// nonterminals. Quoting does not help, since a quoted text is interned like a word.
// clang-format off
static const char *const Reserved[] = {
    ",", ".", ":", "?", "<", ">", "continuous", "symbolic", "set", "ignore", "suppressed",  // files
    "-->", "|", "*", "????", "body", "body_conds", "cond", "=", "!=", "<=", ">=", "~", "!~", // grammar
};
// clang-format on

constexpr size_t TEXT_MAX = TOKEN_TEXT_SIZE - 1;  // the longest text the scanner reads whole

static bool is_reserved(const char *text) {
    for (const char *r : Reserved)
        if (std::strcmp(text, r) == 0) return true;
    // "!", "!!" ... mark the level of a rule in a grammar file.
    size_t bangs = std::strspn(text, "!");
    return bangs > 0 && text[bangs] == '\0';
}

// ---- the kinds lent out while choosing

struct saved_kind_t {
    symbol_t *sym;
    int type, indx;
};
static_assert(std::is_trivially_copyable_v<saved_kind_t>);

static vec_t *Saved = nullptr;  // saved_kind_t, in the order the kinds were set

static void set_kind(symbol_t *s, int type, int indx) {
    saved_kind_t k = {.sym = s, .type = s->type, .indx = s->indx};
    vpush(Saved, &k);
    s->type = type;
    s->indx = indx;
}

static void restore_kinds() {
    // Backwards, so that a symbol given a kind twice gets its first one back.
    for (int i = vmax(Saved) - 1; i >= 0; i--) {
        const saved_kind_t *k = vref(saved_kind_t, Saved, i);
        k->sym->type = k->type;
        k->sym->indx = k->indx;
    }
    free_vec(Saved);
    Saved = nullptr;
}

// ---- messages

// Room for a text shown in a message: 60 characters, each at most two (\n), quotes, "...".
constexpr size_t SHOWN_SIZE = 128;
static_assert(SHOWN_SIZE >= 1 + 60 * 2 + 3 + 1 + 1);

// text in single quotes for a message: line breaks shown as \n and \r, cut after 60 characters.
static const char *shown(const char *text, char *buf, size_t size) {
    assert(size >= SHOWN_SIZE);
    size_t o = 0;
    buf[o++] = '\'';
    for (size_t i = 0; text[i] != '\0'; i++) {
        if (i == 60) {
            std::memcpy(buf + o, "...", 3);
            o += 3;
            break;
        }
        if (text[i] == '\n' || text[i] == '\r') {
            buf[o++] = '\\';
            buf[o++] = text[i] == '\n' ? 'n' : 'r';
        } else {
            buf[o++] = text[i];
        }
    }
    buf[o++] = '\'';
    buf[o] = '\0';
    return buf;
}

// ---- choosing a text

enum { FITS, RESERVED, TAKEN, GRAMMAR_TAKEN };

// 1 when text is one of the texts chosen so far for the column's values (own, char *; null
// entries are values not chosen yet).
static bool among(const char *text, const vec_t *own) {
    for (int i = 0; own != nullptr && i < vmax(own); i++) {
        const char *t = *vref(const char *, own, i);
        if (t != nullptr && std::strcmp(t, text) == 0) return true;
    }
    return false;
}

// Whether text can be the symbol of that kind (SYM_CLASS, SYM_ATTRIBUTE or SYM_VALUE of column
// col, whose values chosen so far are own); when not, *other is the symbol in the way.
static int fit(const char *text, int kind, int col, const vec_t *own, const symbol_t **other) {
    *other = nullptr;
    if (is_reserved(text)) return RESERVED;
    const symbol_t *s = find_symbol(text);
    // A value symbol is shared by every attribute that has the value, but one attribute
    // cannot have it twice. The symbol's number is the last column that took it, so a value
    // another column took since must be looked for among the column's own.
    if (s != nullptr && s->type != SYM_UNDEFINED &&
        !(kind == SYM_VALUE && s->type == SYM_VALUE && s->indx != col && !among(text, own))) {
        *other = s;
        return TAKEN;
    }
    if (kind == SYM_ATTRIBUTE) {
        char *cond = join_texts("cond_", text);
        s = find_symbol(cond);
        safe_free(cond);
        if (s != nullptr && s->type != SYM_UNDEFINED) {
            *other = s;
            return GRAMMAR_TAKEN;
        }
    }
    return FITS;
}

// text as the learner can read it: at most TEXT_MAX characters, a single quote (which would
// end the quoted text) made "_" and a line break (which would too) a blank. Owned.
static char *readable(const char *text, size_t max) {
    size_t len = std::strlen(text);
    if (len > max) len = max;
    char *r = static_cast<char *>(checked_calloc(len + 1, 1));
    for (size_t i = 0; i < len; i++) r[i] = text[i] == '\'' ? '_' : text[i] == '\n' ? ' ' : text[i];
    return r;
}

// Whether original can be written as it is, as a symbol of that kind.
static bool fits_as_is(const char *original, int kind, int col, const vec_t *own) {
    const symbol_t *other;
    return std::strlen(original) <= TEXT_MAX && std::strpbrk(original, "'\n") == nullptr &&
           fit(original, kind, col, own, &other) == FITS;
}

// The new text for original, which cannot be written as it is, in its role (what the warning
// calls it, as "attribute 'x'"): its readable form, or the first of that with _1, _2 ... that
// fits, cut so that it stays readable whole. Owned.
static char *renamed(const char *original, int kind, int col, const vec_t *own, const char *role) {
    char *text = readable(original, TEXT_MAX);
    const symbol_t *other;
    int why = fit(text, kind, col, own, &other);
    int first_why = why;
    const symbol_t *first_other = other;
    for (int k = 1; why != FITS; k++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%d", k);
        safe_free(text);
        char *base = readable(original, TEXT_MAX - std::strlen(suffix));
        text = join_texts(base, suffix);
        safe_free(base);
        why = fit(text, kind, col, own, &other);
    }
    char a[SHOWN_SIZE], b[SHOWN_SIZE];
    if (std::strlen(original) > TEXT_MAX)
        report_warning("%s is longer than %zu characters; written as %s", role, TEXT_MAX,
                       shown(text, a, sizeof a));
    else if (std::strpbrk(original, "'\n") != nullptr)
        report_warning("%s holds a single quote or a line break; written as %s", role,
                       shown(text, a, sizeof a));
    else if (first_why == RESERVED)
        report_warning("%s is a reserved word; written as %s", role, shown(text, a, sizeof a));
    else if (first_why == TAKEN)
        report_warning("%s is also used as %s; written as %s", role, Symbol_kind_names[first_other->type],
                       shown(text, a, sizeof a));
    else
        report_warning("%s would need the nonterminal symbol %s, which is also used as %s; written as %s",
                       role, shown(first_other->name, b, sizeof b), Symbol_kind_names[first_other->type],
                       shown(text, a, sizeof a));
    return text;
}

// ---- the values of a nominal column

struct value_item_t {
    const char *text;
    int key;  // the order of first sight: declared values first (negative), then the rows
};
static_assert(std::is_trivially_copyable_v<value_item_t>);

static int compare_items(const void *x, const void *y) {
    const value_item_t *a = static_cast<const value_item_t *>(x), *b = static_cast<const value_item_t *>(y);
    int c = std::strcmp(a->text, b->text);
    if (c != 0) return c;
    return a->key < b->key ? -1 : a->key > b->key;
}

static int compare_ints(const void *x, const void *y) {
    int a = *static_cast<const int *>(x), b = *static_cast<const int *>(y);
    return a < b ? -1 : a > b;
}

// The distinct values of column col in order (borrowed texts, pushed onto values), and the
// position of each known cell's value in ids. Sorting the texts with their first sight keeps
// the work at n log n whatever the number of distinct values.
static void list_values(const table_t *t, int col, vec_t *values, int *ids) {
    int rows = table_rows(t), cols = table_columns(t);
    const vec_t *declared = table_column(t, col)->declared;
    int nd = declared != nullptr ? vmax(declared) : 0;
    size_t n = 0;
    value_item_t *items = static_cast<value_item_t *>(
        checked_calloc(static_cast<size_t>(rows) + static_cast<size_t>(nd), sizeof(value_item_t)));
    for (int i = 0; i < nd; i++) items[n++] = value_item_t{.text = *vref(char *, declared, i), .key = i - nd};
    for (int r = 0; r < rows; r++)
        if (const char *cell = table_cell(t, r, col)) items[n++] = value_item_t{.text = cell, .key = r};
    sort_items(items, n, sizeof(value_item_t), compare_items);
    // firsts: the first sight of each distinct value, which orders them.
    int *firsts = new_int_array(static_cast<int>(n), 0);
    int distinct = 0;
    for (size_t i = 0; i < n; i++)
        if (i == 0 || std::strcmp(items[i].text, items[i - 1].text) != 0) firsts[distinct++] = items[i].key;
    sort_items(firsts, static_cast<size_t>(distinct), sizeof(int), compare_ints);
    for (int v = 0; v < distinct; v++) {
        const char *text =
            firsts[v] < 0 ? *vref(char *, declared, firsts[v] + nd) : table_cell(t, firsts[v], col);
        vpush(values, &text);
    }
    // Each cell's position: its group's first sight, found among the sorted firsts.
    int first = 0;
    for (size_t i = 0; i < n; i++) {
        if (i == 0 || std::strcmp(items[i].text, items[i - 1].text) != 0) first = items[i].key;
        if (items[i].key < 0) continue;
        const int *at = static_cast<const int *>(
            std::bsearch(&first, firsts, static_cast<size_t>(distinct), sizeof(int), compare_ints));
        assert(at != nullptr);
        ids[static_cast<size_t>(items[i].key) * static_cast<size_t>(cols) + static_cast<size_t>(col)] =
            static_cast<int>(at - firsts);
    }
    safe_free(firsts);
    safe_free(items);
}

// ---- the plan

// A text that cannot be written as it is, renamed once every text that can has been taken.
struct pending_t {
    int kind;              // SYM_CLASS, SYM_ATTRIBUTE or SYM_VALUE
    int col;               // its column
    int index;             // its place among the column's values (classes and values)
    const char *original;  // borrowed from the table, or from the generated names
};
static_assert(std::is_trivially_copyable_v<pending_t>);

// Gives text the kind it will have for the learner; an attribute also claims the nonterminal
// that the default grammar will make of it.
static void claim(const char *text, int kind, int col, int index) {
    set_kind(intern_symbol(text), kind, kind == SYM_CLASS ? index : col);
    if (kind != SYM_ATTRIBUTE) return;
    char *cond = join_texts("cond_", text);
    set_kind(intern_symbol(cond), SYM_NONTERMINAL, 0);
    safe_free(cond);
}

// original's text when it fits as it is (claimed), else null and a pending entry.
static char *take_or_defer(const char *original, int kind, int col, int index, const vec_t *own,
                           vec_t *pending) {
    if (fits_as_is(original, kind, col, own)) {
        claim(original, kind, col, index);
        return copy_text(original);
    }
    pending_t p = {.kind = kind, .col = col, .index = index, .original = original};
    vpush(pending, &p);
    return nullptr;
}

// The values of column col (its original texts) into the column's slot, each taken or deferred.
static void take_values(const table_t *t, table_plan_t *p, int col, int kind, vec_t *originals,
                        vec_t *pending) {
    vec_t *values = *vref(vec_t *, p->values, col);
    originals->max = 0;
    list_values(t, col, originals, p->ids);
    for (int v = 0; v < vmax(originals); v++) {
        char *text = take_or_defer(*vref(const char *, originals, v), kind, col, v, values, pending);
        vpush(values, &text);
    }
}

table_plan_t *plan_table(const table_t *t, int class_col) {
    int rows = table_rows(t), cols = table_columns(t);
    assert(class_col >= 0 && class_col < cols);
    assert(static_cast<long long>(rows) * cols < 2147483647LL);
    table_plan_t *p = static_cast<table_plan_t *>(checked_calloc(1, sizeof(table_plan_t)));
    p->class_col = class_col;
    p->names = new_vec(sizeof(char *), cols);
    p->values = new_vec(sizeof(vec_t *), cols);
    p->ids = new_int_array(rows * cols, -1);
    Saved = new_vec(sizeof(saved_kind_t), 64);
    vec_t *originals = new_vec(sizeof(const char *), 16);
    vec_t *pending = new_vec(sizeof(pending_t), 8);
    vec_t *generated = new_vec(sizeof(char *), 4);  // owned names of columns that had none

    for (int c = 0; c < cols; c++) {
        const table_column_t *col = table_column(t, c);
        assert(col->type != COLUMN_UNDECIDED);
        vec_t *texts = nullptr;
        if (c == class_col || col->type == COLUMN_NOMINAL) texts = new_vec(sizeof(char *), 8);
        vpush(p->values, &texts);
    }
    // Classes first, then attribute names, then values: a clash renames the later kind, so
    // the classes, which every rule names, keep their texts whenever they can. And every text
    // that can stay is taken before any renaming, so that a new name never pushes an
    // existing one aside.
    take_values(t, p, class_col, SYM_CLASS, originals, pending);
    for (int c = 0; c < cols; c++) {
        char *text = nullptr;
        if (c == class_col) {
            text = copy_text("");
        } else {
            const char *original = table_column(t, c)->name;
            if (original[0] == '\0') {
                // The learner's own name for an attribute it knows only by its place.
                char name[24];
                std::snprintf(name, sizeof name, "a%d", c + 1);
                report_warning("column %d has no name; called %s", c + 1, name);
                char *copy = copy_text(name);
                vpush(generated, &copy);
                original = copy;
            }
            text = take_or_defer(original, SYM_ATTRIBUTE, c, 0, nullptr, pending);
        }
        vpush(p->names, &text);
    }
    for (int c = 0; c < cols; c++)
        if (c != class_col && *vref(vec_t *, p->values, c) != nullptr)
            take_values(t, p, c, SYM_VALUE, originals, pending);

    char a[SHOWN_SIZE], b[SHOWN_SIZE], role[2 * SHOWN_SIZE + 32];
    for (int i = 0; i < vmax(pending); i++) {
        const pending_t *e = vref(pending_t, pending, i);
        char **slot;
        if (e->kind == SYM_ATTRIBUTE) {
            std::snprintf(role, sizeof role, "attribute %s", shown(e->original, a, sizeof a));
            slot = vref(char *, p->names, e->col);
        } else {
            if (e->kind == SYM_CLASS)
                std::snprintf(role, sizeof role, "class %s", shown(e->original, a, sizeof a));
            else
                std::snprintf(role, sizeof role, "value %s of attribute %s", shown(e->original, a, sizeof a),
                              shown(*vref(char *, p->names, e->col), b, sizeof b));
            slot = vref(char *, *vref(vec_t *, p->values, e->col), e->index);
        }
        const vec_t *own = e->kind == SYM_VALUE ? *vref(vec_t *, p->values, e->col) : nullptr;
        *slot = renamed(e->original, e->kind, e->col, own, role);
        claim(*slot, e->kind, e->col, e->index);
    }
    for (int i = 0; i < vmax(generated); i++) safe_free(*vref(char *, generated, i));
    free_vec(generated);
    free_vec(pending);
    free_vec(originals);
    restore_kinds();
    return p;
}

void free_table_plan(table_plan_t *p) {
    if (p == nullptr) return;
    for (int c = 0; c < vmax(p->names); c++) safe_free(*vref(char *, p->names, c));
    for (int c = 0; c < vmax(p->values); c++) {
        vec_t *values = *vref(vec_t *, p->values, c);
        if (values == nullptr) continue;
        for (int v = 0; v < vmax(values); v++) safe_free(*vref(char *, values, v));
        free_vec(values);
    }
    free_vec(p->names);
    free_vec(p->values);
    safe_free(p->ids);
    safe_free(p);
}

// ---- writing

// A text as the scanner reads it back: a word as it is, anything else in single quotes.
static void write_text(FILE *stream, const char *text) {
    if (needs_quotes(text))
        std::fprintf(stream, "'%s'", text);
    else
        std::fputs(text, stream);
}

static const vec_t *values_of(const table_plan_t *p, int col) { return *vref(vec_t *, p->values, col); }

static void write_list(FILE *stream, const vec_t *texts) {
    for (int v = 0; v < vmax(texts); v++) {
        if (v > 0) std::fputs(", ", stream);
        write_text(stream, *vref(char *, texts, v));
    }
    std::fputs(".\n", stream);
}

void write_names_file(FILE *stream, const table_t *t, const table_plan_t *p) {
    write_list(stream, values_of(p, p->class_col));
    for (int c = 0; c < table_columns(t); c++) {
        if (c == p->class_col) continue;
        write_text(stream, *vref(char *, p->names, c));
        std::fputs(": ", stream);
        const vec_t *values = values_of(p, c);
        if (values == nullptr)
            std::fputs("continuous.\n", stream);
        else if (vmax(values) == 0)
            std::fputs("symbolic.\n", stream);  // no value known: an empty list would not read
        else
            write_list(stream, values);
    }
}

// The text of the nominal cell (row, col).
static const char *value_text(const table_t *t, const table_plan_t *p, int row, int col) {
    int id =
        p->ids[static_cast<size_t>(row) * static_cast<size_t>(table_columns(t)) + static_cast<size_t>(col)];
    return *vref(char *, values_of(p, col), id);
}

void write_data_file(FILE *stream, const table_t *t, const table_plan_t *p, const int *part, int which) {
    char number[NUMBER_TEXT_MAX];
    for (int r = 0; r < table_rows(t); r++) {
        if (part != nullptr && part[r] != which) continue;
        for (int c = 0; c < table_columns(t); c++) {
            if (c == p->class_col) continue;
            const char *cell = table_cell(t, r, c);
            if (cell == nullptr) {
                std::fputc('?', stream);
            } else if (values_of(p, c) == nullptr) {
                int ok = number_text(cell, number, sizeof number);
                assert(ok && "a cell of a numeric column is a number");
                std::fputs(number, stream);
            } else {
                write_text(stream, value_text(t, p, r, c));
            }
            std::fputs(", ", stream);
        }
        write_text(stream, value_text(t, p, r, p->class_col));
        std::fputs(".\n", stream);
    }
}
