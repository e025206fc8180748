// scanner.h -- the tokenizer shared by the names, data and grammar readers.
// One file is scanned at a time; tokens are atoms (numbers, or interned symbols), and the
// scanner keeps Scan_name and Scan_line (diagnostics.h) for positioned errors.
#pragma once
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "core/symbols.h"
#include "core/vector.h"

constexpr int TOKEN_TEXT_SIZE = 512;  // a word or quoted text keeps at most 511 characters

// The punctuation the readers share, interned once for the run: "," "." ":" and "?". The
// scanner owns them, so that every reader compares with the same symbols.
struct punctuation_t {
    symbol_t *comma, *period, *colon, *question;
};
const punctuation_t &punctuation();

// Opens path for reading; null when it cannot be opened or is a directory.
FILE *open_input_file(const char *path);
// Opens path (or standard input when path is null, named "standard input"), loads the
// look-ahead and sets Scan_line to 1. Returns 1 when a stream is open, 0 otherwise: a
// directory, or a stream whose first read fails, is not open.
int open_scanner(const char *path);
struct thread_pool_t;
// A token read ahead by open_scanner_split's threads, or a report that the reading owes at that
// place (RT_ILLEGAL, RT_NO_QUOTE, RT_CUT). Intended to be opaque but to a piece hook.
enum : uint8_t { RT_NUMBER, RT_SYMBOL, RT_TEXT, RT_ILLEGAL, RT_NO_QUOTE, RT_CUT };
struct read_token_t {
    union {
        double num;       // RT_NUMBER
        symbol_t *sym;    // RT_SYMBOL: the text's symbol when it was read
        struct {          // RT_TEXT (a text without a symbol then), RT_NO_QUOTE
            uint32_t at;  // where its text starts in the piece's texts
            uint32_t hash;
        } text;
        int c;  // RT_ILLEGAL
    } u;
    int line;      // the newlines of its piece before it
    uint16_t len;  // RT_TEXT: the text's length
    uint8_t kind;  // RT_*
};
static_assert(sizeof(read_token_t) == 16 && std::is_trivially_copyable_v<read_token_t>);

// Called on the pool's thread that read piece number `piece` of the current block, with its
// tokens: a reader of the file can build there, from its tokens alone, what it reads next.
using scan_piece_hook_t = void (*)(void *context, int piece, const read_token_t *tokens, int count);
// open_scanner for a long file of tokens only (a data file): with a pool of more than one
// thread, the file is read in blocks of whole lines whose pieces the pool's threads turn into
// tokens (then calling hook, when not null), one block at a time, while the caller's thread
// waits. The tokens, their lines and the reports are those of a file read one character at a
// time, and come on the caller's thread in the same order. scan_at_end and scan_line_text are
// not for such a file. The pool must outlive the scanner's closing.
int open_scanner_split(const char *path, thread_pool_t *pool, scan_piece_hook_t hook = nullptr,
                       void *context = nullptr);
// With the file read ahead: 1, with the place of the next token (its piece of the current
// block, reading the next block when this one is over, and its number in the piece); 0 at the
// end of the file or when the file is not read ahead.
int scan_read_ahead_place(int *piece, int *token);
// Takes the next tokens (tokens of them, in the piece of scan_read_ahead_place, the last a
// number or a symbol, and no report among them) as next_token would, without a look at them.
void scan_skip_read_ahead(int tokens);
// Sets Scan_line to 0 and closes the stream (standard input too). Returns 0 when reading the
// stream failed with a read error (what was scanned ended early), 1 otherwise.
int close_scanner();
// The stream being scanned, or null when none is open.
FILE *scanner_stream();
// For a reader of lines (the hypothesis files): 1 when the look-ahead is the end of input; and
// scan_line_text appends the characters from the look-ahead up to the end of the line to line
// (char, no terminator) and loads the look-ahead after the '\n', or returns 0, appending
// nothing, at the end of input.
int scan_at_end();
int scan_line_text(vec_t *line);
// A word, quoted text or punctuation run longer than TOKEN_TEXT_SIZE - 1 characters is consumed
// whole, keeps its first TOKEN_TEXT_SIZE - 1 and draws the warning
// "<Scan_name>:<Scan_line>: token longer than 511 characters cut".
// Stores the next token in *token (when not null) and returns 1, or returns 0 at end of input.
int next_token(atom_t *token);
// Like next_token, but at end of input reports "premature end of file" and yields ".".
atom_t next_token_req();
// Reports "expected the token '%s' but saw '%s'" unless token is the symbol s. Consumes nothing.
void expect_token(atom_t token, const symbol_t *s);
// The last token returned.
atom_t current_token();
// 1 when the whole of text is one number as the scanner reads it ("-" then digits, a fraction,
// an exponent: -4, 37.5, 1e+06), with its value in *x, computed as a scanned number is, so
// that a text read here and the same text read from a data file are the same double. 0 with
// *x = 0 for any other text.
int scan_number_text(const char *text, double *x);
// Room for any text number_text_exact writes.
constexpr int NUMBER_TEXT_SIZE = 32;
// Writes x into text as "%g" when scan_number_text reads that back as x, else with "%.<p>g" for
// the smallest p from 7 to 17 that is read back as x, else with "%.17g" (the scanner's own
// arithmetic does not always give back a text's nearest double). Infinities and NaN get "%g".
// Returns text.
const char *number_text_exact(double x, char (&text)[NUMBER_TEXT_SIZE]);
