/*
 * Readies a grammar and a rule under construction for the learner tests. use_grammar has to run
 * before rule_of, because it creates the form and derivation vectors that rule_of overwrites.
 * TearDown frees the learner and resets the grammar before the base fixture cleans up.
 */
#include "learn/learn_fixture.h"

#include "learn/grow.h"
#include "learn/simplify.h"
#include "rules/grammar.h"
#include "rules/grammar_load.h"
#include "rules/refinement.h"
#include "rules/rule.h"
#include "support/fixture.h"
#include "support/out_capture.h"
#include "support/process_grammar.h"

void LearnTest::TearDown() {
    free_learner(L);
    reset_grammar(&Process_grammar);
    StatsTest::TearDown();
}

void LearnTest::use_grammar(const char *text, const vec_t *data) {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string(info->test_suite_name()) + "." + info->name() + ".gram";
    // A null text yields a .none path that is not written here, which leaves load_grammar to its
    // default grammar.
    path = text != nullptr ? write_fixture(path, text) : path + ".none";
    ASSERT_EQ(load_grammar(&Process_grammar, path.c_str(), 1, data, &Settings), 1);
    rule_form = own(new_vec(sizeof(gsym_t), 4));
    rule_deriv = own(new_vec(sizeof(deriv_step_t), 4));
    start_form(pos, rule_form);
}

void LearnTest::rule_of(const char *conditions) {
    rule_t r = {};
    ASSERT_EQ(make_clean_rule(&L->refiner, pos, form(conditions), &r), 1);
    vcopy(rule_form, r.antec);
    vcopy(rule_deriv, r.deriv);
    free_rule(&r);
}

std::string printed(const vec_t *form) {
    OutCapture out;
    print_form(form);
    return out.text();
}
