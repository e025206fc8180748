// scanner.h -- the tokenizer shared by the names, data and grammar readers.
// One file is scanned at a time; tokens are atoms (numbers, or interned symbols), and the
// scanner keeps Scan_name and Scan_line (diagnostics.h) for positioned errors.
#pragma once
#include <cstdio>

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
