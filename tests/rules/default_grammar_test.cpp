// Tests of completing a grammar with the default rules built from the names.
#include "rules/default_grammar.h"

#include <gtest/gtest.h>

#include <string>

#include "core/diagnostics.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "rules/grammar_fixture.h"
#include "rules/grammar_load.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

namespace {

// Opening rules shared by the expected listings below: body is a list of conditions that may be
// empty. Rows with other attributes or options append their own cond rules to it, and rows without
// a usable attribute expect exactly this text.
const char HEAD[] = "body --> body_conds.\nbody_conds --> .\nbody_conds --> cond,body_conds.\n";

// One row of the table: the names text, the two inequality options and a grammar text go in, and
// load_grammar's result and the text written come out. want is a std::string so that rows can join
// shared pieces with +.
struct default_case {
    const char *name;
    const char *names;
    int neq_nominal;   // -!n
    int neq_set;       // -!s
    // Null and "" differ: null removes the file before the read, while "" writes an empty one.
    const char *gram;  // the grammar file; null for none
    int ok;
    std::string want;  // diagnostics, then the listing when ok
};

// With two values a2!=x says the same as a2=y, so a != rule is expected for a3 alone, even with
// -!n on.
const char TWO_AND_THREE[] = "yes, no.\na2: x, y.\na3: p, q, r.\n";
// One attribute of each sort. Completion leaves both age and note out of cond, but the grammar
// file may still name the suppressed age, which then gets its usual <= and >= rules. Naming an
// ignored attribute ends the program, as a death test below shows.
const char SUPPRESSED_AND_IGNORED[] =
    "yes, no.\ncolour: red, green, blue.\nage: suppressed continuous.\nnote: ignore.\ntags: set.\n";
// Leaves cond without an alternative, so the expected listing is HEAD alone.
const char NOTHING_USABLE[] = "yes, no.\nage: suppressed continuous.\nnote: ignore.\n";

// In the listings the alternatives of cond follow the names file, while the groups of rules are
// sorted by left-hand side. That is why cond_age's rules come before cond_colour's, and why the
// neq_set row can simply add its rule after DEFAULT_LISTING: cond_tags sorts last. In
// file_defines_cond_age the file's single rule replaces both default age rules, yet cond still
// refers to cond_age.
const default_case Default_cases[] = {
    {"colour_age_tags", COLOUR_AGE_TAGS, 0, 0, nullptr, 1, DEFAULT_LISTING},
    {"neq_nominal_needs_three_values", TWO_AND_THREE, 1, 0, nullptr, 1,
     std::string(HEAD) + "cond --> cond_a2.\ncond --> cond_a3.\n"
                         "cond_a2 --> a2='*'.\ncond_a3 --> a3='*'.\ncond_a3 --> a3!='*'.\n"},
    {"no_neq_without_the_option", TWO_AND_THREE, 0, 0, nullptr, 1,
     std::string(HEAD) + "cond --> cond_a2.\ncond --> cond_a3.\ncond_a2 --> a2='*'.\ncond_a3 --> a3='*'.\n"},
    {"neq_set", COLOUR_AGE_TAGS, 0, 1, nullptr, 1,
     std::string(DEFAULT_LISTING) + "cond_tags --> tags !~ '*'.\n"},
    {"file_defines_cond_age", COLOUR_AGE_TAGS, 0, 0, "cond_age --> age <= 40 .\n", 1,
     std::string(HEAD) + "cond --> cond_colour.\ncond --> cond_age.\ncond --> cond_tags.\n"
                         "cond_age --> age<=40.\ncond_colour --> colour='*'.\ncond_tags --> tags ~ '*'.\n"},
    {"cond_of_no_attribute", COLOUR_AGE_TAGS, 0, 0, "body --> cond_x .\n", 0,
     "error: undefined nonterminal cond_x (x not an attribute)\nerror: grammar is incomplete\n"},
    {"cond_of_a_value", COLOUR_AGE_TAGS, 0, 0, "body --> cond_red .\n", 0,
     "error: undefined nonterminal cond_red (red not an attribute)\nerror: grammar is incomplete\n"},
    {"suppressed_and_ignored_are_left_out", SUPPRESSED_AND_IGNORED, 1, 1, nullptr, 1,
     std::string(HEAD) + "cond --> cond_colour.\ncond --> cond_tags.\n"
                         "cond_colour --> colour='*'.\ncond_colour --> colour!='*'.\n"
                         "cond_tags --> tags ~ '*'.\ncond_tags --> tags !~ '*'.\n"},
    {"suppressed_attribute_named_by_the_file", SUPPRESSED_AND_IGNORED, 0, 0, "body --> cond_age .\n", 1,
     "body --> cond_age.\ncond_age --> age<='*'.\ncond_age --> age>='*'.\n"},
    // With no usable attribute cond has no rule; completion must still end.
    {"nothing_usable", NOTHING_USABLE, 0, 0, nullptr, 1, HEAD},
    {"no_attributes", "yes, no.\n", 0, 0, "", 1, HEAD},
};

class DefaultGrammar : public GrammarTest {};

TEST_F(DefaultGrammar, ListingMatchesTable) {
    for (const default_case &c : Default_cases) {
        SCOPED_TRACE(c.name);
        // gtest runs SetUp and TearDown once per test, not per row, so they are called by hand to
        // give the row fresh symbols and an empty grammar. TearDown goes first because SetUp
        // overwrites the data pointer without freeing the old vector.
        TearDown();
        SetUp();
        load_names_text(c.names);
        // The options come after SetUp, which restores the default settings, and before the read,
        // which builds the default rules from them.
        Allow_neq_nominal = c.neq_nominal;
        Allow_neq_set = c.neq_set;
        int ok = -1;
        // Quiet is 1 because most rows have no grammar file, and the warning about that would
        // otherwise lead the text compared with want.
        EXPECT_EQ(read_text(c.gram, &ok, 1), c.want);
        EXPECT_EQ(ok, c.ok);
        if (ok) expect_consistent_index();
    }
}

// A rule-less cond still gets a number, with an empty range, so that the refinement operator
// can look up the reference in body_conds --> cond, body_conds.
TEST_F(DefaultGrammar, CondWithoutRulesIsAnEmptyNonterminal) {
    load_names_text(NOTHING_USABLE);
    // Attribute 0 is age, the first one after the class line. It gets three distinct values.
    add_numbers(0, {1, 2, 3});
    int ok = 0;
    read_text(nullptr, &ok, 1);
    ASSERT_EQ(ok, 1);
    int cond = nonterm_number("cond");
    ASSERT_GE(cond, 0);
    // An empty range has equal bounds, since the upper one is exclusive.
    EXPECT_EQ(Nonterm_lo[cond], Nonterm_hi[cond]);
    // cond has no rule at all, so nothing lets it derive the empty list. body can, through the
    // empty rule of body_conds.
    EXPECT_EQ(Derives_empty[cond], 0);
    EXPECT_NE(Derives_empty[nonterm_number("body")], 0);
    // Three values of age under both <= and >= would offer 3 * 2 = 6 conditions. The grammar
    // itself holds no condition, so the total is this suppressed share alone.
    EXPECT_EQ(Suppressed_conditions, 6);
    EXPECT_EQ(Num_conditions, 6);
}

// One row: the names, the data and the two counts expected after completion. want_conditions
// includes want_suppressed, so their difference is what the usable attributes offer.
struct suppressed_case {
    const char *name;
    const char *names;
    int neq_nominal;
    int attr;  // the attribute given numbers in the data, or -1
    std::vector<double> numbers;
    int want_suppressed;
    int want_conditions;
};

TEST_F(DefaultGrammar, SuppressedConditionsCountWhatTheAttributesWouldOffer) {
    // In the first row twelve numbers hold ten distinct values, so two operators give 20, and
    // three colours make 23. With -!n a suppressed nominal of three values counts 3 * 2 = 6, but
    // one of two values stays at 2, as no != rule would exist for it. The last row counts the
    // distinct numbers 5, 6 and 7 once each, giving 3, plus 2 for d.
    const suppressed_case cases[] = {
        {"continuous_ten_values",
         "yes, no.\ncolour: red, green, blue.\nage: suppressed continuous.\n",
         0,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 3},
         20,
         23},
        {"ignored_adds_nothing", "yes, no.\ncolour: red, green, blue.\nnote: ignore.\n", 0, 1, {1, 2}, 0, 3},
        {"nominal_three_values_with_neq", "yes, no.\nc: suppressed p, q, r.\nd: x, y.\n", 1, -1, {}, 6, 8},
        {"nominal_three_values", "yes, no.\nc: suppressed p, q, r.\nd: x, y.\n", 0, -1, {}, 3, 5},
        {"nominal_two_values_with_neq", "yes, no.\nc: suppressed p, q.\nd: x, y.\n", 1, -1, {}, 2, 4},
        {"suppressed_ignore_counts_its_numbers",
         "yes, no.\nnote: suppressed ignore.\nd: x, y.\n",
         0,
         0,
         {5, 6, 6, 7},
         3,
         5},
    };
    for (const suppressed_case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        load_names_text(c.names);
        Allow_neq_nominal = c.neq_nominal;
        // The rows with -1 leave the data empty: nominal values are counted from the names file,
        // so no examples are needed.
        if (c.attr >= 0) add_numbers(c.attr, c.numbers);
        int ok = 0;
        read_text(nullptr, &ok, 1);
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(Suppressed_conditions, c.want_suppressed);
        EXPECT_EQ(Num_conditions, c.want_conditions);
    }
}

