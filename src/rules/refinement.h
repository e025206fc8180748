// refinement.h -- the refinement operator: the candidates one step more special or more general
// than a rule's sentential form. A generation fills the slot table of a refiner (a learner owns
// one); the rule grower and the simplifier value every candidate and copy out the one they keep,
// because the next generation overwrites the slots. Slots are reused, so a generation allocates
// nothing once the slot vectors have grown to the sizes the search needs.
#pragma once
#include <type_traits>

#include "core/scratch.h"
#include "core/symbols.h"
#include "core/vector.h"
#include "rules/grammar.h"

// One candidate, owned by the slot table.
struct antec_t {
    vec_t *sform;  // gsym_t: the candidate form
    vec_t *deriv;  // deriv_step_t: its complete derivation from the start form
};
static_assert(std::is_trivially_copyable_v<antec_t>);

// The candidates of the last generation and the work areas that make them.
struct refiner_t {
    const grammar_t *grammar;  // read only; the run's, and it outlives the refiner
    vec_t *slots;              // antec_t *: every slot ever taken, kept until free_refiner
    int slots_in_use;          // candidates of the last generation: slots[0 .. slots_in_use-1]
    scratch_t rule_in_use;     // unsigned char per rule of Grammar: set while that rule is applied
                               // in the chain being expanded, all clear between generations
    vec_t *work_form;          // generalize_rule's replay: the start form step by step,
    vec_t *work_deriv;         // its derivation, and the target of apply_step, whose contents
    vec_t *replay;             // are then swapped into the form being replayed
    int trace_level;           // above 3, each expansion and cut is traced to Out
};
static_assert(std::is_trivially_copyable_v<refiner_t>);
// Frees the slots and work areas; R keeps only its grammar and trace level.
void free_refiner(refiner_t *R);

// Candidate i of the last generation (0 <= i < num_refinements(R)): its form, its derivation.
// The vectors belong to the slot table and are emptied by the next generation.
vec_t *refinement(const refiner_t *R, int i);
vec_t *derivation(const refiner_t *R, int i);
vec_t *generalization(const refiner_t *R, int j);  // the same form as refinement(R, j)
int num_refinements(const refiner_t *R);           // candidates of the last generation, of either kind
int num_generalizations(const refiner_t *R);       // the same count

// Empties form (gsym_t) and appends the start nonterminal of class cl: "body_<class>" when that
// symbol is a nonterminal of the grammar, else "body".
void start_form(const symbol_t *cl, vec_t *form);
// out = form with the nonterminal at step->pos replaced by the rhs of rule step->rule of G. out
// must be another vector than form. Asserts that pos is a nonterminal of form and rule a rule.
void apply_step(const grammar_t *G, const vec_t *form, const deriv_step_t *step, vec_t *out);
// Fills R's slots with every refinement of form (derived by deriv) that uses rules of at most
// this level, in depth-first order. form and deriv are only read; neither may be a slot's.
void refine_form(refiner_t *R, const vec_t *form, const vec_t *deriv, int level);
// Fills R's slots with every generalisation of the rule (form, derived by deriv from the start
// form of class cl): one per derivation step whose nonterminal can derive the empty form.
// A derivation that does not reproduce form is a programming error (assertion).
void generalize_rule(refiner_t *R, const symbol_t *cl, const vec_t *form, const vec_t *deriv);

void print_form(const vec_t *form);    // to Out: " " and the gsym in grammar form, per gsym
void print_deriv(const vec_t *deriv);  // to Out: " <rule>@<pos>" per step
