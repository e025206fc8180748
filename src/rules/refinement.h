// refinement.h -- the refinement operator: the candidates one step more special or more general
// than a rule's sentential form. A generation fills the process-wide slot table; the rule grower
// and the simplifier value every candidate and copy out the one they keep, because the next
// generation overwrites the slots. Slots are reused, so a generation allocates nothing once the
// slot vectors have grown to the sizes the search needs.
#pragma once
#include <type_traits>

#include "core/symbols.h"
#include "core/vector.h"
#include "rules/grammar.h"

// One candidate, owned by the slot table.
struct antec_t {
    vec_t *sform;  // gsym_t: the candidate form
    vec_t *deriv;  // deriv_step_t: its complete derivation from the start form
};
static_assert(std::is_trivially_copyable_v<antec_t>);

extern vec_t *Slots;      // antec_t *: every slot ever taken; created on first use, never freed
extern int Slots_in_use;  // candidates of the last generation: Slots[0 .. Slots_in_use-1]
// One flag per rule of Grammar, set while that rule is applied in the chain being expanded; all
// clear between generations. Grown by refine_form to the current grammar's size.
extern unsigned char *Rule_in_use;
extern int Rule_in_use_size;  // entries of Rule_in_use

// Candidate i of the last generation (0 <= i < num_refinements()): its form, its derivation.
// The vectors belong to the slot table and are emptied by the next generation.
vec_t *refinement(int i);
vec_t *derivation(int i);
vec_t *generalization(int j);  // the same form as refinement(j), for generalisation callers
int num_refinements();         // candidates of the last generation, of either kind
int num_generalizations();     // the same count

// Empties form (gsym_t) and appends the start nonterminal of class cl: "body_<class>" when that
// symbol is a nonterminal of the grammar, else "body".
void start_form(const symbol_t *cl, vec_t *form);
// out = form with the nonterminal at step->pos replaced by the rhs of Grammar[step->rule]. out
// must be another vector than form. Asserts that pos is a nonterminal of form and rule a rule.
void apply_step(const vec_t *form, const deriv_step_t *step, vec_t *out);
// Fills the slots with every refinement of form (derived by deriv) that uses rules of at most
// this level, in depth-first order. form and deriv are only read; neither may be a slot's.
void refine_form(const vec_t *form, const vec_t *deriv, int level);
// Fills the slots with every generalisation of the rule (form, derived by deriv from the start
// form of class cl): one per derivation step whose nonterminal can derive the empty form.
// A derivation that does not reproduce form is a programming error (assertion).
void generalize_rule(const symbol_t *cl, const vec_t *form, const vec_t *deriv);

void print_form(const vec_t *form);    // to Out: " " and the gsym in grammar form, per gsym
void print_deriv(const vec_t *deriv);  // to Out: " <rule>@<pos>" per step