class DefaultGrammarDeathTest : public GrammarTest {};

// The file's reference to cond_note makes completion look for rules for an ignored attribute,
// which has no field type it can build conditions from.
TEST_F(DefaultGrammarDeathTest, IgnoredAttributeNamedByTheFileIsFatal) {
    load_names_text("yes, no.\nnote: ignore.\n");
    std::string path = grammar_fixture("body --> cond_note .\n");
    // The block runs in a child process, so neither the exit nor the change of Out reaches this
    // one. Out is pointed at stderr because gtest matches the message against the child's stderr.
    EXPECT_EXIT(
        {
            Out = stderr;
            load_grammar(&Process_grammar, path.c_str(), 1, data, &Settings);
        },
        ::testing::ExitedWithCode(1), "fatal: unknown field type");
}

struct kind_conflict_case {
    const char *names;
    const char *message;
};
// Symbols that completion would make nonterminals, already of another kind in the names.
const kind_conflict_case Kind_conflicts[] = {
    {"yes, no.\ncolour: body, red.\n",
     "fatal: symbol 'body' is used as type 'nonterminal' and also as type 'attribute or set value'"},
    {"cond, no.\ncolour: red, green.\n",
     "fatal: symbol 'cond' is used as type 'nonterminal' and also as type 'class'"},
    {"yes, no.\ncolour: red, cond_colour.\n",
     "fatal: symbol 'cond_colour' is used as type 'nonterminal' and also as type 'attribute or set value'"},
    {"yes, no.\nbody_conds: red, green.\n",
     "fatal: symbol 'body_conds' is used as type 'nonterminal' and also as type 'attribute'"},
};

