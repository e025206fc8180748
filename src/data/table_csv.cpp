// table_csv.cpp -- the CSV reader: one pass over the characters, one record at a time.
// A record's fields are collected before any of them goes into the table, because only its
// end tells whether it has the right number of fields.
#include "data/table_csv.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"

// What ended a record, or the reading.
enum { END_RECORD, END_FILE, END_BROKEN };

struct csv_reader_t {
    FILE *file;
    int delimiter;    // ',', ';' or '\t'
    int line;         // line of the character about to be read
    vec_t *field;     // char: the field being read, without a terminator
    vec_t *fields;    // char*: the fields of the record so far, owned; null for missing
    int quoted_seen;  // the record has a quoted field (so it is not an empty line)
    int left_out;     // records reported as broken and left out
};

static void add_char(vec_t *field, int c) {
    char ch = static_cast<char>(c);
    vpush(field, &ch);
}

// NA, NaN or -NaN in any case: what pandas and numpy write for a missing number.
static bool missing_word(const char *text, int len) {
    if (len > 0 && text[0] == '-') {
        text++;
        len--;
    }
    auto is = [](char c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
    if (len == 2) return is(text[0], 'n') && is(text[1], 'a');
    return len == 3 && is(text[0], 'n') && is(text[1], 'a') && is(text[2], 'n');
}

// The collected field as an owned text, or null for a missing value.
static char *take_field(vec_t *field, int quoted) {
    // Blanks after a field that is not quoted are not part of it.
    if (!quoted)
        while (vmax(field) > 0 &&
               (*vref(char, field, vmax(field) - 1) == ' ' || *vref(char, field, vmax(field) - 1) == '\t'))
            vdrop(field, 1);
    int len = vmax(field);
    const char *text = static_cast<const char *>(field->data);
    bool missing = len == 0;
    if (!quoted && !missing) missing = (len == 1 && text[0] == '?') || missing_word(text, len);
    char *result = nullptr;
    if (!missing) {
        result = static_cast<char *>(checked_calloc(static_cast<size_t>(len) + 1, 1));
        std::memcpy(result, text, static_cast<size_t>(len));
    }
    field->max = 0;
    return result;
}

static void push_field(csv_reader_t *r, int quoted) {
    char *text = take_field(r->field, quoted);
    vpush(r->fields, &text);
}

static void clear_fields(csv_reader_t *r) {
    for (int i = 0; i < vmax(r->fields); i++) safe_free(*vref(char *, r->fields, i));
    r->fields->max = 0;
    r->quoted_seen = 0;
}

// After a CR: a following LF belongs to the same line end.
static void finish_cr(csv_reader_t *r) {
    int c = std::getc(r->file);
    if (c != '\n' && c != EOF) std::ungetc(c, r->file);
    r->line++;
}

// Skips what is left of a broken record, up to its line end.
static int skip_record(csv_reader_t *r) {
    for (;;) {
        int c = std::getc(r->file);
        if (c == EOF) return END_FILE;
        if (c == '\n') {
            r->line++;
            return END_RECORD;
        }
        if (c == '\r') {
            finish_cr(r);
            return END_RECORD;
        }
    }
}

// A blank around a field: a space, or a tab when tabs do not separate the fields.
static bool is_blank(const csv_reader_t *r, int c) { return c == ' ' || (c == '\t' && r->delimiter != '\t'); }

// Reads one record into r->fields. END_BROKEN after a reported error that ends the reading.
static int read_record(csv_reader_t *r) {
    clear_fields(r);
    int c = std::getc(r->file);
    for (;;) {
        while (is_blank(r, c)) c = std::getc(r->file);
        int quoted = c == '"';
        if (quoted) {
            r->quoted_seen = 1;
            int open_line = r->line;
            for (;;) {
                c = std::getc(r->file);
                if (c == EOF) {
                    Scan_line = open_line;
                    report_error_at("quoted field %d is not closed", vmax(r->fields) + 1);
                    return END_BROKEN;
                }
                if (c == '\0') {
                    Scan_line = r->line;
                    report_error_at("NUL character in field %d: the table is not text", vmax(r->fields) + 1);
                    return END_BROKEN;
                }
                if (c == '"') {
                    c = std::getc(r->file);
                    if (c != '"') break;
                } else if (c == '\r') {
                    // A line break inside the quotes is kept, as one LF whatever the file uses.
                    int next = std::getc(r->file);
                    if (next != '\n' && next != EOF) std::ungetc(next, r->file);
                    c = '\n';
                }
                if (c == '\n') r->line++;
                add_char(r->field, c);
            }
            while (is_blank(r, c)) c = std::getc(r->file);
            if (c != r->delimiter && c != '\n' && c != '\r' && c != EOF) {
                Scan_line = r->line;
                report_error_at("text after the closing quote of field %d", vmax(r->fields) + 1);
                r->left_out++;
                r->field->max = 0;
                clear_fields(r);
                return skip_record(r) == END_FILE ? END_FILE : END_RECORD;
            }
        } else {
            while (c != r->delimiter && c != '\n' && c != '\r' && c != EOF) {
                if (c == '\0') {
                    Scan_line = r->line;
                    report_error_at("NUL character in field %d: the table is not text", vmax(r->fields) + 1);
                    return END_BROKEN;
                }
                add_char(r->field, c);
                c = std::getc(r->file);
            }
        }
        push_field(r, quoted);
        if (c == r->delimiter) {
            c = std::getc(r->file);
            continue;
        }
        if (c == '\n') r->line++;
        if (c == '\r') finish_cr(r);
        return c == EOF ? END_FILE : END_RECORD;
    }
}

// An empty line, or one of blanks only, is no record.
static bool blank_record(const csv_reader_t *r) {
    return vmax(r->fields) == 1 && !r->quoted_seen && *vref(char *, r->fields, 0) == nullptr;
}

static void add_columns(table_t *t, const csv_reader_t *r, int header, int line) {
    for (int i = 0; i < vmax(r->fields); i++) {
        char generated[24];
        const char *name = *vref(char *, r->fields, i);
        if (!header) {
            std::snprintf(generated, sizeof generated, "a%d", i + 1);
            name = generated;
        }
        table_add_column(t, name != nullptr ? name : "", COLUMN_UNDECIDED, line);
    }
}

// A stream that cannot seek (standard input, a pipe, a FIFO) copied into an anonymous file, so
// that the reader can look ahead and go back as it does in a file; in is closed unless it is
// stdin. Null when it cannot be read.
static FILE *seekable_copy(FILE *in) {
    FILE *copy = std::tmpfile();
    char block[4096];
    if (copy != nullptr)
        for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
            if (std::fwrite(block, 1, n, copy) != n) break;
    int failed = copy == nullptr || std::ferror(in) || std::fflush(copy) != 0 || std::ferror(copy);
    if (in != stdin) std::fclose(in);
    if (failed) {
        if (copy != nullptr) std::fclose(copy);
        return nullptr;
    }
    std::rewind(copy);
    return copy;
}

// Passes over n lines (LF, CRLF or CR each), counting them in r->line.
static void skip_lines(csv_reader_t *r, int n) {
    for (int done = 0; done < n;) {
        int c = std::getc(r->file);
        if (c == EOF) return;
        if (c == '\n') {
            r->line++;
            done++;
        } else if (c == '\r') {
            finish_cr(r);
            done++;
        }
    }
}

// The delimiter of the record about to be read: of ",", ";" and tab the one its first line holds
// most often outside quotes (a "," when none is there or they tie), the file left where it was.
static int detect_delimiter(FILE *file) {
    long at = std::ftell(file);
    int commas = 0, semicolons = 0, tabs = 0, quoted = 0;
    for (int c; (c = std::getc(file)) != EOF && (quoted || (c != '\n' && c != '\r'));) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        commas += c == ',';
        semicolons += c == ';';
        tabs += c == '\t';
    }
    std::clearerr(file);
    std::fseek(file, at, SEEK_SET);
    if (semicolons > commas && semicolons >= tabs) return ';';
    if (tabs > commas && tabs > semicolons) return '\t';
    return ',';
}

