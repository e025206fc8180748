// scanner.cpp -- turns the characters of one input file into number and symbol tokens.
// Every data line passes through here, so characters are read without the stream lock and
// classified by one table lookup, and a token allocates nothing unless its text is new to the
// symbol table. Classes are those of the "C" locale, written out so no locale can change them.
#include "core/scanner.h"

#include <array>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/threads.h"

// What a reader of tokens keeps between characters and between tokens: the file's reader, or
// the reader of one piece of a block that a thread reads ahead.
struct reader_state_t {
    int look;  // look-ahead character, or EOF
    // A number followed by "." and no digit has consumed the "."; it is the next token.
    int pending_period;
    int cut;                     // the text being collected did not fit in text
    char text[TOKEN_TEXT_SIZE];  // text of the current word or quoted text
};

// One file is scanned at a time, by one reader after another: the scanner's state is the
// process's, as the positions that errors name are.
static FILE *Scan_file = nullptr;  // the stream being scanned, or null when closed
static reader_state_t File = {.look = EOF, .pending_period = 0, .cut = 0, .text = {}};

static atom_t Current = {.sym = nullptr, .num = 0.0};  // the last token returned
static char *Scan_path = nullptr;                      // owned copy behind Scan_name, kept after closing

// The tokens read ahead when the file is read in blocks (open_scanner_split); null otherwise.
struct split_reader_t;
static split_reader_t *Split = nullptr;
static void free_split_reader();

// Character classes, indexed by an unsigned char value.
enum : unsigned char {
    C_SPACE = 1,       // blank, \t, \n, \v, \f, \r
    C_WORD_START = 2,  // letter or "_"
    C_DIGIT = 4,
    C_WORD = 8,     // may continue a word: printable, not blank, not one of , . : < >
    C_PUNCT = 16,   // printable, not a letter, digit or blank ("_" included)
    C_RUN = 32,     // may continue a punctuation run: punctuation but not , . ( ) ? '
    C_SINGLE = 64,  // a token by itself: , . ( ) ?
};

static constexpr std::array<unsigned char, 256> make_classes() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; c++) {
        unsigned char k = 0;
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        bool printable = c >= 32 && c <= 126;
        if (c == ' ' || (c >= '\t' && c <= '\r')) k |= C_SPACE;
        if (letter || c == '_') k |= C_WORD_START;
        if (digit) k |= C_DIGIT;
        if (printable && c != ' ' && c != ',' && c != '.' && c != ':' && c != '<' && c != '>') k |= C_WORD;
        bool punct = printable && !letter && !digit && c != ' ';
        bool single = c == ',' || c == '.' || c == '(' || c == ')' || c == '?';
        if (punct) k |= C_PUNCT;
        if (punct && !single && c != '\'') k |= C_RUN;
        if (single) k |= C_SINGLE;
        t[static_cast<size_t>(c)] = k;
    }
    return t;
}
static constexpr std::array<unsigned char, 256> Char_class = make_classes();

// Class bits of c; end of input has none.
static inline unsigned char class_of(int c) {
    return c == EOF ? 0 : Char_class[static_cast<unsigned char>(c)];
}

static inline int read_char() {
#if defined(_WIN32)
    return _getc_nolock(Scan_file);
#elif defined(__unix__) || defined(__APPLE__)
    return getc_unlocked(Scan_file);
#else
    return std::getc(Scan_file);
#endif
}

// A directory opens for reading on some systems and then reads as an empty file: it must count
// as a file that cannot be opened, not as one with no lines.
static int is_directory(FILE *file) {
#if defined(__unix__) || defined(__APPLE__)
    struct stat st;
    return fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
#else
    (void)file;
    return 0;  // elsewhere opening a directory fails, or its first read does
#endif
}

