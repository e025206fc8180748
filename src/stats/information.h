// information.h -- the two scores every choice of the learner is made with.
// info(p, n) is the information of a rule covering weight p of positives and n of negatives;
// gain(I, p, n) is what such a rule earns over a rule of information I. My_entropy (-y)
// switches both to the alternative measures.
#pragma once

// 1: the threshold, symbol-set and refinement searches score candidates by gain against the
// current rule's information; 0: they use their plain scores. Starts at 1; set by the rule grower
// before each valuation, cleared and restored by the redundant-condition step.
extern int Use_gain;

// Default: log2((p + n + 1) / (p + 1)), and 0 when p is 0 or the ratio is not positive.
// My_entropy: n + 1 when n != 0, else 1 / (p + 1).
double info(double p, double n);
// Default: p * (I - info(p, n)). My_entropy: I - info(p, n).
double gain(double I, double p, double n);
