// table_arff.cpp -- the ARFF reader: the header line by line, then one row a line.
// Each line is read whole and cut into tokens; a nominal cell is checked against its column's
// declared values through a sorted copy of them, since a row of a large file has to be
// checked in a few comparisons.
#include "data/table_arff.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/sort.h"

enum { TOK_END, TOK_WORD, TOK_QUOTED, TOK_OPEN, TOK_CLOSE, TOK_COMMA, TOK_BAD };

struct arff_reader_t {
    FILE *file;
    int line;       // line of the text in buf
    vec_t *buf;     // char: the current line, terminated
    vec_t *tok;     // char: the text of the last word or quoted token, terminated
    const char *p;  // next character of buf to cut
    int data;       // in the rows: a word runs up to the next "," and may hold blanks
};

static void put_char(vec_t *v, char c) { vpush(v, &c); }

// Reads the next line into buf; 0 at the end of the file. A NUL byte is reported (positioned)
// and makes the result -1.
static int read_line(arff_reader_t *r) {
    r->buf->max = 0;
    int c, nul = 0;
    while ((c = std::getc(r->file)) != EOF && c != '\n') {
        if (c == '\0') nul = 1;
        put_char(r->buf, static_cast<char>(c));
    }
    if (c == EOF && vmax(r->buf) == 0) return 0;
    // Every positioned error of the line names it.
    Scan_line = ++r->line;
    if (vmax(r->buf) > 0 && *vref(char, r->buf, vmax(r->buf) - 1) == '\r') vdrop(r->buf, 1);
    put_char(r->buf, '\0');
    r->p = static_cast<const char *>(r->buf->data);
    if (nul) {
        report_error_at("NUL character: the table is not text");
        return -1;
    }
    return 1;
}

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The next token of the line. A quoted token without its closing quote is reported.
static int next_token_arff(arff_reader_t *r) {
    r->tok->max = 0;
    while (is_blank(*r->p)) r->p++;
    char c = *r->p;
    if (c == '\0' || c == '%') return TOK_END;
    if (c == ',') {
        r->p++;
        return TOK_COMMA;
    }
    if (!r->data && (c == '{' || c == '}')) {
        r->p++;
        return c == '{' ? TOK_OPEN : TOK_CLOSE;
    }
    if (c == '\'' || c == '"') {
        for (r->p++; *r->p != c; r->p++) {
            char ch = *r->p;
            if (ch == '\0') {
                report_error_at("quoted text is not closed");
                return TOK_BAD;
            }
            if (ch == '\\' && r->p[1] != '\0') {
                ch = *++r->p;
                if (ch == 'n')
                    ch = '\n';
                else if (ch == 't')
                    ch = '\t';
                else if (ch == 'r')
                    ch = '\r';
            }
            put_char(r->tok, ch);
        }
        r->p++;
        put_char(r->tok, '\0');
        return TOK_QUOTED;
    }
    while (*r->p != '\0' && *r->p != '%' && *r->p != ',' &&
           (r->data || (!is_blank(*r->p) && *r->p != '{' && *r->p != '}')))
        put_char(r->tok, *r->p++);
    while (vmax(r->tok) > 0 && is_blank(*vref(char, r->tok, vmax(r->tok) - 1))) vdrop(r->tok, 1);
    put_char(r->tok, '\0');
    return TOK_WORD;
}

static const char *token_text(const arff_reader_t *r) { return static_cast<const char *>(r->tok->data); }

// Whether text is word in any case (word is lower case).
static bool same_word(const char *text, const char *word) {
    for (; *text != '\0' && *word != '\0'; text++, word++) {
        char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *word) return false;
    }
    return *text == '\0' && *word == '\0';
}