FILE *open_input_file(const char *path) {
    assert(path != nullptr);
    FILE *file = std::fopen(path, "r");
    if (file != nullptr && is_directory(file)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

int open_scanner(const char *path) {
    if (Scan_file != nullptr) close_scanner();
    File.pending_period = 0;
    Current = number_atom(0.0);
    File.text[0] = '\0';
    if (path == nullptr) {
        Scan_file = is_directory(stdin) ? nullptr : stdin;
        Scan_name = "standard input";
    } else {
        // Our own copy: the caller's text may not outlive the positioned errors that name it.
        char *copy = copy_text(path);
        safe_free(Scan_path);
        Scan_path = copy;
        Scan_name = Scan_path;
        Scan_file = open_input_file(path);
    }
    File.look = Scan_file != nullptr ? read_char() : EOF;
    // A stream whose very first read fails is as unreadable as one that would not open.
    if (Scan_file != nullptr && std::ferror(Scan_file)) close_scanner();
    Scan_line = 1;
    return Scan_file != nullptr;
}

int close_scanner() {
    free_split_reader();
    Scan_line = 0;
    int clean = 1;
    if (Scan_file != nullptr) {
        clean = !std::ferror(Scan_file);
        std::fclose(Scan_file);
    }
    Scan_file = nullptr;
    File.look = EOF;
    File.pending_period = 0;
    return clean;
}

FILE *scanner_stream() { return Scan_file; }
int scan_at_end() {
    assert(Split == nullptr);
    return File.look == EOF;
}

int scan_line_text(vec_t *line) {
    assert(Split == nullptr);
    if (File.look == EOF) return 0;
    int c = File.look;
    for (; c != EOF && c != '\n'; c = read_char()) {
        char ch = static_cast<char>(c);
        vpush(line, &ch);
    }
    File.look = c == EOF ? EOF : read_char();
    return 1;
}

// Appends c to the reader's text, and to its hash, when there is room: a longer text is
// consumed whole, but only its first TOKEN_TEXT_SIZE - 1 characters make the token.
static inline void keep_char(reader_state_t *st, size_t *len, uint32_t *hash, int c) {
    if (*len < TOKEN_TEXT_SIZE - 1) {
        st->text[(*len)++] = static_cast<char>(c);
        *hash = symbol_hash_step(*hash, static_cast<char>(c));
    } else {
        st->cut = 1;
    }
}

// The arithmetic of a number whose first digit is *c, every further character coming from
// next(): integer part, a fraction only when a digit follows the ".", then an optional exponent.
// Leaves *c on the first character after the number. A "." not followed by a digit ends the
// number with *period set, *c being the character after that ".". The file scanner and
// scan_number_text share it, so that one text always gives one double.
template <typename Next>
static inline double number_value(int *c_io, Next next, int *period) {
    int c = *c_io;
    *period = 0;
    double v = 0;
    while (class_of(c) & C_DIGIT) {
        v = v * 10 + (c - '0');
        c = next();
    }
    if (c == '.') {
        int after = next();
        if (!(class_of(after) & C_DIGIT)) {
            *period = 1;
            *c_io = after;
            return v;
        }
        double f = 1;
        for (c = after; class_of(c) & C_DIGIT; c = next()) {
            f = f / 10;
            v = v + (c - '0') * f;
        }
    }
    if (c == 'e' || c == 'E') {
        c = next();
        double t = 1;
        if (c == '+' || c == '-') {
            if (c == '-') t = -1;
            c = next();
        }
        // A double exponent cannot overflow, however many digits the text has.
        double e = 0;
        for (; class_of(c) & C_DIGIT; c = next()) e = e * 10 + (c - '0');
        // 0e400 must stay 0 and a mantissa of over 308 digits stays inf: 0 times an infinite
        // power of ten, or inf times a power that underflows to 0, would give NaN.
        if (v != 0 && !std::isinf(v)) v = v * std::pow(10.0, t * e);
    }
    *c_io = c;
    return v;
}

int scan_number_text(const char *text, double *x) {
    *x = 0;
    const char *p = text;
    int negative = *p == '-';
    if (negative) p++;
    if (!(class_of(static_cast<unsigned char>(*p)) & C_DIGIT)) return 0;
    int c = static_cast<unsigned char>(*p++);
    auto next = [&p]() -> int { return *p != '\0' ? static_cast<unsigned char>(*p++) : EOF; };
    int period;
    double v = number_value(&c, next, &period);
    if (period || c != EOF) return 0;
    *x = negative ? -v : v;  // as the file scanner negates
    return 1;
}

const char *number_text_exact(double x, char (&text)[NUMBER_TEXT_SIZE]) {
    std::snprintf(text, NUMBER_TEXT_SIZE, "%g", x);
    if (!std::isfinite(x)) return text;
    double back;
    if (scan_number_text(text, &back) && back == x) return text;
    for (int precision = 7; precision <= 17; precision++) {
        std::snprintf(text, NUMBER_TEXT_SIZE, "%.*g", precision, x);
        if (scan_number_text(text, &back) && back == x) return text;
    }
    return text;  // the "%.17g" text, the nearest the scanner comes
}

// The reading of tokens, for the file's reader and for a thread's reader of one piece of a
// block alike, so that both give one token sequence. A source S has its reader_state_t in st,
// and get() (the next character, or EOF), newline() (a line is over), symbol(len, hash, token)
// (st->text[0 .. len) with that symbol_hash is the token: returns 1), number(x, token)
// (returns 1), end(token) (returns 0), and the three reports: illegal(c), no_quote()
// (st->text is a quoted text that the line ended) and cut() (a text lost its end).

// Two long names that share their first 511 characters become one symbol: say so once for
// every text that lost its end.
template <class S>
static void warn_if_cut(S &s) {
    if (!s.st->cut) return;
    s.st->cut = 0;
    s.cut();
}

// The one-character token c.
template <class S>
static int char_token(S &s, int c, atom_t *token) {
    s.st->text[0] = static_cast<char>(c);
    return s.symbol(1, symbol_hash_step(0, static_cast<char>(c)), token);
}

// Makes `first`, then c and the characters after it while they have a class bit of mask, the
// text of the current token. The look-ahead is left at the first other character.
template <class S>
static int collect_token(S &s, int first, int c, unsigned char mask, atom_t *token) {
    size_t len = 0;
    uint32_t hash = 0;
    keep_char(s.st, &len, &hash, first);
    while (class_of(c) & mask) {
        keep_char(s.st, &len, &hash, c);
        c = s.get();
    }
    s.st->look = c;
    warn_if_cut(s);
    return s.symbol(len, hash, token);
}

// Reads the number whose first digit is c. Leaves the character after it in the look-ahead.
template <class S>
static double scan_number(S &s, int c) {
    int period;
    double v = number_value(
        &c, [&s]() { return s.get(); }, &period);
    // "12." ends a data line: the number stops here and the "." comes next.
    if (period) s.st->pending_period = 1;
    s.st->look = c;
    return v;
}

template <class S>
static int scan_token(S &s, atom_t *token) {
    reader_state_t *st = s.st;
    if (st->pending_period) {
        st->pending_period = 0;
        return char_token(s, '.', token);
    }
    if (!s.open()) return s.end(token);
    int c = st->look;
    for (;;) {
        while (class_of(c) & C_SPACE) {
            if (c == '\n') s.newline();
            c = s.get();
        }
        st->look = c;
        if (c == EOF) return s.end(token);
        unsigned char k = class_of(c);
        if (k & C_WORD_START) return collect_token(s, c, s.get(), C_WORD, token);
        if (c == '\'') {
            size_t len = 0;
            uint32_t hash = 0;
            for (c = s.get(); c != '\'' && c != '\n' && c != EOF; c = s.get()) keep_char(st, &len, &hash, c);
            st->text[len] = '\0';
            warn_if_cut(s);
            if (c == '\'') {
                c = s.get();
            } else {
                s.no_quote();
            }
            st->look = c;
            // A NUL byte inside the quotes ends the symbol's text there.
            size_t text_len = std::strlen(st->text);
            if (text_len != len) hash = symbol_hash(st->text);
            return s.symbol(text_len, hash, token);
        }
        if (k & C_DIGIT) return s.number(scan_number(s, c), token);
        if (c == '%') {
            // The newline is left to the white-space loop, which counts it.
            do c = s.get();
            while (c != '\n' && c != EOF);
            continue;
        }
        if (c == '-') {
            c = s.get();
            if (class_of(c) & C_DIGIT) return s.number(-scan_number(s, c), token);
            // Not a negative number: "-" opens a punctuation run such as "-->".
            return collect_token(s, '-', c, C_RUN, token);
        }
        if (k & C_SINGLE) {
            st->look = s.get();
            return char_token(s, c, token);
        }
        if (k & C_PUNCT) return collect_token(s, c, s.get(), C_RUN, token);
        s.illegal(c);
        c = s.get();
    }
}

static int number_token(double x, atom_t *token) {
    atom_t t = number_atom(x);  // as in file_source_t::symbol
    Current = t;
    if (token != nullptr) *token = t;
    return 1;
}

// The file's reader: tokens straight from the stream, interned and reported as they come.
struct file_source_t {
    reader_state_t *st;
    static bool open() { return Scan_file != nullptr; }
    static int get() { return read_char(); }
    static void newline() {
        // A file of more than INT_MAX lines would overflow the count: the last line stays.
        if (Scan_line < INT_MAX) Scan_line++;
    }
    int symbol(size_t len, uint32_t hash, atom_t *token) {
        st->text[len] = '\0';
        // Both copies come from the local: reading back the fields just stored in Current as
        // one record stalls the processor on every token.
        atom_t t = symbol_atom(intern_symbol_hashed(st->text, len, hash));
        Current = t;
        if (token != nullptr) *token = t;
        return 1;
    }
    static int number(double x, atom_t *token) { return number_token(x, token); }
    static int end(atom_t *token) {
        if (token != nullptr) *token = Current;
        return 0;
    }
    static void illegal(int c) { report_error("illegal char %c at line %d", c, Scan_line); }
    void no_quote() const { report_error_at("missing close quote for '%8s...'", st->text); }
    static void cut() { report_warning("%s:%d: token longer than 511 characters cut", Scan_name, Scan_line); }
};

// ---------------------------------------------------------------------------------------------
// Reading ahead in blocks

// One piece of a block: whole lines, read by one task of the pool.
struct piece_t {
    const char *p, *end;  // the characters still to read
    int lines;            // newlines read so far
    vec_t *tokens;        // read_token_t
    vec_t *texts;         // char: the texts of RT_TEXT and RT_NO_QUOTE, each ended by '\0'
    reader_state_t st;
};

// A piece of a block, and the tokens its vector first has room for: a block is a piece for
// each of the pool's threads, small enough that what it holds adds little to a run's peak.
constexpr int PIECE_BYTES = 1 << 15, PIECE_TOKENS = PIECE_BYTES / 4;

struct split_reader_t {
    thread_pool_t *pool;
    char *block;                 // the characters read from the file, alloc of them
    size_t alloc, filled, used;  // used: those the pieces of the block took (whole lines)
    int at_end;                  // the file has no more characters
    long long taken;             // characters taken from the file into the block so far
    piece_t *pieces;             // pool->threads of them
    scan_piece_hook_t hook;      // called on each piece's tokens, on the thread that read them
    void *hook_context;
    int count;        // pieces of the current block
    int piece, next;  // the piece being handed out, and its next token
    long long lines;  // newlines before the current piece
};

// A thread's reader of one piece: symbols are looked up, never made, and the reports are kept
// as tokens, both for the caller's thread to settle in the file's order.
struct piece_source_t {
    piece_t *piece;
    reader_state_t *st;
    static bool open() { return true; }
    int get() const { return piece->p < piece->end ? static_cast<unsigned char>(*piece->p++) : EOF; }
    void newline() const { piece->lines++; }
    // A new token of kind at the end of the piece's, its other fields to fill. Written in place:
    // a token put together beside and then copied reads back stores of other widths, which
    // stalls the processor on every token.
    read_token_t *push(uint8_t kind) const {
        vec_t *v = piece->tokens;
        // A plain slot while there is room, which after the first blocks there always is.
        if (v->max == v->alloc) {
            read_token_t none = {};
            vpush(v, &none);
            v->max--;
        }
        read_token_t *t = static_cast<read_token_t *>(v->data) + v->max++;
        t->line = piece->lines;
        t->kind = kind;
        return t;
    }
    // st->text (len bytes) into the piece's texts; where it starts.
    uint32_t keep_text(size_t len) const {
        uint32_t at = static_cast<uint32_t>(vmax(piece->texts));
        for (size_t i = 0; i <= len; i++) vpush(piece->texts, &st->text[i]);
        return at;
    }
    int symbol(size_t len, uint32_t hash, atom_t *) const {
        st->text[len] = '\0';
        symbol_t *sym = find_symbol_hashed(st->text, len, hash);
        if (sym != nullptr) {
            push(RT_SYMBOL)->u.sym = sym;
            return 1;
        }
        uint32_t at = keep_text(len);
        read_token_t *t = push(RT_TEXT);
        t->u.text.at = at;
        t->u.text.hash = hash;
        t->len = static_cast<uint16_t>(len);
        return 1;
    }
    int number(double x, atom_t *) const {
        push(RT_NUMBER)->u.num = x;
        return 1;
    }
    static int end(atom_t *) { return 0; }
    void illegal(int c) const { push(RT_ILLEGAL)->u.c = c; }
    void no_quote() const {
        uint32_t at = keep_text(std::strlen(st->text));
        push(RT_NO_QUOTE)->u.text.at = at;
    }
    void cut() const { push(RT_CUT); }
};

static void read_piece(void *context, int index) {
    split_reader_t *r = static_cast<split_reader_t *>(context);
    piece_t *piece = &r->pieces[index];
    piece_source_t s = {.piece = piece, .st = &piece->st};
    piece->st.look = s.get();
    while (scan_token(s, nullptr)) {
    }
    if (r->hook != nullptr)
        r->hook(r->hook_context, index, static_cast<const read_token_t *>(piece->tokens->data),
                vmax(piece->tokens));
}

// A line longer than this ends the reading ahead: a file of one line (its lines ended by "\r"
// alone, or every example on one line) would otherwise be held whole, with its tokens.
constexpr size_t MOST_BLOCK_BYTES = size_t{1} << 20;

static int line_after(long long newlines) {
    return newlines < INT_MAX - 1 ? static_cast<int>(newlines) + 1 : INT_MAX;
}

// Positions stream at byte at; 0 when it cannot be (a pipe).
static int seek_to(FILE *stream, long long at) {
#if defined(__unix__) || defined(__APPLE__)
    return at == static_cast<off_t>(at) && fseeko(stream, static_cast<off_t>(at), SEEK_SET) == 0;
#else
    return at == static_cast<long>(at) && std::fseek(stream, static_cast<long>(at), SEEK_SET) == 0;
#endif
}

// Goes on reading the file one character at a time from the start of the block, which starts a
// line; 0, reading ahead as before, when the stream cannot be positioned there (a pipe).
static int read_on_from_block(split_reader_t *r) {
    long long at = r->taken - static_cast<long long>(r->filled);
    if (!seek_to(Scan_file, at)) return 0;
    long long lines = r->lines;
    free_split_reader();
    File.pending_period = 0;
    File.cut = 0;
    File.look = read_char();
    Scan_line = line_after(lines);
    return 1;
}

// Reads the next block of whole lines (the rest of the file at its end) and its tokens, its
// pieces split over the pool: 1; 0 when the file has no more characters; -1 when the file is
// read one character at a time from here on (read_on_from_block, Split is null).
static int read_block(split_reader_t *r) {
    std::memmove(r->block, r->block + r->used, r->filled - r->used);
    r->filled -= r->used;
    r->used = 0;
    for (;;) {
        while (!r->at_end && r->filled < r->alloc) {
            size_t got = std::fread(r->block + r->filled, 1, r->alloc - r->filled, Scan_file);
            r->filled += got;
            r->taken += static_cast<long long>(got);
            if (got == 0) r->at_end = 1;
        }
        // Up to the last newline (memrchr is not everywhere).
        size_t lines_end = r->filled;
        while (lines_end > 0 && r->block[lines_end - 1] != '\n') lines_end--;
        r->used = r->at_end ? r->filled : lines_end;
        if (r->used > 0 || r->at_end) break;
        if (r->alloc >= MOST_BLOCK_BYTES && read_on_from_block(r)) return -1;
        // A line longer than the block: room for more of it.
        char *grown = static_cast<char *>(checked_calloc(2 * r->alloc, 1));
        std::memcpy(grown, r->block, r->filled);
        safe_free(r->block);
        r->block = grown;
        r->alloc *= 2;
    }
    if (r->used == 0) return 0;
    size_t pieces = (r->used + PIECE_BYTES - 1) / PIECE_BYTES;
    if (pieces > static_cast<size_t>(r->pool->threads)) pieces = static_cast<size_t>(r->pool->threads);
    r->count = static_cast<int>(pieces);
    const char *from = r->block, *end = r->block + r->used;
    for (int k = 0; k < r->count; k++) {
        piece_t *piece = &r->pieces[k];
        // Each piece ends after a newline (the last at the block's end), so no token spans two.
        const char *to = k + 1 == r->count ? end : r->block + r->used / pieces * static_cast<size_t>(k + 1);
        if (to < from) to = from;
        if (to < end) {
            const char *nl = static_cast<const char *>(std::memchr(to, '\n', static_cast<size_t>(end - to)));
            to = nl != nullptr ? nl + 1 : end;
        }
        piece->p = from;
        piece->end = to;
        piece->lines = 0;
        piece->tokens->max = 0;
        piece->texts->max = 0;
        piece->st = reader_state_t{.look = EOF, .pending_period = 0, .cut = 0, .text = {}};
        from = to;
    }
    run_tasks(r->pool, r->count, read_piece, r);
    r->piece = 0;
    r->next = 0;
    return 1;
}

// The next token read ahead, with the reports owed before it made on this thread, in order.
static int next_read_token(atom_t *token) {
    split_reader_t *r = Split;
    for (;;) {
        if (r->piece < r->count) {
            piece_t *piece = &r->pieces[r->piece];
            if (r->next < vmax(piece->tokens)) {
                const read_token_t *t = static_cast<const read_token_t *>(piece->tokens->data) + r->next++;
                Scan_line = line_after(r->lines + t->line);
                const char *text = static_cast<const char *>(piece->texts->data);
                switch (t->kind) {
                case RT_NUMBER:
                    return number_token(t->u.num, token);
                case RT_SYMBOL:
                case RT_TEXT: {
                    symbol_t *sym = t->kind == RT_SYMBOL
                                        ? t->u.sym
                                        : intern_symbol_hashed(text + t->u.text.at, t->len, t->u.text.hash);
                    atom_t a = symbol_atom(sym);
                    Current = a;
                    if (token != nullptr) *token = a;
                    return 1;
                }
                case RT_ILLEGAL:
                    file_source_t::illegal(t->u.c);
                    break;
                case RT_NO_QUOTE:
                    report_error_at("missing close quote for '%8s...'", text + t->u.text.at);
                    break;
                default:
                    file_source_t::cut();
                    break;
                }
                continue;
            }
            r->lines += piece->lines;
            r->piece++;
            r->next = 0;
            continue;
        }
        int got = read_block(r);
        if (got < 0) {
            file_source_t s = {.st = &File};
            return scan_token(s, token);
        }
        if (got == 0) {
            Scan_line = line_after(r->lines);
            if (token != nullptr) *token = Current;
            return 0;
        }
    }
}

int scan_read_ahead_place(int *piece, int *token) {
    split_reader_t *r = Split;
    if (r == nullptr) return 0;
    for (;;) {
        if (r->piece < r->count) {
            if (r->next < vmax(r->pieces[r->piece].tokens)) {
                *piece = r->piece;
                *token = r->next;
                return 1;
            }
            r->lines += r->pieces[r->piece].lines;
            r->piece++;
            r->next = 0;
            continue;
        }
        if (read_block(r) <= 0) return 0;
    }
}

void scan_skip_read_ahead(int tokens) {
    split_reader_t *r = Split;
    assert(r != nullptr && r->piece < r->count && tokens > 0);
    const piece_t *piece = &r->pieces[r->piece];
    assert(r->next + tokens <= vmax(piece->tokens));
    const read_token_t *last = static_cast<const read_token_t *>(piece->tokens->data) + r->next + tokens - 1;
    assert(last->kind == RT_NUMBER || last->kind == RT_SYMBOL);
    r->next += tokens;
    Scan_line = line_after(r->lines + last->line);
    Current = last->kind == RT_NUMBER ? number_atom(last->u.num) : symbol_atom(last->u.sym);
}

int open_scanner_split(const char *path, thread_pool_t *pool, scan_piece_hook_t hook, void *context) {
    if (!open_scanner(path)) return 0;
    if (pool == nullptr || pool->threads <= 1) return 1;
    split_reader_t *r = static_cast<split_reader_t *>(checked_calloc(1, sizeof(split_reader_t)));
    r->pool = pool;
    r->hook = hook;
    r->hook_context = context;
    r->alloc = static_cast<size_t>(pool->threads) * PIECE_BYTES;
    r->block = static_cast<char *>(checked_calloc(r->alloc, 1));
    // The look-ahead that opening read is the block's first character.
    if (File.look != EOF) r->block[r->filled++] = static_cast<char>(File.look);
    r->taken = static_cast<long long>(r->filled);
    File.look = EOF;
    r->pieces = static_cast<piece_t *>(checked_calloc(static_cast<size_t>(pool->threads), sizeof(piece_t)));
    for (int k = 0; k < pool->threads; k++) {
        r->pieces[k].tokens = new_vec(sizeof(read_token_t), PIECE_TOKENS);
        r->pieces[k].texts = new_vec(sizeof(char), 1024);
    }
    Split = r;
    return 1;
}

static void free_split_reader() {
    split_reader_t *r = Split;
    if (r == nullptr) return;
    for (int k = 0; k < r->pool->threads; k++) {
        free_vec(r->pieces[k].tokens);
        free_vec(r->pieces[k].texts);
    }
    safe_free(r->pieces);
    safe_free(r->block);
    safe_free(r);
    Split = nullptr;
}

int next_token(atom_t *token) {
    Current = number_atom(0.0);
    if (Split != nullptr) return next_read_token(token);
    file_source_t s = {.st = &File};
    return scan_token(s, token);
}

const punctuation_t &punctuation() {
    static const punctuation_t Marks = {intern_symbol(","), intern_symbol("."), intern_symbol(":"),
                                        intern_symbol("?")};
    return Marks;
}

atom_t next_token_req() {
    atom_t t;
    if (next_token(&t)) return t;
    // The "." lets the reader close whatever construct it is in.
    report_error_at("premature end of file");
    Current = symbol_atom(punctuation().period);
    return Current;
}

void expect_token(atom_t token, const symbol_t *s) {
    if (token.sym == s) return;
    char number[32];
    const char *seen = token.sym != nullptr ? token.sym->name : number;
    if (token.sym == nullptr) std::snprintf(number, sizeof number, "%g", token.num);
    report_error_at("expected the token '%s' but saw '%s'", s->name, seen);
}

atom_t current_token() { return Current; }