TEST_F(DefaultGrammarDeathTest, SymbolOfAnotherKindCannotBecomeANonterminal) {
    for (const kind_conflict_case &c : Kind_conflicts) {
        SCOPED_TRACE(c.names);
        reset_names();  // each case's symbols start without a kind
        load_names_text(c.names);
        // An empty file is enough: completion itself turns body, body_conds, cond and cond_colour
        // into nonterminals, and that is where the clash arises.
        std::string path = grammar_fixture("");
        EXPECT_EXIT(
            {
                Out = stderr;
                load_grammar(&Process_grammar, path.c_str(), 1, data, &Settings);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

// Grammars whose start symbol derives no finite list of conditions: rules grown from them would
// unfold without end.
const char *const Endless_grammars[] = {
    "body --> body .\n",
    "body --> cond, body .\n",
    "body --> n1 .\nn1 --> n2 .\nn2 --> n1 .\n",
};

// In the second grammar cond does come to an end, but each body still needs another body. The
// third hides the loop behind two other names, so looking at body's own rules would not find it.
TEST_F(DefaultGrammarDeathTest, StartSymbolMustDeriveAFiniteForm) {
    load_names_text(COLOUR_AGE_TAGS);
    for (const char *text : Endless_grammars) {
        SCOPED_TRACE(text);
        std::string path = grammar_fixture(text);
        EXPECT_EXIT(
            {
                Out = stderr;
                load_grammar(&Process_grammar, path.c_str(), 1, data, &Settings);
            },
            ::testing::ExitedWithCode(1), "fatal: start symbol body derives no finite list of conditions");
    }
    // A loop beside a way out is fine.
    int ok = 0;
    // The empty alternative ends the recursion after any number of conditions. The load is
    // expected to succeed, so it runs in this process.
    read_text("body --> cond, body | .\n", &ok);
    EXPECT_EQ(ok, 1);
}

}  // namespace
