// refinement.cpp -- generating the refinements and generalisations of a sentential form.
// Refinements are found by a depth-first expansion that only unfolds the symbols a step has just
// inserted, so each refinement unfolds one nonterminal of the form, through as many rules as the
// chain takes. Generalisations replay the rule's derivation and cut out the subtree of one
// nullable nonterminal. Both write into slots that survive from one generation to the next, and
// the working vectors of generalisation are module scratch, so once these have grown a
// generation allocates nothing.
#include "rules/refinement.h"

#include <cassert>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"

vec_t *Slots = nullptr;
int Slots_in_use = 0;
unsigned char *Rule_in_use = nullptr;
int Rule_in_use_size = 0;

// Scratch of generalize_rule: the start form replayed step by step (F), its derivation (D), and
// the target of apply_step, whose contents are then swapped into the form being replayed.
static vec_t *Work_form, *Work_deriv, *Replay;
// The text "body_<class>" is built here; grown, never shrunk.
static char *Name_buf;
static size_t Name_cap;

static antec_t *slot(int i) {
    assert(i >= 0 && i < Slots_in_use);
    return *vref(antec_t *, Slots, i);
}

vec_t *refinement(int i) { return slot(i)->sform; }
vec_t *derivation(int i) { return slot(i)->deriv; }
vec_t *generalization(int j) { return slot(j)->sform; }
int num_refinements() { return Slots_in_use; }
int num_generalizations() { return Slots_in_use; }

// Starts a generation. The inputs must not live in a slot: emptying the slots would erase them.
static void reset_slots(const vec_t *form, const vec_t *deriv) {
    if (Slots == nullptr) Slots = new_vec(sizeof(antec_t *), 4);
    for (int i = 0; i < vmax(Slots); i++) {
        antec_t *a = *vref(antec_t *, Slots, i);
        assert(a->sform != form && a->deriv != deriv && "a candidate passed back to the generator");
        vdrop(a->sform, vmax(a->sform));
        vdrop(a->deriv, vmax(a->deriv));
    }
    Slots_in_use = 0;
}

// The next free slot, emptied: an existing one when there is one left, else a new one.
static antec_t *take_slot() {
    if (Slots_in_use < vmax(Slots)) {
        antec_t *a = *vref(antec_t *, Slots, Slots_in_use++);
        vdrop(a->sform, vmax(a->sform));
        vdrop(a->deriv, vmax(a->deriv));
        return a;
    }
    antec_t *a = static_cast<antec_t *>(checked_calloc(1, sizeof(antec_t)));
    a->sform = new_vec(sizeof(gsym_t), 4);
    a->deriv = new_vec(sizeof(deriv_step_t), 4);
    vpush(Slots, &a);
    Slots_in_use++;
    return a;
}

// The rule list of the nonterminal that g refers to; asserts that g is a nonterminal of the
// current grammar (a symbol left over from an earlier grammar carries a stale number).
static int nonterm_of(const gsym_t *g) {
    assert(g->nonterm != nullptr && "a derivation step expands a condition");
    int n = g->nonterm->indx;
    assert(n >= 0 && n < Num_nonterminals && Nonterm_symbol[n] == g->nonterm);
    return n;
}

static const grule_t *grammar_rule(int r) {
    assert(Grammar != nullptr && r >= 0 && r < vmax(Grammar));
    return vref(grule_t, Grammar, r);
}

void start_form(const symbol_t *cl, vec_t *form) {
    assert(cl != nullptr && form != nullptr);
    assert(Body_symbol != nullptr && "a start form before any grammar was read");
    size_t need = std::strlen(cl->name) + sizeof "body_";
    if (need > Name_cap) {
        safe_free(Name_buf);
        Name_buf = static_cast<char *>(checked_calloc(need, 1));
        Name_cap = need;
    }
    std::memcpy(Name_buf, "body_", 5);
    std::memcpy(Name_buf + 5, cl->name, need - 5);
    // Looked up, not interned: a class without a start symbol of its own leaves no trace.
    symbol_t *s = find_symbol(Name_buf);
    if (s == nullptr || s->type != SYM_NONTERMINAL) s = Body_symbol;
    vdrop(form, vmax(form));
    gsym_t g = gsym_nonterm(s);
    vpush(form, &g);
}

void apply_step(const vec_t *form, const deriv_step_t *step, vec_t *out) {
    assert(out != form && out->item_sz == static_cast<int>(sizeof(gsym_t)));
    assert(step->pos >= 0 && step->pos < vmax(form) && "a derivation step outside the form");
    nonterm_of(vref(gsym_t, form, step->pos));
    vec_t *rhs = grammar_rule(step->rule)->rhs;
    vdrop(out, vmax(out));
    for (int i = 0; i < step->pos; i++) vpush(out, vref(gsym_t, form, i));
    for (int i = 0; i < vmax(rhs); i++) vpush(out, vref(gsym_t, rhs, i));
    for (int i = step->pos + 1; i < vmax(form); i++) vpush(out, vref(gsym_t, form, i));
}

