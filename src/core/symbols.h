// symbols.h -- the symbol table: one interned record per distinct text.
// Every name the learner reads becomes a symbol, so the rest of the program compares names by
// pointer. Symbols live for the whole run (unless uninterned) and never move in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

// Kinds of symbol, with their printed names in Symbol_kind_names. ORDER SYMBOL_KINDS
enum {
    SYM_UNDEFINED = 0,    // "?undefined?"
    SYM_MISSING = 1,      // "missing value marker"
    SYM_WILDCARD = 2,     // "wildcard"
    SYM_ATTRIBUTE = 3,    // "attribute"
    SYM_VALUE = 4,        // "attribute or set value"
    SYM_OPERATOR = 5,     // "operator"
    SYM_NONTERMINAL = 6,  // "nonterminal symbol"
    SYM_CLASS = 7,        // "class"
    SYM_KIND_COUNT
};
extern const char *const Symbol_kind_names[SYM_KIND_COUNT];  // indexed by kind code

struct symbol_t {
    char *name;  // owned copy of the text
    int type;    // SYM_* kind; SYM_UNDEFINED when created
    int indx;    // number within the kind; -1 when created
};
static_assert(std::is_trivially_copyable_v<symbol_t>);

// A constant: a symbol, or a number when sym is null. Compared byte-wise, so always build it
// with both fields set (a symbol atom has num 0): use symbol_atom / number_atom.
struct atom_t {
    symbol_t *sym;
    double num;
};
static_assert(std::is_trivially_copyable_v<atom_t>);
// Byte-wise comparison is only sound when the record has no padding bytes.
static_assert(sizeof(atom_t) == sizeof(symbol_t *) + sizeof(double));

inline atom_t symbol_atom(symbol_t *s) { return atom_t{.sym = s, .num = 0.0}; }
inline atom_t number_atom(double x) { return atom_t{.sym = nullptr, .num = x}; }

// The symbols created since the start of the process; never decreases.
int symbol_count();

uint32_t symbol_hash(const char *text);  // h = (h * 137) ^ (signed char)c over the text
// One step of symbol_hash: the hash of a text extended by c, from the hash h of the text.
inline uint32_t symbol_hash_step(uint32_t h, char c) {
    // Each character is widened as a signed 8-bit value: bytes above 127 give 0xFFFFFFxx.
    return (h * 137u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
}
int symbol_table_size();  // current number of chains
// The one symbol of text, created (kind 0, indx -1) when new. Grows the table at 2x load.
symbol_t *intern_symbol(const char *text);
// intern_symbol for a caller that already has the text's length (no '\0' before text[len],
// which is '\0') and its symbol_hash; for the scanner, which computes both while reading.
symbol_t *intern_symbol_hashed(const char *text, size_t len, uint32_t hash);
// The symbol of text, or null when there is none; never creates one. For a caller that must
// not leave a symbol behind for a text it only asks about.
symbol_t *find_symbol(const char *text);
// find_symbol for a text with its length and symbol_hash, as intern_symbol_hashed takes it.
// It changes nothing, so threads may call it side by side while no one interns or uninterns.
symbol_t *find_symbol_hashed(const char *text, size_t len, uint32_t hash);
// The symbol of text in chain `chain` (symbol_hash(text) % size), or null. For tests of where
// the table keeps a symbol; everyone else asks find_symbol.
symbol_t *lookup_symbol(const char *text, int chain);
// Removes the symbol from the table and frees it; a later intern_symbol makes a fresh one.
void unintern_symbol(symbol_t *s);
// 1 when text must be written in single quotes: not "?" and not a C identifier.
int needs_quotes(const char *text);
void print_symbol(FILE *stream, const symbol_t *s);  // "'%s'" when quoted, else "%s"
void print_atom(FILE *stream, atom_t a);             // a number with "%g", else print_symbol
// The atom's symbol; a number stands for the symbol of its "%g" text (interned when new).
symbol_t *symbol_of_atom(atom_t a);
