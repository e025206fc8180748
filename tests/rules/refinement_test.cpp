// Tests of the refinement operator: the refinements of a form in generation order, levels, the
// generalisations with their derivations, and the checks on derivations that do not fit.
#include "rules/refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "rules/grammar.h"
#include "rules/grammar_fixture.h"
#include "support/out_capture.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

namespace {

// The hand-written grammar: a class-specific start symbol, a two-condition right-hand side, a
// fixed constant and a level-1 alternative. The defaults for body and cond are added to it.
const char HAND_GRAMMAR[] =
    "body_yes --> first, second .\n"
    "first --> . | age <= * , tags ~ * .\n"
    "second --> . | colour = red .\n"
    "! second --> colour = * .\n";
// Its rule numbers after sorting (the default rules sort in between):
// 0 body, 1-2 body_conds, 3 body_yes, 4-6 cond, 7-8 cond_age, 9 cond_colour, 10 cond_tags,
// 11 first --> ., 12 first --> age, tags, 13 second --> ., 14 colour=red, 15 !colour=*.

// The form that deriv gives from the start form of class cls; the caller frees it.
vec_t *replayed(const char *cls, const vec_t *deriv) {
    vec_t *form = new_vec(sizeof(gsym_t), 1), *next = new_vec(sizeof(gsym_t), 1);
    start_form(intern_symbol(cls), form);
    for (int i = 0; i < vmax(deriv); i++) {
        apply_step(&Process_grammar, form, vref(deriv_step_t, deriv, i), next);
        std::swap(form, next);
    }
    free_vec(next);
    return form;
}

class Refinement : public GrammarTest {
  protected:
    std::vector<vec_t *> owned;                         // vectors made by the helpers, freed after the test
    refiner_t refiner = {.grammar = &Process_grammar};  // the generations of the test

