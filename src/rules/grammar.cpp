// grammar.cpp -- reading the grammar file, indexing the rules, printing grammar symbols.
// A read always starts from a clean table: the rules of the previous grammar are freed and its
// nonterminals become undefined symbols again, so a second read sees the same symbol kinds as
// the first (completion decides what to add by asking whether a symbol is a nonterminal yet).
#include "rules/grammar.h"

#include <cassert>
#include <climits>
#include <cstring>
#include <iterator>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/scanner.h"
#include "core/sort.h"
#include "data/names.h"

// ORDER OPERATORS
const char *const Op_read_texts[OP_COUNT] = {"", "=", "!=", "<=", ">=", "~", "!~"};
const char *const Op_print_texts[OP_COUNT] = {"(null op)", "=", "!=", "<=", ">=", " ~ ", " !~ "};
static_assert(std::size(Op_read_texts) == OP_COUNT && std::size(Op_print_texts) == OP_COUNT);

// The grammar file's own punctuation (the rest is the scanner's), the operators by code, and the
// stand-in for a bad lhs.
static symbol_t *Arrow, *Bar, *Bad_lhs;
static symbol_t *Op_symbols[OP_COUNT];
static grammar_symbols_t Reserved;

// The keywords are interned with the reserved symbols. The kinds are set again on every call:
// a names file loaded in between may have given one of these texts another kind.
// Gives s its reserved kind. A class, attribute or value of the same text (a data file may
// name a class "~") would lose its kind and number while the tables still hold it: that ends
// the run as any other symbol with two kinds does.
static void claim_symbol(symbol_t *s, int kind) {
    if (s->type != SYM_UNDEFINED && s->type != kind)
        fatal_error("symbol '%s' is used as type '%s' and also as type '%s'", s->name,
                    Symbol_kind_names[s->type], Symbol_kind_names[kind]);
    s->type = kind;
}

void init_grammar_symbols() {
    if (Arrow == nullptr) {
        Arrow = intern_symbol("-->");
        Bar = intern_symbol("|");
        Bad_lhs = intern_symbol("????");
        Reserved = {.wildcard = intern_symbol("*"),
                    .body = intern_symbol("body"),
                    .body_conds = intern_symbol("body_conds"),
                    .cond = intern_symbol("cond")};
        for (int op = OPEQ; op < OP_COUNT; op++) Op_symbols[op] = intern_symbol(Op_read_texts[op]);
    }
    for (int op = OPEQ; op < OP_COUNT; op++) {
        claim_symbol(Op_symbols[op], SYM_OPERATOR);
        Op_symbols[op]->indx = op;
    }
    claim_symbol(Reserved.wildcard, SYM_WILDCARD);
}

const grammar_symbols_t &grammar_symbols() {
    assert(Reserved.wildcard != nullptr && "the reserved symbols before init_grammar_symbols");
    return Reserved;
}

int grammar_attr(const symbol_t *s) {
    // Symbol kinds outlive a reload of the names, so an attribute symbol of an earlier names
    // file may carry a number that is no longer (or no longer its) place in Names.
    if (s == nullptr || s->type != SYM_ATTRIBUTE) return -1;
    if (s->indx < 0 || s->indx >= attr_count() || attr_def(s->indx)->symbol != s) return -1;
    return s->indx;
}

gsym_t gsym_nonterm(symbol_t *nonterm) {
    assert(nonterm != nullptr);
    return gsym_t{
        .nonterm = nonterm, .attr = -1, .op = OP_NONE, .symbol_set = nullptr, .value = number_atom(0.0)};
}

gsym_t gsym_condition(int attr, int op, atom_t value) {
    assert(attr >= 0 && op > OP_NONE && op < OP_COUNT);
    // Rebuilt from its fields so that a symbol atom always carries num 0.
    atom_t v = value.sym != nullptr ? symbol_atom(value.sym) : number_atom(value.num);
    return gsym_t{.nonterm = nullptr, .attr = attr, .op = op, .symbol_set = nullptr, .value = v};
}

bool is_wildcard(const gsym_t *g) {
    return g->nonterm == nullptr && g->value.sym != nullptr && g->value.sym->type == SYM_WILDCARD;
}