// The value list after "{": values separated by ",", up to "}". 0 after a reported error.
static int read_value_list(arff_reader_t *r, table_column_t *col) {
    col->declared = new_vec(sizeof(char *), 8);
    int t = next_token_arff(r);
    if (t == TOK_CLOSE) return 1;
    for (;;) {
        if (t != TOK_WORD && t != TOK_QUOTED) {
            if (t == TOK_BAD) return 0;
            report_error_at("the value list of attribute %s is not closed with }", col->name);
            return 0;
        }
        char *value = copy_text(token_text(r));
        vpush(col->declared, &value);
        t = next_token_arff(r);
        if (t == TOK_CLOSE) return 1;
        if (t != TOK_COMMA) {
            report_error_at("the value list of attribute %s is not closed with }", col->name);
            return 0;
        }
        t = next_token_arff(r);
    }
}

// "@attribute name type", the keyword already cut. 0 after a reported error.
static int read_attribute(arff_reader_t *r, table_t *t) {
    int k = next_token_arff(r);
    if (k == TOK_BAD) return 0;
    if (k != TOK_WORD && k != TOK_QUOTED) {
        report_error_at("@attribute needs a name and a type");
        return 0;
    }
    int col = table_add_column(t, token_text(r), COLUMN_NOMINAL, r->line);
    table_column_t *c = table_column(t, col);
    k = next_token_arff(r);
    if (k == TOK_OPEN) {
        if (!read_value_list(r, c)) return 0;
    } else if (k == TOK_WORD) {
        const char *type = token_text(r);
        if (same_word(type, "numeric") || same_word(type, "real") || same_word(type, "integer")) {
            c->type = COLUMN_NUMERIC;
        } else if (same_word(type, "date") || same_word(type, "relational")) {
            report_error_at("attribute %s is of type %s, which the learner cannot use", c->name, type);
            return 0;
        } else if (!same_word(type, "string")) {
            report_error_at("attribute %s has the unknown type %s", c->name, type);
            return 0;
        }
    } else {
        if (k == TOK_BAD) return 0;
        report_error_at("@attribute %s needs a type", c->name);
        return 0;
    }
    k = next_token_arff(r);
    if (k != TOK_END) {
        report_error_at("text after the type of attribute %s", c->name);
        return 0;
    }
    return 1;
}

// The header, up to and including "@data". 0 after a reported error.
static int read_header(arff_reader_t *r, table_t *t) {
    int got;
    while ((got = read_line(r)) != 0) {
        if (got < 0) return 0;
        int k = next_token_arff(r);
        if (k == TOK_END) continue;
        if (k == TOK_BAD) return 0;
        const char *word = token_text(r);
        if (k == TOK_WORD && same_word(word, "@relation")) continue;  // the name says nothing to the learner
        if (k == TOK_WORD && same_word(word, "@attribute")) {
            if (!read_attribute(r, t)) return 0;
            continue;
        }
        if (k == TOK_WORD && same_word(word, "@data")) {
            if (table_columns(t) == 0) {
                report_error_at("@data before any @attribute");
                return 0;
            }
            return 1;
        }
        if (k == TOK_WORD && word[0] == '@') {
            report_error_at("unknown keyword %s", word);
            return 0;
        }
        report_error_at("the header has a line that is not @relation, @attribute or @data");
        return 0;
    }
    report_error_at("the file has no @data line");
    return 0;
}

static int compare_texts(const void *x, const void *y) {
    return std::strcmp(*static_cast<char *const *>(x), *static_cast<char *const *>(y));
}

// For each nominal column with declared values, a sorted array of them; null elsewhere.
static char ***sorted_declarations(const table_t *t) {
    int cols = table_columns(t);
    char ***sorted = static_cast<char ***>(checked_calloc(static_cast<size_t>(cols), sizeof(char **)));
    for (int c = 0; c < cols; c++) {
        const vec_t *d = table_column(t, c)->declared;
        if (d == nullptr || vmax(d) == 0) continue;
        size_t n = static_cast<size_t>(vmax(d));
        sorted[c] = static_cast<char **>(checked_calloc(n, sizeof(char *)));
        std::memcpy(sorted[c], d->data, n * sizeof(char *));
        sort_items(sorted[c], n, sizeof(char *), compare_texts);
    }
    return sorted;
}