// Takes a slot for every way of expanding a nonterminal among form[lo .. hi-1] by an unused rule
// of at most this level, and expands each new slot over the symbols that its step inserted.
// The recursion is as deep as the longest chain, which uses each grammar rule at most once.
static void expand(const vec_t *form, const vec_t *deriv, int lo, int hi, int level) {
    if (Trace_level > 3) {
        std::fputs("// refining: ", Out);
        print_form(form);
        std::fputc('\n', Out);
    }
    for (int pos = lo; pos < hi; pos++) {
        const gsym_t *g = vref(gsym_t, form, pos);
        if (g->nonterm == nullptr) continue;
        int n = nonterm_of(g);
        for (int r = Nonterm_lo[n]; r < Nonterm_hi[n]; r++) {
            const grule_t *rule = grammar_rule(r);
            if (Rule_in_use[r] || rule->level > level) continue;
            antec_t *a = take_slot();
            if (deriv != nullptr) vcopy(a->deriv, deriv);
            deriv_step_t step = {.pos = pos, .rule = r};
            vpush(a->deriv, &step);
            apply_step(form, &step, a->sform);
            Rule_in_use[r] = 1;
            expand(a->sform, a->deriv, pos, pos + vmax(rule->rhs), level);
            Rule_in_use[r] = 0;
        }
    }
}

void refine_form(const vec_t *form, const vec_t *deriv, int level) {
    assert(form != nullptr && Grammar != nullptr);
    int rules = vmax(Grammar);
    if (Rule_in_use_size < rules) {
        safe_free(Rule_in_use);
        Rule_in_use = static_cast<unsigned char *>(checked_calloc(static_cast<size_t>(rules), 1));
        Rule_in_use_size = rules;
    }
    std::memset(Rule_in_use, 0, static_cast<size_t>(Rule_in_use_size));
    reset_slots(form, deriv);
    expand(form, deriv, 0, vmax(form), level);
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
static void cut_subtree(const vec_t *old, const vec_t *deriv, int from, int at) {
    if (Trace_level > 3) {
        std::fprintf(Out, "delete at %d ", at);
        print_form(Work_form);
        std::fputs("; ", Out);
        print_deriv(Work_deriv);
        std::fputc('\n', Out);
    }
    gsym_t nonterm = *vref(gsym_t, Work_form, at);
    antec_t *g = take_slot();
    vcopy(g->sform, Work_form);
    vcopy(g->deriv, Work_deriv);
    // [lo, hi) is the part of the replayed form that the nonterminal has derived so far.
    int lo = at, hi = at + 1;
    for (int i = from; i < vmax(deriv); i++) {
        deriv_step_t t = *vref(deriv_step_t, deriv, i);
        apply_step(g->sform, &t, Replay);
        int change = vmax(Replay) - vmax(g->sform);
        if (t.pos < lo) {
            vpush(g->deriv, &t);
        } else if (t.pos >= hi) {
            // In the generalised form the subtree is one gsym: later positions move back.
            deriv_step_t moved = {.pos = t.pos - (hi - lo) + 1, .rule = t.rule};
            vpush(g->deriv, &moved);
        }
        if (t.pos < hi) hi += change;
        if (t.pos < lo) lo += change;
        swap_vecs(&g->sform, &Replay);
    }
    assert(vmax(g->sform) == vmax(old) && "the derivation does not reproduce the rule's form");
    for (int p = 0; p < vmax(g->sform); p++) {
        gsym_t *s = vref(gsym_t, g->sform, p);
        if (!is_wildcard(s)) continue;
        const gsym_t *o = vref(gsym_t, old, p);
        s->value = o->value;
        s->symbol_set = o->symbol_set;
    }
    if (Trace_level > 3) {
        std::fprintf(Out, "got [%d-%d]", lo, hi);
        print_form(g->sform);
        std::fputs("; ", Out);
        print_deriv(g->deriv);
        std::fputc('\n', Out);
    }
    collapse_range(g->sform, lo, hi, nonterm);
}

void generalize_rule(const symbol_t *cl, const vec_t *form, const vec_t *deriv) {
    assert(form != nullptr && deriv != nullptr && Grammar != nullptr);
    if (Work_form == nullptr) {
        Work_form = new_vec(sizeof(gsym_t), 4);
        Work_deriv = new_vec(sizeof(deriv_step_t), 4);
        Replay = new_vec(sizeof(gsym_t), 4);
    }
    reset_slots(form, deriv);
    start_form(cl, Work_form);
    vdrop(Work_deriv, vmax(Work_deriv));
    for (int i = 0; i < vmax(deriv); i++) {
        deriv_step_t s = *vref(deriv_step_t, deriv, i);
        assert(s.pos >= 0 && s.pos < vmax(Work_form) && "a derivation step outside the form");
        if (Derives_empty[nonterm_of(vref(gsym_t, Work_form, s.pos))]) cut_subtree(form, deriv, i, s.pos);
        apply_step(Work_form, &s, Replay);
        swap_vecs(&Work_form, &Replay);
        vpush(Work_deriv, &s);
    }
    assert(vmax(Work_form) == vmax(form) && "the derivation does not reproduce the rule's form");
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