    void TearDown() override {
        for (vec_t *v : owned) free_vec(v);
        owned.clear();
        free_refiner(&refiner);
        set = nullptr;
        GrammarTest::TearDown();
    }
    void load(const char *grammar) {
        load_names_text(COLOUR_AGE_TAGS);
        int ok = 0;
        read_text(grammar, &ok, 1);
        ASSERT_EQ(ok, 1);
    }
    vec_t *steps(const std::vector<deriv_step_t> &list) {
        vec_t *v = new_vec(sizeof(deriv_step_t), 1);
        for (const deriv_step_t &s : list) vpush(v, &s);
        owned.push_back(v);
        return v;
    }
    // The form that deriv gives from the class's start form, with the constants of a grown
    // rule: age 30, colour the set [red,blue], tags the value x.
    vec_t *grown(const char *cls, const vec_t *deriv) {
        vec_t *form = replayed(cls, deriv);
        owned.push_back(form);
        for (int i = 0; i < vmax(form); i++) {
            gsym_t *g = vref(gsym_t, form, i);
            if (!is_wildcard(g)) continue;
            if (g->attr == 1) g->value = number_atom(30);
            if (g->attr == 2) g->value = symbol_atom(intern_symbol("x"));
            if (g->attr == 0) g->symbol_set = colour_set();
        }
        return form;
    }
    vec_t *colour_set() {
        if (set == nullptr) {
            set = new_vec(sizeof(psymbol_t), 2);
            psymbol_t red = intern_symbol("red"), blue = intern_symbol("blue");
            vpush(set, &red);
            vpush(set, &blue);
            owned.push_back(set);
        }
        return set;
    }
    vec_t *set = nullptr;
};

std::string form_text(const vec_t *form) {
    OutCapture out;
    print_form(form);
    return out.text();
}

std::string deriv_text(const vec_t *deriv) {
    OutCapture out;
    print_deriv(deriv);
    return out.text();
}

// Every candidate of the last generation as "form;derivation".
std::vector<std::string> candidates(const refiner_t *R) {
    std::vector<std::string> list;
    for (int i = 0; i < num_refinements(R); i++)
        list.push_back(form_text(refinement(R, i)) + ";" + deriv_text(derivation(R, i)));
    return list;
}

// The candidate's derivation, replayed from the start form of cls, gives the candidate's form
// up to the constants of conditions.
void expect_derivation_fits(const refiner_t *R, const char *cls, int i) {
    vec_t *form = replayed(cls, derivation(R, i));
    EXPECT_EQ(vmax(form), vmax(refinement(R, i))) << i;
    for (int k = 0; k < vmax(form) && k < vmax(refinement(R, i)); k++) {
        const gsym_t *a = vref(gsym_t, form, k), *b = vref(gsym_t, refinement(R, i), k);
        EXPECT_TRUE(a->nonterm == b->nonterm && a->attr == b->attr && a->op == b->op) << i << "@" << k;
    }
    free_vec(form);
}

TEST_F(Refinement, StartFormOfTheDefaultGrammarInOrder) {
    load(nullptr);
    vec_t *form = new_vec(sizeof(gsym_t), 1);
    owned.push_back(form);
    start_form(intern_symbol("yes"), form);
    refine_form(&refiner, form, nullptr, 0);
    const std::vector<std::string> want = {
        " body_conds; 0@0",
        "; 0@0 1@0",
        " cond body_conds; 0@0 2@0",
        " cond_colour body_conds; 0@0 2@0 3@0",
        " colour='*' body_conds; 0@0 2@0 3@0 8@0",
        " cond_age body_conds; 0@0 2@0 4@0",
        " age<='*' body_conds; 0@0 2@0 4@0 6@0",
        " age>='*' body_conds; 0@0 2@0 4@0 7@0",
        " cond_tags body_conds; 0@0 2@0 5@0",
        " tags ~ '*' body_conds; 0@0 2@0 5@0 9@0",
        " cond; 0@0 2@0 1@1",
    };
    EXPECT_EQ(candidates(&refiner), want);
    // An empty derivation vector is the same as none.
    refine_form(&refiner, form, steps({}), 0);
    EXPECT_EQ(candidates(&refiner), want);
}

// A rule used earlier in the derivation may be used again; only one chain may not reuse it.
TEST_F(Refinement, GrownFormReusesRulesOfItsDerivation) {
    load(nullptr);
    vec_t *deriv = steps({{0, 0}, {0, 2}, {0, 4}, {0, 6}});
    refine_form(&refiner, grown("yes", deriv), deriv, 0);
    std::vector<std::string> got = candidates(&refiner);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0], " age<=30; 0@0 2@0 4@0 6@0 1@1");
    EXPECT_EQ(got[1], " age<=30 cond body_conds; 0@0 2@0 4@0 6@0 2@1");
    EXPECT_EQ(got[6], " age<=30 age>='*' body_conds; 0@0 2@0 4@0 6@0 2@1 4@1 7@1");
    EXPECT_EQ(got[9], " age<=30 cond; 0@0 2@0 4@0 6@0 2@1 1@2");
    for (int i = 0; i < num_refinements(&refiner); i++) expect_derivation_fits(&refiner, "yes", i);
}

TEST_F(Refinement, FormOfConditionsOnlyHasNone) {
    load(nullptr);
    vec_t *deriv = steps({{0, 0}, {0, 2}, {0, 4}, {0, 6}, {1, 1}});
    vec_t *form = grown("yes", deriv);
    ASSERT_EQ(form_text(form), " age<=30");
    refine_form(&refiner, form, nullptr, 0);  // after a generation that took slots
    EXPECT_EQ(num_refinements(&refiner), 0);
    refine_form(&refiner, form, deriv, 5);
    EXPECT_EQ(num_refinements(&refiner), 0);
}

