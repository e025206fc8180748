// stats_fixture.h -- a names table with every value kind and datasets written as short texts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/symbols.h"
#include "core/vector.h"
#include "data/example.h"
#include "rules/rule.h"
#include "stats/work.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

// Attribute numbers of the fixture's names: colour and shade nominal (red, green, blue),
// size and width continuous, tags a set (a, b, c). Classes pos, neg.
enum { COLOUR = 0, SIZE = 1, WIDTH = 2, TAGS = 3, SHADE = 4 };

class StatsTest : public ::testing::Test {
  protected:
    symbol_t *pos = nullptr, *neg = nullptr;  // the two classes
    std::vector<vec_t *> owned;               // vectors freed at the end of the test
    // The searches' work areas, on the settings the test sets.
    work_t work = new_work(&Settings, &Process_grammar);
    work_t *W = &work;
    void SetUp() override;
    void TearDown() override;

    // An example from "bag class weight : v v v v v" with one value per attribute: "?" missing,
    // a number, "{a b}" a set (members separated by blanks, "{}" empty), else a symbol.
    // Max_natex follows the bag numbers.
    example_t example(const char *text);
    // A dataset of one example per text.
    vec_t *dataset(const std::vector<const char *> &texts);
    // A form of conditions "attr op value" separated by ", " (ops = != <= >= ~ !~; value "?",
    // "*", an attribute name, a number, a symbol, or a set "[red blue]" as symbol_set with value
    // "*"); a word without an operator is a nonterminal.
    vec_t *form(const char *text);
    // Replaces the names by these (the same attributes in the same order, other classes or
    // groups).
    void use_names(const char *text);
    // Keeps v to be freed when the test ends, and returns it.
    vec_t *own(vec_t *v);
};

// The same attributes with groups: colour and shade may be compared, and size and width.
class GroupedStatsTest : public StatsTest {
  protected:
    void SetUp() override;
};

// The bag numbers of dataset's examples in storage order.
std::vector<int> bag_numbers(const vec_t *dataset);
// The same, sorted: compares a dataset's contents regardless of order.
std::vector<int> sorted_bags(const vec_t *dataset);

// The four totals of a count, for comparing twins and hand-worked values at once.
struct totals {
    double covered, uncovered, wrong, uncovered_target;
};
void expect_totals(const totals &got, const totals &want);
// A rule of class cl with form antec and stored counts p and n.
rule_t make_rule(symbol_t *cl, vec_t *antec, double p, double n);

// What a threshold or symbol search on cond answers and writes at trace level `level`, as one
// text: the trace, then "=> ", the threshold (or the symbol with the statistics of every listed
// symbol and the totals), and (p, n); numbers in hexadecimal, exact. Bag-level when MIP is set.
std::string search_answer(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *d, int level);