vec_t *add_grammar_rule(grammar_t *G, symbol_t *lhs, int level) {
    assert(lhs != nullptr && level >= 0);
    if (G->Grammar == nullptr) G->Grammar = new_vec(sizeof(grule_t), 4);
    lhs->type = SYM_NONTERMINAL;
    grule_t rule = {.lhs = lhs, .level = level, .rhs = new_vec(sizeof(gsym_t), 4), .order = 0};
    vpush(G->Grammar, &rule);
    return rule.rhs;
}

static void forget_nonterminal(symbol_t *s) {
    if (s->type != SYM_NONTERMINAL) return;
    s->type = SYM_UNDEFINED;
    s->indx = -1;
}

static void free_index_tables(grammar_t *G) {
    safe_free(G->Nonterm_symbol);
    safe_free(G->Nonterm_lo);
    safe_free(G->Nonterm_hi);
    safe_free(G->Derives_empty);
    safe_free(G->Derives_finite);
    G->Nonterm_symbol = nullptr;
    G->Nonterm_lo = G->Nonterm_hi = nullptr;
    G->Derives_empty = nullptr;
    G->Derives_finite = nullptr;
    G->Num_nonterminals = 0;
}

void reset_grammar(grammar_t *G) {
    if (G->Grammar == nullptr) {
        G->Grammar = new_vec(sizeof(grule_t), 4);
    } else {
        // Every symbol that became a nonterminal is the lhs of a rule or referenced in one: the
        // undefined ones completion marked are references, and so is a rule-less "cond".
        for (int i = 0; i < vmax(G->Grammar); i++) {
            grule_t *rule = vref(grule_t, G->Grammar, i);
            forget_nonterminal(rule->lhs);
            for (int j = 0; j < vmax(rule->rhs); j++) {
                symbol_t *s = vref(gsym_t, rule->rhs, j)->nonterm;
                if (s != nullptr) forget_nonterminal(s);
            }
            free_vec(rule->rhs);
        }
        G->Grammar->max = 0;
    }
    free_index_tables(G);
    G->Num_conditions = 0;
    G->Max_rule_level = 0;
}

void free_grammar(grammar_t *G) {
    reset_grammar(G);
    free_vec(G->Grammar);
    *G = grammar_t{};
}

// ---- reading ----

static bool all_marks(const char *text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; text++)
        if (*text != '!') return false;
    return true;
}

// Reads the grammar symbol at the current token into rhs (dropped when it is a number) and
// leaves the current token on the token after it.
static void read_gsym(vec_t *rhs) {
    atom_t tok = current_token();
    if (tok.sym == nullptr) {
        report_error_at("illegal grammar symbol %g", tok.num);
    } else if (int attr = grammar_attr(tok.sym); attr >= 0) {
        atom_t op_tok = next_token_req();
        int op = OPEQ;
        // Only our own operator symbols carry an operator kind, but their number is checked
        // anyway: it indexes the operator tables.
        if (op_tok.sym == nullptr || op_tok.sym->type != SYM_OPERATOR || op_tok.sym->indx <= OP_NONE ||
            op_tok.sym->indx >= OP_COUNT)
            report_error_at("expected an operator");
        else
            op = op_tok.sym->indx;
        gsym_t g = gsym_condition(attr, op, next_token_req());
        vpush(rhs, &g);
    } else {
        gsym_t g = gsym_nonterm(tok.sym);
        vpush(rhs, &g);
    }
    next_token_req();
}

// Reads a right-hand side starting at the current token into rhs. Returns 1 when it is the bare
// "." of an empty alternative, which is left as the current token.
static int read_rhs(vec_t *rhs) {
    if (current_token().sym == punctuation().period) return 1;
    read_gsym(rhs);
    while (current_token().sym == punctuation().comma) {
        next_token_req();
        read_gsym(rhs);
    }
    return 0;
}

