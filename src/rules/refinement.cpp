// refinement.cpp -- generating the refinements and generalisations of a sentential form.
// Refinements are found by a depth-first expansion that only unfolds the symbols a step has just
// inserted, so each refinement unfolds one nonterminal of the form, through as many rules as the
// chain takes. Generalisations replay the rule's derivation and cut out the subtree of one
// nullable nonterminal. Both write into slots that survive from one generation to the next, and
// the working vectors of generalisation belong to the refiner too, so once these have grown a
// generation allocates nothing.
#include "rules/refinement.h"

#include <cassert>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"

static antec_t *slot(const refiner_t *R, int i) {
    assert(i >= 0 && i < R->slots_in_use);
    return *vref(antec_t *, R->slots, i);
}

vec_t *refinement(const refiner_t *R, int i) { return slot(R, i)->sform; }
vec_t *derivation(const refiner_t *R, int i) { return slot(R, i)->deriv; }
vec_t *generalization(const refiner_t *R, int j) { return slot(R, j)->sform; }
int num_refinements(const refiner_t *R) { return R->slots_in_use; }
int num_generalizations(const refiner_t *R) { return R->slots_in_use; }

void free_refiner(refiner_t *R) {
    for (int i = 0; R->slots != nullptr && i < vmax(R->slots); i++) {
        antec_t *a = *vref(antec_t *, R->slots, i);
        free_vec(a->sform);
        free_vec(a->deriv);
        safe_free(a);
    }
    free_vec(R->slots);
    release_scratch(&R->rule_in_use);
    free_vec(R->work_form);
    free_vec(R->work_deriv);
    free_vec(R->replay);
    refiner_t emptied = {};
    emptied.grammar = R->grammar;
    emptied.trace_level = R->trace_level;
    *R = emptied;
}

// Starts a generation. The inputs must not live in a slot: emptying the slots would erase them.
static void reset_slots(refiner_t *R, const vec_t *form, const vec_t *deriv) {
    if (R->slots == nullptr) R->slots = new_vec(sizeof(antec_t *), 4);
    for (int i = 0; i < vmax(R->slots); i++) {
        antec_t *a = *vref(antec_t *, R->slots, i);
        assert(a->sform != form && a->deriv != deriv && "a candidate passed back to the generator");
        vdrop(a->sform, vmax(a->sform));
        vdrop(a->deriv, vmax(a->deriv));
    }
    R->slots_in_use = 0;
}

// The next free slot, emptied: an existing one when there is one left, else a new one.
static antec_t *take_slot(refiner_t *R) {
    if (R->slots_in_use < vmax(R->slots)) {
        antec_t *a = *vref(antec_t *, R->slots, R->slots_in_use++);
        vdrop(a->sform, vmax(a->sform));
        vdrop(a->deriv, vmax(a->deriv));
        return a;
    }
    antec_t *a = static_cast<antec_t *>(checked_calloc(1, sizeof(antec_t)));
    a->sform = new_vec(sizeof(gsym_t), 4);
    a->deriv = new_vec(sizeof(deriv_step_t), 4);
    vpush(R->slots, &a);
    R->slots_in_use++;
    return a;
}

// The rule list of the nonterminal that g refers to; asserts that g is a nonterminal of the
// current grammar (a symbol left over from an earlier grammar carries a stale number).
static int nonterm_of(const grammar_t *G, const gsym_t *g) {
    assert(g->nonterm != nullptr && "a derivation step expands a condition");
    int n = g->nonterm->indx;
    assert(n >= 0 && n < G->Num_nonterminals && G->Nonterm_symbol[n] == g->nonterm);
    return n;
}

static const grule_t *grammar_rule(const grammar_t *G, int r) {
    assert(G->Grammar != nullptr && r >= 0 && r < vmax(G->Grammar));
    return vref(grule_t, G->Grammar, r);
}

void start_form(const symbol_t *cl, vec_t *form) {
    assert(cl != nullptr && form != nullptr);
    // "body_<class>": looked up, not interned, so a class without a start symbol of its own
    // leaves no trace. Class names are short; a long one takes a text of its own.
    char small[128];
    size_t need = std::strlen(cl->name) + sizeof "body_";
    char *name = need <= sizeof small ? small : static_cast<char *>(checked_calloc(need, 1));
    std::memcpy(name, "body_", 5);
    std::memcpy(name + 5, cl->name, need - 5);
    symbol_t *s = find_symbol(name);
    if (name != small) safe_free(name);
    if (s == nullptr || s->type != SYM_NONTERMINAL) s = grammar_symbols().body;
    vdrop(form, vmax(form));
    gsym_t g = gsym_nonterm(s);
    vpush(form, &g);
}

