// importance.h -- how much each attribute of a learned rule list matters.
// The importance of an attribute is the sum, over the rules whose conditions test it, of what
// each rule gets right beyond what it gets wrong, (p - n)+ (p and n being the training examples,
// or bags, it decides of its class and of others), the sums normalised to add up to 1 over the
// attributes. It measures the share of the decisions a rule list takes with an attribute, not a
// cause; the attributes of one rule each get the rule's whole credit, so they share it after
// normalising; the default rule tests nothing and counts for none.
#pragma once
#include <cstdio>

#include "learn/hypothesis.h"

// share[0 .. attr_count()-1]: the importance of each attribute of Names, in names order; all 0
// when no rule decides more examples of its class than of others. A condition comparing two
// attributes tests both; an attribute tested twice by one rule counts once for it.
void attribute_importance(const concept_t *h, double *share);
// The table of tolvek-apply --importance: a header line "attribute importance", then one line
// an attribute (its name as the names file writes it, the share with "%g"), the largest share
// first and names order among equal shares, in two columns aligned with blanks.
void print_importance_table(FILE *stream, const concept_t *h);