// Reads one rule whose first token is tok. Returns 1 when it had to read the first token of the
// next rule, which is then in *next; 0 when the next rule starts at the scanner's next token.
static int read_rule(grammar_t *G, atom_t tok, atom_t *next) {
    int level = 0;
    if (tok.sym != nullptr && all_marks(tok.sym->name)) {
        level = static_cast<int>(std::strlen(tok.sym->name));
        if (level > G->Max_rule_level) G->Max_rule_level = level;
        tok = next_token_req();
    }
    symbol_t *lhs = tok.sym;
    if (lhs == nullptr || (lhs->type != SYM_UNDEFINED && lhs->type != SYM_NONTERMINAL)) {
        // Matched as it stands by scripts and the tests, misspelling and "right" for the left-hand side
        // included.
        report_error_at("illegal gramar rule right hand-side");
        lhs = Bad_lhs;
    }
    // The rule goes into Grammar before its rhs is read, so that a run ended by the error
    // limit in the middle of a rule leaves nothing that the next reset cannot free.
    vec_t *rhs = add_grammar_rule(G, lhs, level);
    expect_token(next_token_req(), Arrow);
    next_token_req();
    for (;;) {
        int bare_empty = read_rhs(rhs);
        if (current_token().sym == Bar) {
            next_token_req();
            rhs = add_grammar_rule(G, lhs, level);
            continue;
        }
        if (!bare_empty) {
            expect_token(current_token(), punctuation().period);
            return 0;
        }
        // The "." of an empty alternative also ends the rule, unless a "|" follows it with
        // more alternatives (x --> . | y .). Looking means reading the next rule's first token.
        if (!next_token(next)) return 0;
        if (next->sym != Bar) return 1;
        next_token_req();
        rhs = add_grammar_rule(G, lhs, level);
    }
}

void read_grammar_file(grammar_t *G, const char *path, int quiet) {
    assert(path != nullptr);
    init_grammar_symbols();
    reset_grammar(G);
    int opened = open_scanner(path);
    if (opened) {
        atom_t tok;
        int have = next_token(&tok);
        while (have)
            if (!read_rule(G, tok, &tok)) have = next_token(&tok);
        // The rules of a file cut short by a read error are not the file's: the defaults serve.
        if (!close_scanner()) {
            opened = 0;
            reset_grammar(G);
        }
    }
    if (!opened && !quiet) report_warning("can't open grammar file %s--using defaults", path);
}

// ---- indexing ----

static int compare_rules(const void *x, const void *y) {
    const grule_t *a = static_cast<const grule_t *>(x);
    const grule_t *b = static_cast<const grule_t *>(y);
    int c = std::strcmp(a->lhs->name, b->lhs->name);
    if (c != 0) return c;
    return (a->order > b->order) - (a->order < b->order);
}

// Marks in marks[] every nonterminal with a rule whose rhs holds only marked nonterminals and,
// when conditions_count is 0, no condition: the nonterminals that derive the empty form, or
// with conditions allowed those that derive some finite form at all. The least set closed under
// that rule is found with a work list, each rule counting its references still unmarked: the
// same marks as repeated passes over the nonterminals, in time linear in the grammar's size, so
// a long chain of nullable nonterminals in a file costs no quadratic number of passes.
static void mark_deriving(const grammar_t *G, unsigned char *marks, int conditions_allowed) {
    int rules = vmax(G->Grammar);
    int *unmarked = new_int_array(rules, 0);  // per rule; -1: holds a condition it may not hold
    // The rules that refer to nonterminal n, once per reference, are
    // used_in[first_use[n] .. first_use[n + 1]).
    int *first_use = new_int_array(G->Num_nonterminals + 1, 0);
    for (int r = 0; r < rules; r++) {
        const vec_t *rhs = vref(grule_t, G->Grammar, r)->rhs;
        int &left = unmarked[r];
        for (int j = 0; j < vmax(rhs) && left >= 0; j++)
            if (vref(gsym_t, rhs, j)->nonterm != nullptr)
                left++;
            else if (!conditions_allowed)
                left = -1;
        if (left < 0) continue;
        for (int j = 0; j < vmax(rhs); j++)
            if (const symbol_t *n = vref(gsym_t, rhs, j)->nonterm) first_use[n->indx + 1]++;
    }
    for (int n = 0; n < G->Num_nonterminals; n++) first_use[n + 1] += first_use[n];
    int *used_in = new_int_array(first_use[G->Num_nonterminals], 0);
    int *filled = new_int_array(G->Num_nonterminals, 0);
    // work[0 .. pending) holds rules whose references are all marked; each rule enters once.
    int *work = new_int_array(rules, 0);
    int pending = 0;
    for (int r = 0; r < rules; r++) {
        if (unmarked[r] < 0) continue;
        const vec_t *rhs = vref(grule_t, G->Grammar, r)->rhs;
        for (int j = 0; j < vmax(rhs); j++)
            if (const symbol_t *n = vref(gsym_t, rhs, j)->nonterm)
                used_in[first_use[n->indx] + filled[n->indx]++] = r;
        if (unmarked[r] == 0) work[pending++] = r;
    }
    for (int n = 0; n < G->Num_nonterminals; n++) marks[n] = 0;
    // Marking the lhs of a rule from the work list may complete others.
    while (pending > 0) {
        int n = vref(grule_t, G->Grammar, work[--pending])->lhs->indx;
        if (marks[n]) continue;
        marks[n] = 1;
        for (int u = first_use[n]; u < first_use[n + 1]; u++)
            if (--unmarked[used_in[u]] == 0) work[pending++] = used_in[u];
    }
    safe_free(unmarked);
    safe_free(first_use);
    safe_free(used_in);
    safe_free(filled);
    safe_free(work);
}