void apply_step(const grammar_t *G, const vec_t *form, const deriv_step_t *step, vec_t *out) {
    assert(out != form && out->item_sz == static_cast<int>(sizeof(gsym_t)));
    assert(step->pos >= 0 && step->pos < vmax(form) && "a derivation step outside the form");
    nonterm_of(G, vref(gsym_t, form, step->pos));
    vec_t *rhs = grammar_rule(G, step->rule)->rhs;
    vdrop(out, vmax(out));
    for (int i = 0; i < step->pos; i++) vpush(out, vref(gsym_t, form, i));
    for (int i = 0; i < vmax(rhs); i++) vpush(out, vref(gsym_t, rhs, i));
    for (int i = step->pos + 1; i < vmax(form); i++) vpush(out, vref(gsym_t, form, i));
}

// Every candidate holds its whole form and derivation, so a chain of d rules costs about d^2
// symbols, and a rule whose rhs names a nonterminal twice doubles the candidates at each level:
// a grammar file of a few hundred bytes could fill the memory of the machine. A generation that
// passes either limit ends the run instead.
constexpr int MAX_CHAIN = 1000;
constexpr int MAX_GENERATION_MB = 256;

// Takes a slot for every way of expanding a nonterminal among form[lo .. hi-1] by an unused rule
// of at most this level, and expands each new slot over the symbols that its step inserted.
// The recursion is as deep as the longest chain (depth rules so far), which uses each grammar
// rule at most once; *bytes counts what the forms and derivations of the generation hold.
static void expand(refiner_t *R, const vec_t *form, const vec_t *deriv, int lo, int hi, int level, int depth,
                   size_t *bytes) {
    if (R->trace_level > 3) {
        std::fputs("// refining: ", Out);
        print_form(form);
        std::fputc('\n', Out);
    }
    unsigned char *in_use = static_cast<unsigned char *>(R->rule_in_use.data);
    for (int pos = lo; pos < hi; pos++) {
        const gsym_t *g = vref(gsym_t, form, pos);
        if (g->nonterm == nullptr) continue;
        int n = nonterm_of(R->grammar, g);
        for (int r = R->grammar->Nonterm_lo[n]; r < R->grammar->Nonterm_hi[n]; r++) {
            const grule_t *rule = grammar_rule(R->grammar, r);
            if (in_use[r] || rule->level > level) continue;
            antec_t *a = take_slot(R);
            if (deriv != nullptr) vcopy(a->deriv, deriv);
            deriv_step_t step = {.pos = pos, .rule = r};
            vpush(a->deriv, &step);
            apply_step(R->grammar, form, &step, a->sform);
            *bytes += static_cast<size_t>(vmax(a->sform)) * sizeof(gsym_t) +
                      static_cast<size_t>(vmax(a->deriv)) * sizeof(deriv_step_t);
            if (depth >= MAX_CHAIN)
                fatal_error("grammar too deep: a refinement chains more than %d rules", MAX_CHAIN);
            if (*bytes > size_t{MAX_GENERATION_MB} << 20)
                fatal_error("grammar too large: the refinements of one rule need more than %d MB",
                            MAX_GENERATION_MB);
            in_use[r] = 1;
            expand(R, a->sform, a->deriv, pos, pos + vmax(rule->rhs), level, depth + 1, bytes);
            in_use[r] = 0;
        }
    }
}

void refine_form(refiner_t *R, const vec_t *form, const vec_t *deriv, int level) {
    assert(form != nullptr && R->grammar != nullptr && R->grammar->Grammar != nullptr);
    size_t rules = static_cast<size_t>(vmax(R->grammar->Grammar));
    std::memset(reserve(&R->rule_in_use, rules, 1), 0, rules);
    reset_slots(R, form, deriv);
    size_t bytes = 0;
    expand(R, form, deriv, 0, vmax(form), level, 0, &bytes);
}

static void swap_vecs(vec_t **a, vec_t **b) {
    vec_t *t = *a;
    *a = *b;
    *b = t;
}

