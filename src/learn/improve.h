// improve.h -- re-choosing the constant of one condition of a rule at a time.
#pragma once

#include "core/symbols.h"
#include "core/vector.h"
#include "learn/learner.h"

// Visits the conditions of form in a random order (one draw per position) and, for those that
// -i enables (-in: <= and >=, -is: the others), chooses the constant again with the other
// conditions fixed, keeping the new one when it is worth it. Symbol sets chosen here belong to
// the symbol-set collector. A form of 1000 gsyms or more ends the run.
void improve_antecedents(learner_t *L, vec_t *form, const symbol_t *cls, vec_t *data);
