/*
 * Turns short texts into the names file, training examples and grammar file that the rules tests
 * need, and loads them into the process-wide symbols, settings and grammar. SetUp starts from
 * default settings and no names, and TearDown frees what a test built. Names have to be loaded
 * before examples are added, because an example gets one value per attribute. Reading a grammar
 * captures diagnostics and listing as one string, and the index helpers then look at the global
 * tables that the load filled.
 */
#include "rules/grammar_fixture.h"

#include <cstring>

#include "core/diagnostics.h"
#include "data/example.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "rules/grammar_load.h"
#include "support/fixture.h"
#include "support/out_capture.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

const char COLOUR_AGE_TAGS[] = "yes, no.\ncolour: red, green, blue.\nage: continuous.\ntags: set.\n";

// cond's alternatives keep the order of the names file, but the groups of rules are sorted by
// name, so cond_age comes before cond_colour.
const char DEFAULT_LISTING[] =
    "body --> body_conds.\n"
    "body_conds --> .\n"
    "body_conds --> cond,body_conds.\n"
    "cond --> cond_colour.\n"
    "cond --> cond_age.\n"
    "cond --> cond_tags.\n"
    "cond_age --> age<='*'.\n"
    "cond_age --> age>='*'.\n"
    "cond_colour --> colour='*'.\n"
    "cond_tags --> tags ~ '*'.\n";

void GrammarTest::SetUp() {
    set_default_settings();
    Error_count = 0;
    reset_names();
    data = new_vec(sizeof(example_t), 1);
}

void GrammarTest::TearDown() {
    // Rules point at symbols, so the grammar is reset before the names.
    reset_grammar(&Process_grammar);
    // An example owns its vector of values, which has to go before the vector of examples.
    for (int i = 0; i < vmax(data); i++) free_vec(vref(example_t, data, i)->inst);
    free_vec(data);
    reset_names();
}

// CTest runs the tests of this file in parallel processes: each test gets files of its own.
static std::string fixture_name(const char *suffix) {
    // The name is the same throughout one test, so a later write replaces the earlier file.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name() + suffix;
}

// A failed assertion leaves this function but not the calling test.
void GrammarTest::load_names_text(const char *text) {
    std::string path = write_fixture(fixture_name(".names"), text);
    ASSERT_EQ(load_names(path.c_str()), 1);
}

void GrammarTest::add_numbers(int attr, const std::vector<double> &numbers) {
    for (double x : numbers) {
        example_t e = {.inst = new_vec(sizeof(aval_t), 1),
                       .cls = symbol_atom(intern_symbol("yes")),
                       .weight = 1.0,
                       .natex_index = vmax(data)};
        // One value per attribute, in attribute order, keeps an index into inst equal to the
        // attribute's number. With attr -1 no index matches and the whole example is missing.
        for (int a = 0; a < attr_count(); a++) {
            aval_t v = {};
            v.kind = AV_MISSING;
            if (a == attr) {
                v.kind = AV_NUMBER;
                v.u.num = x;
            }
            vpush(e.inst, &v);
        }
        vpush(data, &e);
    }
}

static void replace_all(std::string *s, const std::string &from, const std::string &to) {
    // The search resumes behind the inserted text, so a replacement containing the searched text
    // cannot loop.
    for (size_t at = s->find(from); at != std::string::npos; at = s->find(from, at + to.size()))
        s->replace(at, from.size(), to);
}

// The capture starts before the load, so diagnostics come ahead of the listing. A null text
// removes the file, since an earlier read in the same test may have left one.
std::string GrammarTest::read_text(const char *text, int *ok, int quiet) {
    std::string path = ::testing::TempDir() + fixture_name(".gram");
    if (text != nullptr)
        write_fixture(fixture_name(".gram"), text);
    else
        std::remove(path.c_str());
    OutCapture out;
    *ok = load_grammar(&Process_grammar, path.c_str(), quiet, data, &Settings);
    if (*ok) print_grammar(&Process_grammar);
    std::string s = out.text();
    // The real path depends on the temporary directory and the test's name, so expected texts use
    // a fixed one.
    replace_all(&s, path, "g.gram");
    return s;
}

std::string GrammarTest::grammar_fixture(const char *text) {
    return write_fixture(fixture_name(".gram"), text);
}

void expect_consistent_index() {
    // next is where the following range must start; for the default grammar it runs 0, 1, 3, 6 and
    // so on.
    int next = 0;
    for (int n = 0; n < Num_nonterminals; n++) {
        const symbol_t *s = Nonterm_symbol[n];
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(s->type, SYM_NONTERMINAL) << s->name;
        EXPECT_EQ(s->indx, n) << s->name;
        // A range without rules covers nothing, so its position is not checked and next stays put.
        if (Nonterm_lo[n] == Nonterm_hi[n]) continue;  // a nonterminal without rules
        EXPECT_EQ(Nonterm_lo[n], next) << s->name;
        for (int r = Nonterm_lo[n]; r < Nonterm_hi[n]; r++)
            EXPECT_EQ(vref(grule_t, Grammar, r)->lhs, s) << s->name << " rule " << r;
        next = Nonterm_hi[n];
    }
    // Together with the checks above, this shows that no rule lies outside the ranges.
    EXPECT_EQ(next, vmax(Grammar));
}

// Compares names instead of interning, so asking about an absent name creates no symbol.
int nonterm_number(const char *name) {
    for (int n = 0; n < Num_nonterminals; n++)
        if (std::strcmp(Nonterm_symbol[n]->name, name) == 0) return n;
    return -1;
}