// Only the symbols a step inserted are expanded further: after first --> . the second that
// follows is not expanded in that chain, but on its own at the same position of the parent.
TEST_F(Refinement, HandGrammarLevelsAndClassStartSymbol) {
    load(HAND_GRAMMAR);
    const std::vector<std::string> level0 = {
        " first second; 3@0", " second; 3@0 11@0",           " age<='*' tags ~ '*' second; 3@0 12@0",
        " first; 3@0 13@1",   " first colour=red; 3@0 14@1",
    };
    std::vector<std::string> level1 = level0;
    level1.push_back(" first colour='*'; 3@0 15@1");
    vec_t *form = new_vec(sizeof(gsym_t), 1);
    owned.push_back(form);
    start_form(intern_symbol("yes"), form);
    ASSERT_EQ(form_text(form), " body_yes");
    const struct {
        int level;
        const std::vector<std::string> *want;
    } cases[] = {{0, &level0}, {1, &level1}, {2, &level1}, {0, &level0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        refine_form(&refiner, form, nullptr, c.level);
        EXPECT_EQ(candidates(&refiner), *c.want);
    }
    for (int i = 0; i < num_refinements(&refiner); i++) expect_derivation_fits(&refiner, "yes", i);
    // The other class has no start symbol of its own.
    start_form(intern_symbol("no"), form);
    EXPECT_EQ(form_text(form), " body");
}

TEST_F(Refinement, StartFormNeedsANonterminal) {
    load(nullptr);
    vec_t *form = new_vec(sizeof(gsym_t), 1);
    owned.push_back(form);
    intern_symbol("body_no");  // a symbol, but no nonterminal
    start_form(intern_symbol("no"), form);
    EXPECT_EQ(form_text(form), " body");
    start_form(intern_symbol("maybe"), form);
    EXPECT_EQ(form_text(form), " body");
    EXPECT_EQ(find_symbol("body_maybe"), nullptr);
}

// Candidates of one generation are overwritten by the next, in the same storage.
TEST_F(Refinement, SlotsAreReusedWithoutAllocating) {
    load(nullptr);
    vec_t *form = new_vec(sizeof(gsym_t), 1);
    owned.push_back(form);
    start_form(intern_symbol("yes"), form);
    auto storage = [this] {
        std::vector<void *> blocks = {refiner.slots->data};
        for (int i = 0; i < num_refinements(&refiner); i++) {
            blocks.push_back(refinement(&refiner, i));
            blocks.push_back(refinement(&refiner, i)->data);
            blocks.push_back(derivation(&refiner, i)->data);
        }
        return blocks;
    };
    refine_form(&refiner, form, nullptr, 0);
    std::vector<void *> first = storage();
    int slots = vmax(refiner.slots);
    refine_form(&refiner, form, nullptr, 0);
    EXPECT_EQ(storage(), first);
    vec_t *deriv = steps({{0, 0}, {0, 2}, {0, 4}, {0, 6}, {1, 2}, {1, 3}, {1, 8}});
    generalize_rule(&refiner, intern_symbol("yes"), grown("yes", deriv), deriv);
    generalize_rule(&refiner, intern_symbol("yes"), grown("yes", deriv), deriv);
    refine_form(&refiner, form, nullptr, 0);
    EXPECT_EQ(vmax(refiner.slots), slots);
    EXPECT_EQ(refiner.slots->data, first[0]);
}

struct generalize_case {
    const char *name;
    const char *grammar;  // null: the default grammar
    const char *cls;
    std::vector<deriv_step_t> deriv;
    const char *rule;  // the rule's form, as a check of the derivation
    std::vector<std::string> want;
};

const generalize_case Generalize_cases[] = {
    {"one_condition",
     nullptr,
     "yes",
     {{0, 0}, {0, 2}, {0, 4}, {0, 6}},
     " age<=30 body_conds",
     {" body;", " body_conds; 0@0"}},
    {"two_conditions_keep_the_constant",
     nullptr,
     "yes",
     {{0, 0}, {0, 2}, {0, 4}, {0, 6}, {1, 2}, {1, 3}, {1, 8}},
     " age<=30 colour=[red,blue] body_conds",
     {" body;", " body_conds; 0@0", " age<=30 body_conds; 0@0 2@0 4@0 6@0"}},
    {"symbol_set_kept",
     nullptr,
     "yes",
     {{0, 0}, {0, 2}, {0, 3}, {0, 8}, {1, 2}, {1, 4}, {1, 6}},
     " colour=[red,blue] age<=30 body_conds",
     {" body;", " body_conds; 0@0", " colour=[red,blue] body_conds; 0@0 2@0 3@0 8@0"}},
    // The trailing body_conds already deleted: its empty subtree is put back.
    {"empty_subtree_restored",
     nullptr,
     "yes",
     {{0, 0}, {0, 2}, {0, 4}, {0, 6}, {1, 1}},
     " age<=30",
     {" body;", " body_conds; 0@0", " age<=30 body_conds; 0@0 2@0 4@0 6@0"}},
    // A step right of the removed two-condition subtree moves back by one.
    {"step_after_the_subtree",
     HAND_GRAMMAR,
     "yes",
     {{0, 3}, {0, 12}, {2, 14}},
     " age<=30 tags ~ x colour=red",
     {" body_yes;", " first colour=red; 3@0 14@1", " age<=30 tags ~ x second; 3@0 12@0"}},
    // A step left of the removed subtree moves the subtree right.
    {"step_before_the_subtree",
     HAND_GRAMMAR,
     "yes",
     {{0, 3}, {1, 14}, {0, 12}},
     " age<=30 tags ~ x colour=red",
     {" body_yes;", " age<=30 tags ~ x second; 3@0 12@0", " first colour=red; 3@0 14@1"}},
    // An empty subtree left of a later step: the step moves right.
    {"step_after_an_empty_subtree",
     HAND_GRAMMAR,
     "yes",
     {{0, 3}, {0, 11}, {0, 14}},
     " colour=red",
     {" body_yes;", " first colour=red; 3@0 14@1", " second; 3@0 11@0"}},
};

TEST_F(Refinement, GeneralizationsMatchTable) {
    for (const generalize_case &c : Generalize_cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        load(c.grammar);
        vec_t *deriv = steps(c.deriv);
        vec_t *rule = grown(c.cls, deriv);
        ASSERT_EQ(form_text(rule), c.rule);
        generalize_rule(&refiner, intern_symbol(c.cls), rule, deriv);
        EXPECT_EQ(num_generalizations(&refiner), num_refinements(&refiner));
        std::vector<std::string> got;
        for (int j = 0; j < num_generalizations(&refiner); j++) {
            got.push_back(form_text(generalization(&refiner, j)) + ";" + deriv_text(derivation(&refiner, j)));
            expect_derivation_fits(&refiner, c.cls, j);
        }
        EXPECT_EQ(got, c.want);
    }
}

// A derivation tree kept beside the form: each gsym, and each place where a nonterminal derived
// the empty form, remembers the steps above it. The subtree of step i is then the run of items
// that have i among their ancestors, which gives the generalisations without any position
// arithmetic.
struct tree_item {
    gsym_t g;
    bool removed;                // a nonterminal that derived the empty form
    std::vector<int> ancestors;  // steps whose subtree holds this item
};

std::vector<tree_item> tree_of(const char *cls, const vec_t *deriv) {
    vec_t *start = new_vec(sizeof(gsym_t), 1);
    start_form(intern_symbol(cls), start);
    std::vector<tree_item> items = {{*vref(gsym_t, start, 0), false, {}}};
    free_vec(start);
    for (int i = 0; i < vmax(deriv); i++) {
        deriv_step_t s = *vref(deriv_step_t, deriv, i);
        size_t at = 0;  // the item at form position s.pos
        for (int live = -1;; at++)
            if (!items[at].removed && ++live == s.pos) break;
        tree_item parent = items[at];
        parent.ancestors.push_back(i);
        std::vector<tree_item> inserted;
        vec_t *rhs = vref(grule_t, Grammar, s.rule)->rhs;
        for (int k = 0; k < vmax(rhs); k++)
            inserted.push_back({*vref(gsym_t, rhs, k), false, parent.ancestors});
        if (inserted.empty()) inserted.push_back({parent.g, true, parent.ancestors});
        items.erase(items.begin() + static_cast<long>(at));
        items.insert(items.begin() + static_cast<long>(at), inserted.begin(), inserted.end());
    }
    return items;
}

// The form of the tree with the subtree of step i (or none, -1) collapsed into its nonterminal.
std::string collapsed_text(const std::vector<tree_item> &items, int i, const gsym_t *nonterm,
                           const vec_t *rule) {
    vec_t *form = new_vec(sizeof(gsym_t), 1);
    bool placed = false;
    int live = 0;  // position in the rule of the next item that was not removed
    for (const tree_item &item : items) {
        bool inside =
            i >= 0 && std::find(item.ancestors.begin(), item.ancestors.end(), i) != item.ancestors.end();
        if (inside && !placed) vpush(form, nonterm);
        placed = placed || inside;
        if (item.removed) continue;
        if (!inside) {
            // Conditions outside the collapsed part keep the constants the rule chose.
            gsym_t g = item.g;
            if (is_wildcard(&g)) {
                const gsym_t *chosen = vref(gsym_t, rule, live);
                g.value = chosen->value;
                g.symbol_set = chosen->symbol_set;
            }
            vpush(form, &g);
        }
        live++;
    }
    std::string text = form_text(form);
    free_vec(form);
    return text;
}

// Rules grown by random refinements under a grammar of nested nullable nonterminals; every
// generalisation must be the rule with one nullable subtree collapsed, with a derivation that
// replays to it.
TEST_F(Refinement, GeneralizationsAgreeWithTheDerivationTree) {
    load(
        "body --> a, b, c .\n"
        "a --> . | age <= *, a | b, tags ~ * .\n"
        "b --> . | colour = *, c | a, a .\n"
        "c --> . | cond_age, b .\n");
    std::mt19937 random(11);
    symbol_t *yes = intern_symbol("yes");
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE(trial);
        vec_t *form = new_vec(sizeof(gsym_t), 1), *deriv = new_vec(sizeof(deriv_step_t), 1);
        owned.push_back(form);
        owned.push_back(deriv);
        start_form(yes, form);
        for (int grow = static_cast<int>(random() % 7); grow > 0; grow--) {
            refine_form(&refiner, form, deriv, 0);
            if (num_refinements(&refiner) == 0) break;
            int pick = static_cast<int>(random() % static_cast<unsigned>(num_refinements(&refiner)));
            vcopy(form, refinement(&refiner, pick));
            vcopy(deriv, derivation(&refiner, pick));
            for (int k = 0; k < vmax(form); k++) {
                gsym_t *g = vref(gsym_t, form, k);
                if (is_wildcard(g)) g->value = number_atom(static_cast<double>(random() % 100));
            }
        }
        std::vector<tree_item> items = tree_of("yes", deriv);
        ASSERT_EQ(collapsed_text(items, -1, nullptr, form), form_text(form));
        std::vector<std::string> want;
        for (int i = 0; i < vmax(deriv); i++) {
            // Replaying the first i steps gives the nonterminal that step i expanded.
            vec_t *before = new_vec(sizeof(deriv_step_t), 1);
            for (int k = 0; k < i; k++) vpush(before, vref(deriv_step_t, deriv, k));
            vec_t *f = replayed("yes", before);
            gsym_t nonterm = *vref(gsym_t, f, vref(deriv_step_t, deriv, i)->pos);
            free_vec(f);
            free_vec(before);
            if (Derives_empty[nonterm.nonterm->indx])
                want.push_back(collapsed_text(items, i, &nonterm, form));
        }
        generalize_rule(&refiner, yes, form, deriv);
        std::vector<std::string> got;
        for (int j = 0; j < num_generalizations(&refiner); j++) {
            got.push_back(form_text(generalization(&refiner, j)));
            expect_derivation_fits(&refiner, "yes", j);
        }
        EXPECT_EQ(got, want) << form_text(form) << ";" << deriv_text(deriv);
    }
}

}  // namespace