static bool is_declared(const table_t *t, char ***sorted, int col, const char *value) {
    const vec_t *d = table_column(t, col)->declared;
    if (d == nullptr) return true;  // a string column takes any value
    if (vmax(d) == 0) return false;
    return std::bsearch(&value, sorted[col], static_cast<size_t>(vmax(d)), sizeof(char *), compare_texts) !=
           nullptr;
}

// The values of one row into fields (owned texts, null when missing). 0 when the line holds
// no row, -1 after a reported error that leaves the row out, -2 after one that ends the reading.
static int read_row(arff_reader_t *r, vec_t *fields) {
    while (is_blank(*r->p)) r->p++;
    if (*r->p == '{') {
        report_error_at("sparse rows ({index value, ...}) are not supported: write every value");
        return -2;
    }
    int k = next_token_arff(r);
    if (k == TOK_END) return 0;
    for (;;) {
        if (k == TOK_BAD) return -1;
        char *value = nullptr;  // an empty value, as in "a,,b", is missing too
        if (k == TOK_WORD || k == TOK_QUOTED) {
            if (k == TOK_QUOTED || std::strcmp(token_text(r), "?") != 0) value = copy_text(token_text(r));
            k = next_token_arff(r);
        }
        vpush(fields, &value);
        if (k == TOK_END) return 1;
        if (k != TOK_COMMA) {
            report_error_at("text after value %d of the row", vmax(fields));
            return -1;
        }
        k = next_token_arff(r);
    }
}

static void clear_texts(vec_t *texts) {
    for (int i = 0; i < vmax(texts); i++) safe_free(*vref(char *, texts, i));
    texts->max = 0;
}

// Why a row's values do not suit the columns, reported; 1 when they do.
static int check_row(const table_t *t, char ***sorted, const vec_t *fields) {
    int cols = table_columns(t);
    if (vmax(fields) != cols) {
        report_error_at("row has %d values, %d attributes are declared", vmax(fields), cols);
        return 0;
    }
    for (int c = 0; c < cols; c++) {
        const char *v = *vref(char *, fields, c);
        const table_column_t *col = table_column(t, c);
        if (v == nullptr) continue;
        if (col->type == COLUMN_NUMERIC && !number_text(v, nullptr, 0)) {
            report_error_at("value %s of numeric attribute %s is not a number", v, col->name);
            return 0;
        }
        if (col->type == COLUMN_NOMINAL && !is_declared(t, sorted, c, v)) {
            report_error_at("value %s of attribute %s is not one of its declared values", v, col->name);
            return 0;
        }
    }
    return 1;
}

static void read_rows(arff_reader_t *r, table_t *t) {
    char ***sorted = sorted_declarations(t);
    vec_t *fields = new_vec(sizeof(char *), 16);
    r->data = 1;
    int got;
    while ((got = read_line(r)) != 0) {
        if (got < 0) break;
        clear_texts(fields);
        int row = read_row(r, fields);
        if (row == -2) break;
        if (row <= 0 || !check_row(t, sorted, fields)) continue;
        for (int i = 0; i < vmax(fields); i++) {
            char **text = vref(char *, fields, i);
            vpush(t->cells, text);  // the table takes the text over
            *text = nullptr;
        }
        table_end_row(t, r->line);
    }
    clear_texts(fields);
    free_vec(fields);
    for (int c = 0; c < table_columns(t); c++) safe_free(sorted[c]);
    safe_free(sorted);
}

table_t *read_arff_table(const char *path) {
    FILE *file = open_table_file(path);
    if (file == nullptr) return nullptr;
    arff_reader_t r = {.file = file,
                       .line = 0,
                       .buf = new_vec(sizeof(char), 128),
                       .tok = new_vec(sizeof(char), 64),
                       .p = nullptr,
                       .data = 0};
    table_t *t = new_table();
    int errors = Error_count;
    if (read_header(&r, t)) {
        int data_line = r.line;
        read_rows(&r, t);
        if (table_rows(t) == 0 && Error_count == errors) {
            Scan_line = data_line;
            report_error_at("no rows after @data");
        }
    }
    if (std::ferror(file)) {
        report_error_at("read error");
    }
    std::fclose(file);
    free_vec(r.buf);
    free_vec(r.tok);
    return t;
}