table_t *read_csv_table(const char *path, const csv_format_t *format) {
    int from_stdin = std::strcmp(path, "-") == 0;
    FILE *file = from_stdin ? stdin : open_table_file(path);
    if (file == nullptr) return nullptr;
    if (from_stdin || std::fseek(file, 0, SEEK_CUR) != 0) file = seekable_copy(file);
    if (file == nullptr) return nullptr;
    if (from_stdin) {
        Scan_name = "standard input";
        Scan_line = 1;
    }
    int header = format->header;
    csv_reader_t r = {.file = file,
                      .delimiter = ',',
                      .line = 1,
                      .field = new_vec(sizeof(char), 64),
                      .fields = new_vec(sizeof(char *), 16),
                      .quoted_seen = 0,
                      .left_out = 0};
    // A byte-order mark, as spreadsheets write it, is not part of the first name.
    bool bom = std::getc(file) == 0xEF && std::getc(file) == 0xBB && std::getc(file) == 0xBF;
    // Up to three characters must go back, and ungetc promises one: start again.
    if (!bom) std::rewind(file);
    skip_lines(&r, format->skip);
    r.delimiter = format->delimiter != 0 ? format->delimiter : detect_delimiter(file);
    table_t *t = new_table();
    int header_line = 0, end = END_RECORD, broken = 0, left_out = 0;
    while (end == END_RECORD) {
        int line = r.line;
        end = read_record(&r);
        if (end == END_BROKEN) {
            broken = 1;
            break;
        }
        if (vmax(r.fields) == 0 || blank_record(&r)) continue;
        if (table_columns(t) == 0) {
            add_columns(t, &r, header, line);
            if (header) {
                header_line = line;
                continue;
            }
        }
        if (vmax(r.fields) != table_columns(t)) {
            Scan_line = line;
            if (header)
                report_error_at("row has %d fields, the header has %d", vmax(r.fields), table_columns(t));
            else
                report_error_at("row has %d fields, the first row has %d", vmax(r.fields), table_columns(t));
            left_out++;
            continue;
        }
        for (int i = 0; i < vmax(r.fields); i++) {
            // The table takes the text over.
            char **text = vref(char *, r.fields, i);
            vpush(t->cells, text);
            *text = nullptr;
        }
        table_end_row(t, line);
    }
    clear_fields(&r);
    if (std::ferror(file)) {
        Scan_line = r.line;
        report_error_at("read error");
    } else if (!broken && table_columns(t) == 0) {
        Scan_line = 1;
        report_error_at("the table is empty");
    } else if (!broken && table_rows(t) == 0 && left_out + r.left_out == 0) {
        Scan_line = header_line;
        report_error_at("the table has a header but no rows");
    }
    std::fclose(file);
    free_vec(r.field);
    free_vec(r.fields);
    return t;
}