// Replaces form[lo .. hi-1] (possibly an empty range) by the single gsym g.
static void collapse_range(vec_t *form, int lo, int hi, gsym_t g) {
    assert(lo >= 0 && lo <= hi && hi <= vmax(form));
    int tail = vmax(form) - hi;
    if (lo == hi) vpush(form, &g);  // room for the one gsym that the empty range did not have
    gsym_t *base = vref(gsym_t, form, 0);
    std::memmove(base + lo + 1, base + hi, static_cast<size_t>(tail) * sizeof(gsym_t));
    base[lo] = g;
    if (hi - lo > 1) vdrop(form, hi - lo - 1);
}

// One generalisation: the form replayed from F with deriv[from ..], except that the subtree of
// the nonterminal at F[at] is left out. old is the rule's form, whose constants are copied.
static void cut_subtree(refiner_t *R, const vec_t *old, const vec_t *deriv, int from, int at) {
    if (R->trace_level > 3) {
        std::fprintf(Out, "delete at %d ", at);
        print_form(R->work_form);
        std::fputs("; ", Out);
        print_deriv(R->work_deriv);
        std::fputc('\n', Out);
    }
    gsym_t nonterm = *vref(gsym_t, R->work_form, at);
    antec_t *g = take_slot(R);
    vcopy(g->sform, R->work_form);
    vcopy(g->deriv, R->work_deriv);
    // [lo, hi) is the part of the replayed form that the nonterminal has derived so far.
    int lo = at, hi = at + 1;
    for (int i = from; i < vmax(deriv); i++) {
        deriv_step_t t = *vref(deriv_step_t, deriv, i);
        apply_step(R->grammar, g->sform, &t, R->replay);
        int change = vmax(R->replay) - vmax(g->sform);
        if (t.pos < lo) {
            vpush(g->deriv, &t);
        } else if (t.pos >= hi) {
            // In the generalised form the subtree is one gsym: later positions move back.
            deriv_step_t moved = {.pos = t.pos - (hi - lo) + 1, .rule = t.rule};
            vpush(g->deriv, &moved);
        }
        if (t.pos < hi) hi += change;
        if (t.pos < lo) lo += change;
        swap_vecs(&g->sform, &R->replay);
    }
    assert(vmax(g->sform) == vmax(old) && "the derivation does not reproduce the rule's form");
    for (int p = 0; p < vmax(g->sform); p++) {
        gsym_t *s = vref(gsym_t, g->sform, p);
        if (!is_wildcard(s)) continue;
        const gsym_t *o = vref(gsym_t, old, p);
        s->value = o->value;
        s->symbol_set = o->symbol_set;
    }
    if (R->trace_level > 3) {
        std::fprintf(Out, "got [%d-%d]", lo, hi);
        print_form(g->sform);
        std::fputs("; ", Out);
        print_deriv(g->deriv);
        std::fputc('\n', Out);
    }
    collapse_range(g->sform, lo, hi, nonterm);
}

void generalize_rule(refiner_t *R, const symbol_t *cl, const vec_t *form, const vec_t *deriv) {
    assert(form != nullptr && deriv != nullptr && R->grammar != nullptr && R->grammar->Grammar != nullptr);
    if (R->work_form == nullptr) {
        R->work_form = new_vec(sizeof(gsym_t), 4);
        R->work_deriv = new_vec(sizeof(deriv_step_t), 4);
        R->replay = new_vec(sizeof(gsym_t), 4);
    }
    reset_slots(R, form, deriv);
    start_form(cl, R->work_form);
    vdrop(R->work_deriv, vmax(R->work_deriv));
    for (int i = 0; i < vmax(deriv); i++) {
        deriv_step_t s = *vref(deriv_step_t, deriv, i);
        assert(s.pos >= 0 && s.pos < vmax(R->work_form) && "a derivation step outside the form");
        if (R->grammar->Derives_empty[nonterm_of(R->grammar, vref(gsym_t, R->work_form, s.pos))])
            cut_subtree(R, form, deriv, i, s.pos);
        apply_step(R->grammar, R->work_form, &s, R->replay);
        swap_vecs(&R->work_form, &R->replay);
        vpush(R->work_deriv, &s);
    }
    assert(vmax(R->work_form) == vmax(form) && "the derivation does not reproduce the rule's form");
}

void print_form(const vec_t *form) {
    for (int i = 0; i < vmax(form); i++) {
        std::fputc(' ', Out);
        print_gsym(Out, vref(gsym_t, form, i));
    }
}

void print_deriv(const vec_t *deriv) {
    for (int i = 0; i < vmax(deriv); i++) {
        deriv_step_t s = *vref(deriv_step_t, deriv, i);
        std::fprintf(Out, " %d@%d", s.rule, s.pos);
    }
}
