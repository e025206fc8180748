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

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

#include "core/diagnostics.h"
#include "core/memory.h"

// One file is scanned at a time, by one reader after another: the scanner's state is the
// process's, as the positions that errors name are.
static FILE *Scan_file = nullptr;         // the stream being scanned, or null when closed
static int Scan_char = EOF;               // look-ahead character, or EOF
static char Token_text[TOKEN_TEXT_SIZE];  // text of the current word or quoted text

static atom_t Current = {.sym = nullptr, .num = 0.0};  // the last token returned
// A number followed by "." and no digit has consumed the "."; it is the next token.
static int Pending_period = 0;
static char *Scan_path = nullptr;  // owned copy behind Scan_name, kept after closing
// Set when the text being collected did not fit in Token_text.
static int Text_cut = 0;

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
    Pending_period = 0;
    Current = number_atom(0.0);
    Token_text[0] = '\0';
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
    Scan_char = Scan_file != nullptr ? read_char() : EOF;
    // A stream whose very first read fails is as unreadable as one that would not open.
    if (Scan_file != nullptr && std::ferror(Scan_file)) close_scanner();
    Scan_line = 1;
    return Scan_file != nullptr;
}

int close_scanner() {
    Scan_line = 0;
    int clean = 1;
    if (Scan_file != nullptr) {
        clean = !std::ferror(Scan_file);
        std::fclose(Scan_file);
    }
    Scan_file = nullptr;
    Scan_char = EOF;
    Pending_period = 0;
    return clean;
}

FILE *scanner_stream() { return Scan_file; }
int scan_at_end() { return Scan_char == EOF; }

int scan_line_text(vec_t *line) {
    if (Scan_char == EOF) return 0;
    int c = Scan_char;
    for (; c != EOF && c != '\n'; c = read_char()) {
        char ch = static_cast<char>(c);
        vpush(line, &ch);
    }
    Scan_char = c == EOF ? EOF : read_char();
    return 1;
}

// Interns Token_text[0 .. len), whose symbol_hash is hash, as the current token.
static int symbol_token(size_t len, uint32_t hash, atom_t *token) {
    Token_text[len] = '\0';
    // Both copies come from the local: reading back the fields just stored in Current as one
    // record stalls the processor on every token.
    atom_t t = symbol_atom(intern_symbol_hashed(Token_text, len, hash));
    Current = t;
    if (token != nullptr) *token = t;
    return 1;
}

// The one-character token c.
static int char_token(int c, atom_t *token) {
    Token_text[0] = static_cast<char>(c);
    return symbol_token(1, symbol_hash_step(0, static_cast<char>(c)), token);
}

// Appends c to Token_text, and to its hash, when there is room: a longer text is consumed
// whole, but only its first TOKEN_TEXT_SIZE - 1 characters make the token.
static inline void keep_char(size_t *len, uint32_t *hash, int c) {
    if (*len < TOKEN_TEXT_SIZE - 1) {
        Token_text[(*len)++] = static_cast<char>(c);
        *hash = symbol_hash_step(*hash, static_cast<char>(c));
    } else {
        Text_cut = 1;
    }
}

// Two long names that share their first 511 characters become one symbol: say so once for
// every text that lost its end.
static void warn_if_cut() {
    if (!Text_cut) return;
    Text_cut = 0;
    report_warning("%s:%d: token longer than 511 characters cut", Scan_name, Scan_line);
}

// Makes `first`, then c and the characters after it while they have a class bit of mask, the
// text of the current token. Scan_char is left at the first other character.
static int collect_token(int first, int c, unsigned char mask, atom_t *token) {
    size_t len = 0;
    uint32_t hash = 0;
    keep_char(&len, &hash, first);
    while (class_of(c) & mask) {
        keep_char(&len, &hash, c);
        c = read_char();
    }
    Scan_char = c;
    warn_if_cut();
    return symbol_token(len, hash, token);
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

// Reads the number whose first digit is c from the file. Leaves the character after it in
// Scan_char.
static double scan_number(int c) {
    int period;
    double v = number_value(&c, read_char, &period);
    // "12." ends a data line: the number stops here and the "." comes next.
    if (period) Pending_period = 1;
    Scan_char = c;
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

static int number_token(double x, atom_t *token) {
    atom_t t = number_atom(x);  // as in symbol_token
    Current = t;
    if (token != nullptr) *token = t;
    return 1;
}

int next_token(atom_t *token) {
    Current = number_atom(0.0);
    if (Pending_period) {
        Pending_period = 0;
        return char_token('.', token);
    }
    if (Scan_file == nullptr) {
        if (token != nullptr) *token = Current;
        return 0;
    }
    int c = Scan_char;
    for (;;) {
        while (class_of(c) & C_SPACE) {
            // A file of more than INT_MAX lines would overflow the count: the last line stays.
            if (c == '\n' && Scan_line < INT_MAX) Scan_line++;
            c = read_char();
        }
        Scan_char = c;
        if (c == EOF) {
            if (token != nullptr) *token = Current;
            return 0;
        }
        unsigned char k = class_of(c);
        if (k & C_WORD_START) return collect_token(c, read_char(), C_WORD, token);
        if (c == '\'') {
            size_t len = 0;
            uint32_t hash = 0;
            for (c = read_char(); c != '\'' && c != '\n' && c != EOF; c = read_char())
                keep_char(&len, &hash, c);
            Token_text[len] = '\0';
            warn_if_cut();
            if (c == '\'') {
                c = read_char();
            } else {
                report_error_at("missing close quote for '%8s...'", Token_text);
            }
            Scan_char = c;
            // A NUL byte inside the quotes ends the symbol's text there.
            size_t text_len = std::strlen(Token_text);
            if (text_len != len) hash = symbol_hash(Token_text);
            return symbol_token(text_len, hash, token);
        }
        if (k & C_DIGIT) return number_token(scan_number(c), token);
        if (c == '%') {
            // The newline is left to the white-space loop, which counts it.
            do c = read_char();
            while (c != '\n' && c != EOF);
            continue;
        }
        if (c == '-') {
            c = read_char();
            if (class_of(c) & C_DIGIT) return number_token(-scan_number(c), token);
            // Not a negative number: "-" opens a punctuation run such as "-->".
            return collect_token('-', c, C_RUN, token);
        }
        if (k & C_SINGLE) {
            Scan_char = read_char();
            return char_token(c, token);
        }
        if (k & C_PUNCT) return collect_token(c, read_char(), C_RUN, token);
        report_error("illegal char %c at line %d", c, Scan_line);
        c = read_char();
    }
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
