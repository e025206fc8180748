// Tests of rules: the listing form, the size, freeing, and rebuilding a rule from conditions.
#include "rules/rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "rules/grammar_fixture.h"
#include "rules/refinement.h"
#include "support/out_capture.h"
#include "support/process_grammar.h"

namespace {

// The values are positions in the names text, so they must follow its declaration order. The
// shorter names text with the suppressed age also declares colour first and age second, so COLOUR
// and AGE stay valid there.
enum { COLOUR = 0, AGE = 1, TAGS = 2 };  // the attributes of COLOUR_AGE_TAGS

// Helpers build forms by hand and hand them to make_clean_rule. Vectors made by form() and
// colours() belong to the fixture, while the antec and deriv that make_clean_rule puts into a rule
// are released by the test with free_rule.
class Rules : public GrammarTest {
  protected:
    std::vector<vec_t *> owned;                         // vectors made by the helpers, freed after the test
    refiner_t refiner = {.grammar = &Process_grammar};  // what make_clean_rule generates its refinements in

    void TearDown() override {
        for (vec_t *v : owned) free_vec(v);
        owned.clear();
        free_refiner(&refiner);
        GrammarTest::TearDown();
    }
    // The names are read before the grammar because the default rules, used when grammar is null,
    // depend on the declared attributes. ASSERT_EQ can only be used in a function returning void,
    // so load has no result.
    void load(const char *names, const char *grammar = nullptr) {
        load_names_text(names);
        int ok = 0;
        read_text(grammar, &ok, 1);
        ASSERT_EQ(ok, 1);
    }
    // The gsyms are copied into the vector, but a symbol_set inside one is copied only as a
    // pointer, so the set must live as long as the form. An empty list gives a form with no gsyms.
    vec_t *form(const std::vector<gsym_t> &gsyms) {
        vec_t *v = new_vec(sizeof(gsym_t), 1);
        for (const gsym_t &g : gsyms) vpush(v, &g);
        owned.push_back(v);
        return v;
    }
    // A symbol set of colour values, owned by the test.
    vec_t *colours(const std::vector<const char *> &values) {
        vec_t *v = new_vec(sizeof(psymbol_t), 1);
        for (const char *name : values) {
            psymbol_t s = intern_symbol(name);
            vpush(v, &s);
        }
        owned.push_back(v);
        return v;
    }
};

gsym_t num(int attr, int op, double x) { return gsym_condition(attr, op, number_atom(x)); }
// Names are interned, so the same name gives the same symbol pointer, and tests can compare
// symbols with ==.
gsym_t sym(int attr, int op, const char *name) {
    return gsym_condition(attr, op, symbol_atom(intern_symbol(name)));
}
gsym_t nt(const char *name) { return gsym_nonterm(intern_symbol(name)); }

std::string rule_text(const rule_t *r) {
    // The capture must exist before Out is read on the next line, otherwise the rule would go to
    // the stream that was current before.
    OutCapture out;
    print_rule(Out, r);
    return out.text();
}

std::string deriv_text(const vec_t *deriv) {
    OutCapture out;
    print_deriv(deriv);
    return out.text();
}

// Nonterminals are left out of the listing, so a form holding only body_conds prints like an empty
// one, as the bare class. Counts print with six significant digits: 1.0/3 gives 0.333333 and 1e7
// gives 1e+07. An instance constraint shows for OPLE with any count tested, but for OPGE only with
// 2, since "at least one" adds nothing.
TEST_F(Rules, ListingForms) {
    load(COLOUR_AGE_TAGS);
    vec_t *two = form({nt("cond"), num(AGE, OPLE, 37.5), sym(COLOUR, OPEQ, "red"), nt("body_conds")});
    vec_t *none = form({nt("body_conds")});
    gsym_t in_set = sym(COLOUR, OPEQ, "red");
    // With a set present the listing shows the set instead of the single value: colour=[red,blue],
    // not colour=red.
    in_set.symbol_set = colours({"red", "blue"});
    vec_t *set = form({in_set, sym(TAGS, OPOUT, "x")});
    symbol_t *pos = intern_symbol("pos");
    // Members not named in an initialiser are zero, so the cases without inst_op also check that a
    // zeroed constraint prints no prefix.
    const struct {
        const char *name;
        rule_t rule;
        const char *want;
    } cases[] = {
        {"two_conditions",
         {.cl = pos, .antec = two, .p = 12, .n = 1},
         "pos :- age<=37.5, colour=red (12/1)."},
        {"no_conditions", {.cl = pos, .antec = none, .p = 12, .n = 1}, "pos (12/1)."},
        {"empty_form", {.cl = pos, .antec = form({}), .p = 0, .n = 0}, "pos (0/0)."},
        {"counts_with_g", {.cl = pos, .antec = none, .p = 2.5, .n = 1.0 / 3}, "pos (2.5/0.333333)."},
        {"set_and_quoted_class",
         {.cl = intern_symbol("not ok"), .antec = set, .p = 1e7, .n = 0},
         "'not ok' :- colour=[red,blue], tags !~ x (1e+07/0)."},
        {"at_most",
         {.inst_op = OPLE, .inst_count = 3, .cl = pos, .antec = none, .p = 1, .n = 0},
         "[#inst<=3] pos (1/0)."},
        {"at_most_one",
         {.inst_op = OPLE, .inst_count = 1, .cl = pos, .antec = none, .p = 1, .n = 0},
         "[#inst<=1] pos (1/0)."},
        {"at_least_one_says_nothing",
         {.inst_op = OPGE, .inst_count = 1, .cl = pos, .antec = two, .p = 1, .n = 0},
         "pos :- age<=37.5, colour=red (1/0)."},
        {"at_least_two",
         {.inst_op = OPGE, .inst_count = 2, .cl = pos, .antec = none, .p = 1, .n = 0},
         "[#inst>=2] pos (1/0)."},
        {"other_op_is_no_constraint",
         {.inst_op = OPEQ, .inst_count = 2, .cl = pos, .antec = none, .p = 1, .n = 0},
         "pos (1/0)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rule_text(&c.rule), c.want);
    }
}

TEST_F(Rules, SizeCountsConditionsAndFreeClears) {
    load(COLOUR_AGE_TAGS);
    rule_t r = {.cl = intern_symbol("pos")};
    // These two vectors come straight from new_vec and not from form(), because free_rule releases
    // them; listing them in owned as well would free them twice.
    r.antec = new_vec(sizeof(gsym_t), 1);
    r.deriv = new_vec(sizeof(deriv_step_t), 1);
    for (gsym_t g :
         {nt("cond"), num(AGE, OPLE, 1), sym(COLOUR, OPEQ, "red"), nt("body_conds"), sym(TAGS, OPIN, "x")})
        vpush(r.antec, &g);
    // The size is one for the class plus one per condition: of the five gsyms, cond and body_conds
    // do not count, which leaves 1 + 3 = 4. After free_rule the null antec gives just 1.
    EXPECT_EQ(rule_size(&r), 4);
    free_rule(&r);
    EXPECT_EQ(r.antec, nullptr);
    EXPECT_EQ(r.deriv, nullptr);
    EXPECT_EQ(rule_size(&r), 1);
    free_rule(&r);  // a freed rule may be freed again
}

// One call of make_clean_rule. For ok 0 the texts are null and are not compared. want_steps
// includes the extra first step that the default grammar allows.
struct clean_case {
    const char *name;
    std::vector<gsym_t> conditions;
    int ok;
    const char *want_rule;   // when ok
    const char *want_deriv;  // when ok
    int want_steps;
};

// Each condition is matched against the last condition of the refinements of the form built so
// far. The first match is taken, given the wanted constant, and becomes the form for the next
// condition. Derivations read rule@position.
TEST_F(Rules, MakeCleanRuleUnderTheDefaultGrammar) {
    load(COLOUR_AGE_TAGS);
    gsym_t red_or_blue = sym(COLOUR, OPEQ, "red");
    red_or_blue.symbol_set = colours({"red", "blue"});
    const clean_case cases[] = {
        // body, body_conds, cond, cond_age; then body_conds, cond, cond_colour.
        {"two_conditions",
         {num(AGE, OPLE, 30), sym(COLOUR, OPEQ, "red")},
         1,
         "yes :- age<=30, colour=red (0/0).",
         " 0@0 0@0 2@0 4@0 6@0 2@1 3@1 8@1",
         8},
        {"nonterminals_skipped",
         {nt("cond"), num(AGE, OPGE, 2), nt("body_conds"), sym(TAGS, OPIN, "x")},
         1,
         "yes :- age>=2, tags ~ x (0/0).",
         " 0@0 0@0 2@0 4@0 7@0 2@1 5@1 9@1",
         8},
        {"symbol_set_carried",
         {red_or_blue},
         1,
         "yes :- colour=[red,blue] (0/0).",
         " 0@0 0@0 2@0 3@0 8@0",
         5},
        {"no_conditions", {}, 1, "yes (0/0).", " 0@0", 1},
        {"same_attribute_other_operator",
         {num(AGE, OPLE, 30), num(AGE, OPGE, 40)},
         1,
         "yes :- age<=30, age>=40 (0/0).",
         " 0@0 0@0 2@0 4@0 6@0 2@1 4@1 7@1",
         8},
        // The deletion of the trailing body_conds comes first and ends on age<=30, so the
        // second age<= condition takes its place.
        {"same_attribute_and_operator_merge",
         {num(AGE, OPLE, 30), num(AGE, OPLE, 40)},
         1,
         "yes :- age<=40 (0/0).",
         " 0@0 0@0 2@0 4@0 6@0 1@1",
         6},
        {"nothing_after_a_merge",
         {num(AGE, OPLE, 30), num(AGE, OPLE, 40), sym(COLOUR, OPEQ, "red")},
         0,
         nullptr,
         nullptr,
         0},
        {"operator_not_offered", {sym(COLOUR, OPNEQ, "red")}, 0, nullptr, nullptr, 0},
        {"second_not_offered", {num(AGE, OPLE, 30), sym(TAGS, OPOUT, "x")}, 0, nullptr, nullptr, 0},
    };
    for (const clean_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fields start with distinct values to show which ones the call touches: the instance
        // constraint must survive in both outcomes, the counts are zeroed on success, and p must
        // still be 5 after a failure.
        rule_t r = {.inst_op = OPGE, .inst_count = 2, .p = 5, .n = 6, .hyp_p = 7, .hyp_n = 8};
        // The null class comes out as yes in the expected rules.
        ASSERT_EQ(make_clean_rule(&refiner, nullptr, form(c.conditions), &r), c.ok);
        EXPECT_EQ(r.inst_op, OPGE);
        EXPECT_EQ(r.inst_count, 2);
        if (!c.ok) {
            EXPECT_EQ(r.antec, nullptr);
            EXPECT_EQ(r.deriv, nullptr);
            EXPECT_EQ(r.p, 5);
            continue;
        }
        // Without this the kept constraint would print as "[#inst>=2] " in front of the rule,
        // which want_rule does not contain.
        r.inst_op = 0;
        EXPECT_EQ(rule_text(&r), c.want_rule);
        EXPECT_EQ(deriv_text(r.deriv), c.want_deriv);
        // For two_conditions the 8 steps are one extra 0@0, four that turn body into age<=*
        // body_conds, and three that expand the body_conds at position 1 into the colour
        // condition.
        EXPECT_EQ(vmax(r.deriv), c.want_steps);
        EXPECT_EQ(r.hyp_p, 0);
        EXPECT_EQ(r.hyp_n, 0);
        free_rule(&r);
    }
}

TEST_F(Rules, MakeCleanRuleKeepsTheTrailingNonterminalAndGivenClass) {
    load(COLOUR_AGE_TAGS);
    rule_t r = {};
    // The trailing body_conds has to be checked in antec itself, since the printed rule leaves
    // nonterminals out.
    ASSERT_EQ(make_clean_rule(&refiner, intern_symbol("no"),
                              form({num(AGE, OPLE, 30), sym(COLOUR, OPEQ, "red")}), &r),
              1);
    EXPECT_EQ(r.cl, intern_symbol("no"));
    ASSERT_EQ(vmax(r.antec), 3);
    EXPECT_EQ(vref(gsym_t, r.antec, 2)->nonterm, intern_symbol("body_conds"));
    free_rule(&r);
}

// A suppressed attribute is in no rule of the grammar, so no refinement ends on it.
TEST_F(Rules, MakeCleanRuleFailsOnSuppressedAttribute) {
    load("yes, no.\ncolour: red, green, blue.\nage: suppressed continuous.\n");
    rule_t r = {};
    // Here the first condition is matched and the second fails, while the next call fails at once.
    // A failed call leaves no vectors in r, so it can be reused without free_rule.
    EXPECT_EQ(make_clean_rule(&refiner, nullptr, form({sym(COLOUR, OPEQ, "red"), num(AGE, OPLE, 30)}), &r),
              0);
    EXPECT_EQ(make_clean_rule(&refiner, nullptr, form({num(AGE, OPLE, 30)}), &r), 0);
    ASSERT_EQ(make_clean_rule(&refiner, nullptr, form({sym(COLOUR, OPEQ, "red")}), &r), 1);
    EXPECT_EQ(rule_text(&r), "yes :- colour=red (0/0).");
    free_rule(&r);
}

// A grammar that fixes the order of conditions: colour can only come after age.
TEST_F(Rules, MakeCleanRuleFollowsTheGrammarOrder) {
    load(COLOUR_AGE_TAGS,
         "body --> first, second .\nfirst --> . | age <= * .\nsecond --> . | colour = * .\n");
    rule_t r = {};
    ASSERT_EQ(make_clean_rule(&refiner, nullptr, form({num(AGE, OPLE, 3), sym(COLOUR, OPEQ, "red")}), &r), 1);
    EXPECT_EQ(rule_text(&r), "yes :- age<=3, colour=red (0/0).");
    free_rule(&r);
    // Placing colour first gives the form first colour=red. Expanding first then puts age to the
    // left of colour, so the last condition is still colour and the age condition finds no match.
    EXPECT_EQ(make_clean_rule(&refiner, nullptr, form({sym(COLOUR, OPEQ, "red"), num(AGE, OPLE, 3)}), &r), 0);
}

// The generalisations of r, each as "form;derivation".
std::vector<std::string> generalization_listing(const rule_t *r) {
    // A refiner of its own keeps the listing apart from the fixture's generations. The candidates
    // live in its storage, so they are turned into strings before it is freed.
    refiner_t refiner = {.grammar = &Process_grammar};
    generalize_rule(&refiner, r->cl, r->antec, r->deriv);
    std::vector<std::string> got;
    for (int j = 0; j < num_generalizations(&refiner); j++) {
        // A new capture for each j makes every entry start empty.
        OutCapture out;
        print_form(generalization(&refiner, j));
        std::fputc(';', Out);
        print_deriv(derivation(&refiner, j));
        got.push_back(out.text());
    }
    free_refiner(&refiner);
    return got;
}

}  // namespace

// Rules rebuilt here are simplified afterwards (option -A on noisy data): the extra first step
// must replay. Under the default grammar it turns body into body_conds and then body_conds into
// itself, so the generalisations hold body_conds twice.
TEST_F(Rules, CleanRuleCanBeGeneralized) {
    load(COLOUR_AGE_TAGS);
    rule_t r = {};
    ASSERT_EQ(make_clean_rule(&refiner, nullptr, form({num(AGE, OPLE, 30), sym(COLOUR, OPEQ, "red")}), &r),
              1);
    // There is one entry for each step that expanded a nonterminal able to derive the empty form,
    // with that step's subtree collapsed. Steps 0@0, 0@0, 2@0 and 2@1 qualify; those expanding
    // cond, cond_age and cond_colour do not, so eight steps give four entries.
    const std::vector<std::string> want = {" body;", " body_conds; 0@0", " body_conds; 0@0 0@0",
                                           " age<=30 body_conds; 0@0 0@0 2@0 4@0 6@0"};
    EXPECT_EQ(generalization_listing(&r), want);
    free_rule(&r);
}

// Regression: the extra first step replays only when Grammar[0] has a one-symbol rhs. Below,
// Grammar[0] is "attrs --> ." (empty) or "body --> first, second ." (two symbols): a rebuilt rule
// must still replay, so its generalisations come out instead of a step outside the form.
class CleanRuleReplay : public Rules {
  protected:
    std::vector<std::string> generalizations_of_rebuilt(const char *grammar) {
        load(COLOUR_AGE_TAGS, grammar);
        rule_t r = {};
        // EXPECT_EQ is used because the function returns a value, which ASSERT_EQ does not permit.
        EXPECT_EQ(make_clean_rule(&refiner, nullptr, form({num(AGE, OPLE, 30)}), &r), 1);
        std::vector<std::string> got = generalization_listing(&r);
        free_rule(&r);
        return got;
    }
};

TEST_F(CleanRuleReplay, FirstGrammarRuleWithEmptyRhs) {
    // Sorting puts the attrs rules before body, so body --> attrs is rule 2. The derivation starts
    // directly with 2@0, without an extra step, hence attrs appears only once.
    const std::vector<std::string> want = {" body;", " attrs; 2@0"};
    EXPECT_EQ(generalizations_of_rebuilt("body --> attrs .\nattrs --> . | cond, attrs .\n"), want);
}

TEST_F(CleanRuleReplay, FirstGrammarRuleWithTwoSymbols) {
    // Only first was expanded, to age<=30, and second is still a nonterminal in the rule.
    // Collapsing the step on first gives first second, reached by 0@0 alone.
    const std::vector<std::string> want = {" body;", " first second; 0@0"};
    EXPECT_EQ(generalizations_of_rebuilt(
                  "body --> first, second .\nfirst --> . | age <= * .\nsecond --> . | colour = * .\n"),
              want);
}