// Num_conditions: the suppressed attributes' share plus, per condition of every rhs, the
// attribute's number of values for a wildcard, else 1. Summed wide and capped at INT_MAX so a
// huge grammar cannot overflow it; each attribute is counted on the data only once.
static void count_conditions(grammar_t *G, const vec_t *dataset, int suppressed_conditions) {
    int attrs = attr_count();
    int *values = new_int_array(attrs, -1);  // per attribute; -1: not counted yet
    long long total = suppressed_conditions;
    for (int i = 0; i < vmax(G->Grammar); i++) {
        const vec_t *rhs = vref(grule_t, G->Grammar, i)->rhs;
        for (int j = 0; j < vmax(rhs); j++) {
            const gsym_t *g = vref(gsym_t, rhs, j);
            if (g->nonterm != nullptr) continue;
            if (!is_wildcard(g)) {
                total++;
            } else {
                assert(g->attr >= 0 && g->attr < attrs);
                int &count = values[g->attr];
                if (count < 0) count = count_attr_values(g->attr, dataset);
                total += count;
            }
            if (total > INT_MAX) total = INT_MAX;
        }
    }
    safe_free(values);
    G->Num_conditions = static_cast<int>(total);
}

int index_grammar(grammar_t *G, const vec_t *dataset, int suppressed_conditions) {
    assert(G->Grammar != nullptr && dataset != nullptr && suppressed_conditions >= 0);
    int rules = vmax(G->Grammar);
    for (int i = 0; i < rules; i++) vref(grule_t, G->Grammar, i)->order = i;
    if (rules > 0) sort_items(G->Grammar->data, static_cast<size_t>(rules), sizeof(grule_t), compare_rules);

    // Number the left-hand symbols in sorted order. A nonterminal that is referenced but has no
    // rule (a "cond" without usable attributes) gets a number after them with an empty range,
    // so that every reference reaches valid table entries.
    for (int i = 0; i < rules; i++) {
        const grule_t *rule = vref(grule_t, G->Grammar, i);
        rule->lhs->indx = -1;
        for (int j = 0; j < vmax(rule->rhs); j++) {
            symbol_t *s = vref(gsym_t, rule->rhs, j)->nonterm;
            if (s != nullptr) s->indx = -1;
        }
    }
    int count = 0;
    for (int i = 0; i < rules; i++) {
        symbol_t *lhs = vref(grule_t, G->Grammar, i)->lhs;
        if (i == 0 || lhs != vref(grule_t, G->Grammar, i - 1)->lhs) lhs->indx = count++;
    }
    int with_rules = count;
    for (int i = 0; i < rules; i++) {
        vec_t *rhs = vref(grule_t, G->Grammar, i)->rhs;
        for (int j = 0; j < vmax(rhs); j++) {
            symbol_t *s = vref(gsym_t, rhs, j)->nonterm;
            if (s != nullptr && s->indx < 0) s->indx = count++;
        }
    }

    free_index_tables(G);
    G->Num_nonterminals = count;
    size_t n = static_cast<size_t>(count);
    G->Nonterm_symbol = static_cast<symbol_t **>(checked_calloc(n, sizeof(symbol_t *)));
    G->Nonterm_lo = static_cast<int *>(checked_calloc(n, sizeof(int)));
    G->Nonterm_hi = static_cast<int *>(checked_calloc(n, sizeof(int)));
    G->Derives_empty = static_cast<unsigned char *>(checked_calloc(n, 1));
    G->Derives_finite = static_cast<unsigned char *>(checked_calloc(n, 1));
    for (int i = 0; i < rules; i++) {
        symbol_t *lhs = vref(grule_t, G->Grammar, i)->lhs;
        if (i > 0 && lhs == vref(grule_t, G->Grammar, i - 1)->lhs) continue;
        if (lhs->indx > 0) G->Nonterm_hi[lhs->indx - 1] = i;
        G->Nonterm_symbol[lhs->indx] = lhs;
        G->Nonterm_lo[lhs->indx] = i;
    }
    if (with_rules > 0) G->Nonterm_hi[with_rules - 1] = rules;
    for (int i = 0; i < rules; i++) {
        vec_t *rhs = vref(grule_t, G->Grammar, i)->rhs;
        for (int j = 0; j < vmax(rhs); j++) {
            symbol_t *s = vref(gsym_t, rhs, j)->nonterm;
            if (s == nullptr || s->indx < with_rules) continue;
            G->Nonterm_symbol[s->indx] = s;
            G->Nonterm_lo[s->indx] = G->Nonterm_hi[s->indx] = rules;
        }
    }
    mark_deriving(G, G->Derives_empty, 0);
    mark_deriving(G, G->Derives_finite, 1);
    count_conditions(G, dataset, suppressed_conditions);
    return 1;
}

