// symbols.cpp -- the interned symbol table and the printed forms of symbols and atoms.
// Interning runs for every token of every input file, so the table keeps its load at two
// symbols per chain and grows by re-linking entries in place: a symbol pointer handed out once
// stays valid until the symbol is uninterned.
#include "core/symbols.h"

#include <cassert>
#include <cstring>
#include <iterator>

#include "core/diagnostics.h"
#include "core/memory.h"

// ORDER SYMBOL_KINDS
const char *const Symbol_kind_names[SYM_KIND_COUNT] = {
    "?undefined?", "missing value marker", "wildcard", "attribute", "attribute or set value",
    "operator",    "nonterminal symbol",   "class",
};
static_assert(std::size(Symbol_kind_names) == SYM_KIND_COUNT);

// One table entry: the symbol comes first, so a symbol_t * is also the entry's address.
// The text is stored right behind the entry, in the same block, so a symbol costs one
// allocation and unintern_symbol frees both at once. The hash and length are kept so that a
// chain walk compares two numbers before it compares any bytes, and growth needs no rehash.
struct symbol_entry_t {
    symbol_t sym;
    symbol_entry_t *next;  // next entry of the same chain
    uint32_t hash;         // symbol_hash of the text
    uint32_t len;          // strlen of the text
};

// The table is the process's: every module compares symbols by address, so one text has one
// symbol wherever it is read.
static symbol_entry_t **Hash_tab = nullptr;  // chain heads; null until the first intern_symbol
static int Hash_level = 0;                   // index into the size list 5003, 100003, 2000003, 40000003
static int Symbol_count = 0;

// Prime sizes; the table moves to the next one when it holds twice as many symbols as chains.
static const int Table_sizes[] = {5003, 100003, 2000003, 40000003};
constexpr int TABLE_LEVELS = static_cast<int>(std::size(Table_sizes));

// Set once the largest table has been reported crowded, so the warning is written only once.
static int Crowded_reported = 0;

// The symbols of one-character texts by their character, or null. The "," and "." of data
// lines are half of all tokens; this finds them without a chain walk. unintern_symbol clears
// a slot whose symbol it frees.
static symbol_t *One_char[256];

uint32_t symbol_hash(const char *text) {
    uint32_t h = 0;
    for (const char *p = text; *p != '\0'; p++) h = symbol_hash_step(h, *p);
    return h;
}

int symbol_table_size() { return Table_sizes[Hash_level]; }
int symbol_count() { return Symbol_count; }

static int chain_of(uint32_t hash) {
    return static_cast<int>(hash % static_cast<uint32_t>(symbol_table_size()));
}

static symbol_entry_t **new_table(int size) {
    symbol_entry_t **tab =
        static_cast<symbol_entry_t **>(checked_calloc(static_cast<size_t>(size), sizeof(symbol_entry_t *)));
    assert(tab != nullptr && "Hash_tab != NULL");
    return tab;
}

symbol_t *lookup_symbol(const char *text, int chain) {
    assert(Hash_tab != nullptr && chain >= 0 && chain < symbol_table_size());
    for (symbol_entry_t *e = Hash_tab[chain]; e != nullptr; e = e->next)
        if (std::strcmp(e->sym.name, text) == 0) return &e->sym;
    return nullptr;
}

symbol_t *find_symbol(const char *text) {
    if (Hash_tab == nullptr) return nullptr;  // nothing interned yet
    return lookup_symbol(text, chain_of(symbol_hash(text)));
}

// Moves every entry into a table of the next size: old chains in index order, each from its
// head, every entry pushed onto the head of its new chain. Entries stay where they are.
static void grow_table() {
    symbol_entry_t **old = Hash_tab;
    int old_size = symbol_table_size();
    Hash_level++;
    Hash_tab = new_table(symbol_table_size());
    for (int i = 0; i < old_size; i++) {
        symbol_entry_t *e = old[i];
        while (e != nullptr) {
            symbol_entry_t *next = e->next;
            int chain = chain_of(e->hash);
            e->next = Hash_tab[chain];
            Hash_tab[chain] = e;
            e = next;
        }
    }
    safe_free(old);
}

// 1 when the len bytes at a and b are equal. Token texts are a few bytes long, shorter than
// what a call to memcmp costs.
static inline int same_bytes(const char *a, const char *b, size_t len) {
    for (size_t i = 0; i < len; i++)
        if (a[i] != b[i]) return 0;
    return 1;
}

