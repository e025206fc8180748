// learn_fixture.h -- the statistics fixture with a grammar, and a rule under construction.
#pragma once
#include <string>

#include "core/symbols.h"
#include "core/vector.h"
#include "learn/learner.h"
#include "stats/stats_fixture.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

class LearnTest : public StatsTest {
  protected:
    vec_t *rule_form = nullptr;   // gsym_t: the rule being grown
    vec_t *rule_deriv = nullptr;  // deriv_step_t: its derivation
    // The learner of the test, reading the settings the test sets.
    learner_t learner = new_learner(&Settings, &Process_grammar);
    learner_t *L = &learner;
    void TearDown() override;
    // Loads a grammar file with this text (the default grammar when null) for data, and makes
    // the rule the start form of pos with an empty derivation.
    void use_grammar(const char *text, const vec_t *data);
    // The rule rebuilt from these conditions ("colour=red, size<=3") by make_clean_rule.
    void rule_of(const char *conditions);
};

// The form in grammar form, as print_form writes it.
std::string printed(const vec_t *form);
