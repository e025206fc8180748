// rule.cpp -- printing, sizing and freeing rules, and rebuilding a rule from its conditions.
#include "rules/rule.h"

#include <cassert>

#include "data/names.h"
#include "rules/grammar.h"
#include "rules/refinement.h"

void print_rule(FILE *stream, const rule_t *r) {
    assert(r->cl != nullptr);
    if (r->inst_op == OPLE)
        std::fprintf(stream, "[#inst<=%d] ", r->inst_count);
    else if (r->inst_op == OPGE && r->inst_count != 1)  // at least one instance says nothing
        std::fprintf(stream, "[#inst>=%d] ", r->inst_count);
    print_symbol(stream, r->cl);
    int conditions = 0;
    for (int i = 0; r->antec != nullptr && i < vmax(r->antec); i++) {
        const gsym_t *g = vref(gsym_t, r->antec, i);
        if (g->nonterm != nullptr) continue;
        std::fputs(conditions++ == 0 ? " :- " : ", ", stream);
        print_gsym(stream, g);
    }
    std::fprintf(stream, " (%g/%g).", r->p, r->n);
}

int rule_size(const rule_t *r) { return 1 + (r->antec != nullptr ? num_conditions(r->antec) : 0); }

int num_conditions(const vec_t *form) {
    int count = 0;
    for (int i = 0; i < vmax(form); i++)
        if (vref(gsym_t, form, i)->nonterm == nullptr) count++;
    return count;
}

int has_duplicate_test(const vec_t *form) {
    for (int i = 0; i < vmax(form); i++) {
        const gsym_t *a = vref(gsym_t, form, i);
        if (a->nonterm != nullptr || a->op == OPNEQ) continue;
        for (int j = i + 1; j < vmax(form); j++) {
            const gsym_t *b = vref(gsym_t, form, j);
            if (b->nonterm == nullptr && b->attr == a->attr && b->op == a->op) return 1;
        }
    }
    return 0;
}

int rule_complete(const grammar_t *G, const vec_t *form, int n) {
    if (n != 0) return 0;
    for (int i = 0; i < vmax(form); i++) {
        const symbol_t *s = vref(gsym_t, form, i)->nonterm;
        if (s == nullptr) continue;
        assert(s->type == SYM_NONTERMINAL && s->indx >= 0 && s->indx < G->Num_nonterminals);
        if (!G->Derives_empty[s->indx]) return 0;
    }
    return 1;
}

int last_condition_discrete(const vec_t *form) {
    for (int i = vmax(form) - 1; i >= 0; i--) {
        const gsym_t *g = vref(gsym_t, form, i);
        if (g->nonterm == nullptr) return attr_is_discrete(g->attr);
    }
    return 0;
}

void free_rule_list(vec_t *rules) {
    if (rules == nullptr) return;
    for (int i = 0; i < vmax(rules); i++) free_rule(vref(rule_t, rules, i));
    free_vec(rules);
}

void free_rule(rule_t *r) {
    free_vec(r->antec);
    free_vec(r->deriv);
    r->antec = nullptr;
    r->deriv = nullptr;
}

// Index of the last condition of form, or -1 when it has none.
static int last_condition(const vec_t *form) {
    for (int i = vmax(form) - 1; i >= 0; i--)
        if (vref(gsym_t, form, i)->nonterm == nullptr) return i;
    return -1;
}

int make_clean_rule(refiner_t *R, symbol_t *cl, const vec_t *form, rule_t *r) {
    const vec_t *rules = R->grammar->Grammar;
    assert(form != nullptr && r != nullptr && rules != nullptr && vmax(rules) > 0);
    if (cl == nullptr) {
        assert(loaded_class_count() > 0);
        cl = vref(atom_t, loaded_classes(), 0)->sym;
    }
    // Always "body", and a first step that no refinement took: the derivation is one step longer
    // than the refinements below, whatever the class's own start symbol. Replayed from a start
    // form, 0@0 puts the one-symbol rhs of Grammar[0] (body --> body_conds by default) in place
    // and the refinements' own first step then rewrites that symbol, so the form still comes out.
    // With any other Grammar[0] (a grammar file whose first rule after sorting has an empty or
    // longer rhs) the extra step would leave other symbols in place and the replay would step
    // outside the form, so the derivation then holds the refinements' steps alone.
    vec_t *work = new_vec(sizeof(gsym_t), 4);
    vec_t *work_deriv = new_vec(sizeof(deriv_step_t), 4);
    gsym_t body = gsym_nonterm(grammar_symbols().body);
    vpush(work, &body);
    deriv_step_t first = {.pos = 0, .rule = 0};
    if (vmax(vref(grule_t, rules, 0)->rhs) == 1) vpush(work_deriv, &first);
    for (int i = 0; i < vmax(form); i++) {
        const gsym_t *c = vref(gsym_t, form, i);
        if (c->nonterm != nullptr) continue;
        refine_form(R, work, work_deriv, 0);
        // The first refinement in generation order whose last condition tests c's attribute with
        // c's operator. The deletion of a trailing nullable nonterminal comes early and ends on
        // the previous condition, so two conditions alike in attr and op merge into the later.
        int found = -1;
        for (int k = 0; k < num_refinements(R) && found < 0; k++) {
            int last = last_condition(refinement(R, k));
            if (last < 0) continue;
            const gsym_t *g = vref(gsym_t, refinement(R, k), last);
            if (g->attr == c->attr && g->op == c->op) found = k;
        }
        if (found < 0) {
            free_vec(work);
            free_vec(work_deriv);
            return 0;
        }
        vcopy(work, refinement(R, found));
        vcopy(work_deriv, derivation(R, found));
        gsym_t *g = vref(gsym_t, work, last_condition(work));
        g->symbol_set = c->symbol_set;
        g->value = c->value;
    }
    r->cl = cl;
    r->antec = work;
    r->deriv = work_deriv;
    r->p = r->n = r->hyp_p = r->hyp_n = 0.0;
    return 1;
}