TEST_F(Refinement, TracesAboveLevelThree) {
    load(HAND_GRAMMAR);
    vec_t *form = new_vec(sizeof(gsym_t), 1);
    owned.push_back(form);
    start_form(intern_symbol("yes"), form);
    vec_t *deriv = steps({{0, 3}, {0, 12}, {2, 14}});
    vec_t *rule = grown("yes", deriv);
    refiner.trace_level = 3;
    {
        OutCapture out;
        refine_form(&refiner, form, nullptr, 0);
        generalize_rule(&refiner, intern_symbol("yes"), rule, deriv);
        EXPECT_EQ(out.text(), "");
    }
    refiner.trace_level = 4;
    {
        OutCapture out;
        refine_form(&refiner, form, nullptr, 0);
        EXPECT_EQ(out.text(),
                  "// refining:  body_yes\n// refining:  first second\n// refining:  second\n"
                  "// refining:  age<='*' tags ~ '*' second\n// refining:  first\n"
                  "// refining:  first colour=red\n");
    }
    OutCapture out;
    generalize_rule(&refiner, intern_symbol("yes"), rule, deriv);
    EXPECT_EQ(out.text(),
              "delete at 0  body_yes; \n"
              "got [0-3] age<=30 tags ~ x colour=red; \n"
              "delete at 0  first second;  3@0\n"
              "got [0-2] age<=30 tags ~ x colour=red;  3@0 14@1\n"
              "delete at 2  age<='*' tags ~ '*' second;  3@0 12@0\n"
              "got [2-3] age<=30 tags ~ x colour=red;  3@0 12@0\n");
}