// ---- printing ----

static void print_symbol_set(FILE *stream, vec_t *set) {
    std::fputc('[', stream);
    for (int k = 0; k < vmax(set); k++) {
        if (k > 0) std::fputc(',', stream);
        print_symbol(stream, *vref(psymbol_t, set, k));
    }
    std::fputc(']', stream);
}

// Writes what both forms write alike, a null gsym or a nonterminal; 0 for a condition, which
// is left to the caller.
static int print_gsym_common(FILE *stream, const gsym_t *g) {
    if (g == nullptr)
        std::fputs("(null)", stream);
    else if (g->nonterm != nullptr)
        print_symbol(stream, g->nonterm);
    else
        return 0;
    return 1;
}

void print_gsym(FILE *stream, const gsym_t *g) {
    if (print_gsym_common(stream, g)) return;
    assert(g->op >= 0 && g->op < OP_COUNT);
    std::fprintf(stream, "%s%s", attr_name(g->attr), Op_print_texts[g->op]);
    if (g->symbol_set != nullptr)
        print_symbol_set(stream, g->symbol_set);
    else
        print_atom(stream, g->value);
}

void print_gsym_hyp(FILE *stream, const gsym_t *g) {
    if (print_gsym_common(stream, g)) return;
    assert(g->op >= 0 && g->op < OP_COUNT);
    std::fprintf(stream, "%s %s ", attr_name(g->attr), Op_print_texts[g->op]);
    if (g->symbol_set != nullptr)
        print_symbol_set(stream, g->symbol_set);
    else if (g->value.sym != nullptr)
        std::fprintf(stream, "%s", g->value.sym->name);
    else {
        char text[NUMBER_TEXT_SIZE];
        std::fputs(number_text_exact(g->value.num, text), stream);
    }
}

void print_grammar(const grammar_t *G) {
    if (G->Grammar == nullptr) return;
    for (int i = 0; i < vmax(G->Grammar); i++) {
        const grule_t *rule = vref(grule_t, G->Grammar, i);
        for (int k = 0; k < rule->level; k++) std::fputc('!', Out);
        print_symbol(Out, rule->lhs);
        std::fputs(" --> ", Out);
        for (int j = 0; j < vmax(rule->rhs); j++) {
            if (j > 0) std::fputc(',', Out);
            print_gsym(Out, vref(gsym_t, rule->rhs, j));
        }
        std::fputs(".\n", Out);
    }
}