// The symbol of text (len bytes, hashed to hash) in chain, or null.
static symbol_t *chain_symbol(int chain, const char *text, size_t len, uint32_t hash) {
    for (symbol_entry_t *e = Hash_tab[chain]; e != nullptr; e = e->next)
        if (e->hash == hash && e->len == len && same_bytes(e->sym.name, text, len)) return &e->sym;
    return nullptr;
}

symbol_t *find_symbol_hashed(const char *text, size_t len, uint32_t hash) {
    if (len == 1 && One_char[static_cast<unsigned char>(text[0])] != nullptr)
        return One_char[static_cast<unsigned char>(text[0])];
    if (Hash_tab == nullptr) return nullptr;
    return chain_symbol(chain_of(hash), text, len, hash);
}

symbol_t *intern_symbol(const char *text) {
    uint32_t hash = 0;
    const char *p = text;
    for (; *p != '\0'; p++) hash = symbol_hash_step(hash, *p);
    return intern_symbol_hashed(text, static_cast<size_t>(p - text), hash);
}

symbol_t *intern_symbol_hashed(const char *text, size_t len, uint32_t hash) {
    assert(text[len] == '\0' && (len == 0 || text[len - 1] != '\0'));
    // A known symbol changes nothing in the table (growth and the crowding warning follow only
    // a new one), so a cached one can be returned straight away.
    if (len == 1 && One_char[static_cast<unsigned char>(text[0])] != nullptr)
        return One_char[static_cast<unsigned char>(text[0])];
    if (Hash_tab == nullptr) Hash_tab = new_table(symbol_table_size());
    int chain = chain_of(hash);
    symbol_t *s = chain_symbol(chain, text, len, hash);
    int created = 0;
    if (s == nullptr) {
        assert(len < UINT32_MAX && "symbol text too long for its entry");
        symbol_entry_t *e =
            static_cast<symbol_entry_t *>(checked_calloc(1, sizeof(symbol_entry_t) + len + 1));
        char *name = reinterpret_cast<char *>(e + 1);
        std::memcpy(name, text, len + 1);
        e->sym = symbol_t{.name = name, .type = SYM_UNDEFINED, .indx = -1};
        e->next = Hash_tab[chain];
        e->hash = hash;
        e->len = static_cast<uint32_t>(len);
        Hash_tab[chain] = e;
        s = &e->sym;
        Symbol_count++;
        created = 1;
    }
    if (len == 1) One_char[static_cast<unsigned char>(text[0])] = s;
    // Symbol_count grows by one at a time, so it always meets twice the size exactly.
    if (Symbol_count == 2 * symbol_table_size()) {
        if (Hash_level + 1 < TABLE_LEVELS) {
            grow_table();
        } else if (created && !Crowded_reported) {
            // The count stays at this value until the next new symbol, and every lookup in
            // between would repeat the warning: once is enough.
            Crowded_reported = 1;
            report_warning("hash table is crowded, performance may suffer");
        }
    }
    return s;
}

void unintern_symbol(symbol_t *s) {
    assert(s != nullptr && Hash_tab != nullptr);
    int chain = chain_of(symbol_hash(s->name));
    symbol_entry_t **link = &Hash_tab[chain];
    while (*link != nullptr && std::strcmp((*link)->sym.name, s->name) != 0) link = &(*link)->next;
    assert(*link != nullptr && &(*link)->sym == s);
    symbol_entry_t *e = *link;
    *link = e->next;
    if (e->len == 1) One_char[static_cast<unsigned char>(e->sym.name[0])] = nullptr;
    safe_free(e);
}

// Letters and digits of the "C" locale, written out so that no locale can change them.
static int is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static int is_digit(char c) { return c >= '0' && c <= '9'; }

int needs_quotes(const char *text) {
    if (std::strcmp(text, "?") == 0) return 0;
    if (!is_letter(text[0]) && text[0] != '_') return 1;  // the empty text lands here too
    for (const char *p = text + 1; *p != '\0'; p++)
        if (!is_letter(*p) && !is_digit(*p) && *p != '_') return 1;
    return 0;
}

void print_symbol(FILE *stream, const symbol_t *s) {
    if (needs_quotes(s->name))
        std::fprintf(stream, "'%s'", s->name);
    else
        std::fprintf(stream, "%s", s->name);
}

void print_atom(FILE *stream, atom_t a) {
    if (a.sym == nullptr)
        std::fprintf(stream, "%g", a.num);
    else
        print_symbol(stream, a.sym);
}

symbol_t *symbol_of_atom(atom_t a) {
    if (a.sym != nullptr) return a.sym;
    char text[32];  // "%g" writes at most 13 characters
    std::snprintf(text, sizeof text, "%g", a.num);
    return intern_symbol(text);
}