// Derivations that do not reproduce the form stop the program before any vector is overrun.
class RefinementDeathTest : public Refinement {};

TEST_F(RefinementDeathTest, DerivationThatDoesNotFit) {
    load(nullptr);
    vec_t *deriv = steps({{0, 0}, {0, 2}, {0, 4}, {0, 6}});
    vec_t *rule = grown("yes", deriv);
    symbol_t *yes = intern_symbol("yes");
    EXPECT_DEATH(generalize_rule(&refiner, yes, rule, steps({{0, 0}, {3, 2}})),
                 "a derivation step outside the form");
    EXPECT_DEATH(generalize_rule(&refiner, yes, rule, steps({{0, 0}, {0, 2}, {0, 4}, {0, 6}, {0, 6}})),
                 "a derivation step expands a condition");
    EXPECT_DEATH(generalize_rule(&refiner, yes, rule, steps({{0, 0}, {0, 2}, {0, 4}, {0, 6}, {1, 2}})),
                 "does not reproduce the rule's form");
    EXPECT_DEATH(generalize_rule(&refiner, yes, rule, steps({{0, 0}, {0, 1}})),
                 "does not reproduce the rule's form");
    vec_t *out = new_vec(sizeof(gsym_t), 1);
    owned.push_back(out);
    deriv_step_t no_rule = {.pos = 1, .rule = 10};
    EXPECT_DEATH(apply_step(&Process_grammar, rule, &no_rule, out), "r < vmax\\(G->Grammar\\)");
    vec_t *stale = new_vec(sizeof(gsym_t), 1);
    owned.push_back(stale);
    gsym_t elsewhere = gsym_nonterm(intern_symbol("elsewhere"));
    vpush(stale, &elsewhere);
    EXPECT_DEATH(refine_form(&refiner, stale, nullptr, 0), "Nonterm_symbol");
}

TEST_F(RefinementDeathTest, CandidatePassedBack) {
    load(nullptr);
    vec_t *form = new_vec(sizeof(gsym_t), 1);
    owned.push_back(form);
    start_form(intern_symbol("yes"), form);
    refine_form(&refiner, form, nullptr, 0);
    EXPECT_DEATH(refine_form(&refiner, refinement(&refiner, 2), derivation(&refiner, 2), 0),
                 "a candidate passed back");
}
