// grammar_fixture.h -- a names file, a few examples and a grammar file for the rules tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vector.h"

// Names with colour (nominal: red, green, blue), age (continuous) and tags (set), in that order.
extern const char COLOUR_AGE_TAGS[];
// The listing of the default grammar for COLOUR_AGE_TAGS without inequality options.
extern const char DEFAULT_LISTING[];

class GrammarTest : public ::testing::Test {
  protected:
    vec_t *data = nullptr;  // example_t: the training data handed to load_grammar
    void SetUp() override;
    void TearDown() override;
    // Loads a names file with this text (the test fails when it cannot).
    void load_names_text(const char *text);
    // Appends one example per number: that number for attribute attr (-1: none), the rest
    // missing.
    void add_numbers(int attr, const std::vector<double> &numbers);
    // Reads a grammar file with this text (none at all when text is null) and returns what
    // was written: diagnostics, then the listing when the read succeeded. The file's path is
    // written as "g.gram". *ok gets load_grammar's result.
    std::string read_text(const char *text, int *ok, int quiet = 0);
    // Writes this test's grammar file and returns its path.
    std::string grammar_fixture(const char *text);
};

// Checks what indexing promises of the tables: each nonterminal's rules are one range of
// rules with that lhs, the ranges cover Grammar in order, and symbols hold their numbers.
void expect_consistent_index();
// The number of the nonterminal called name (-1 when there is none).
int nonterm_number(const char *name);
