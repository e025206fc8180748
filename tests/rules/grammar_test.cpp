// Tests of reading, indexing and printing grammars.
#include "rules/grammar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/symbols.h"
#include "data/names.h"
#include "rules/grammar_fixture.h"
#include "support/out_capture.h"
#include "support/process_grammar.h"

namespace {

// One grammar file and what reading it must leave behind. The names are the same for all rows, so
// a row varies just the text.
struct read_case {
    const char *name;
    const char *text;  // the grammar file
    int ok;            // load_grammar's result
    int level;         // Max_rule_level afterwards
    std::string want;  // diagnostics, then the listing when ok
};

// A std::string, so that rows can join it with +. Both strings must stay above Read_cases, because
// objects in one source file are initialized in the order they are defined.
const std::string DEFAULT = DEFAULT_LISTING;
// Drops the first line, body --> body_conds, for rows whose file gives body a rule of its own.
const std::string DEFAULT_AFTER_BODY = DEFAULT.substr(DEFAULT.find('\n') + 1);

const read_case Read_cases[] = {
    {"empty_file", "", 1, 0, DEFAULT},
    {"comment_only", "% nothing to shape\n", 1, 0, DEFAULT},
    {"alternatives_levels_and_empty_alternative_first",
     "body --> body_conds .\n"
     "body_conds --> . | cond, body_conds .\n"
     "cond --> cond_age | cond_colour .\n"
     "cond_age --> age <= * | age >= * .\n"
     "! cond_colour --> colour = * .\n",
     1, 1,
     "body --> body_conds.\n"
     "body_conds --> .\n"
     "body_conds --> cond,body_conds.\n"
     "cond --> cond_age.\n"
     "cond --> cond_colour.\n"
     "cond_age --> age<='*'.\n"
     "cond_age --> age>='*'.\n"
     "!cond_colour --> colour='*'.\n"},
    {"two_marks", "!! body --> body_conds .\n", 1, 2, "!!body --> body_conds.\n" + DEFAULT_AFTER_BODY},
    {"a_later_lower_level_keeps_the_largest", "!! body --> body_conds .\n! x --> .\n", 1, 2,
     "!!body --> body_conds.\n" + DEFAULT_AFTER_BODY + "!x --> .\n"},
    {"empty_alternative_between_others", "body --> x .\nx --> cond_age | . | cond_colour .\n", 1, 0,
     "body --> x.\n"
     "cond_age --> age<='*'.\n"
     "cond_age --> age>='*'.\n"
     "cond_colour --> colour='*'.\n"
     "x --> cond_age.\n"
     "x --> .\n"
     "x --> cond_colour.\n"},
    {"empty_rhs", "body --> .\n", 1, 0, "body --> .\n"},
    {"fixed_values_missing_value_and_attribute_comparison",
     "body --> colour = red, age >= 30, colour != ?, age <= age, tags !~ urgent, tags ~ 'a b' .\n", 1, 0,
     "body --> colour=red,age>=30,colour!=?,age<=age,tags !~ urgent,tags ~ 'a b'.\n"},
    {"sorted_by_name_keeping_file_order",
     "zeta --> cond_tags .\nbody --> zeta | body_conds .\nzeta --> cond_colour .\n", 1, 0,
     "body --> zeta.\nbody --> body_conds.\n" + DEFAULT_AFTER_BODY +
         "zeta --> cond_tags.\nzeta --> cond_colour.\n"},
    {"number_as_lhs", "3 --> cond_age .\n", 1, 0,
     "g.gram:1: illegal gramar rule right hand-side\n'\?\?\?\?' --> cond_age.\n" + DEFAULT},
    {"attribute_as_lhs", "\nage --> cond_age .\n", 1, 0,
     "g.gram:2: illegal gramar rule right hand-side\n'\?\?\?\?' --> cond_age.\n" + DEFAULT},
    {"number_in_rhs", "body --> 3, body_conds .\n", 1, 0, "g.gram:1: illegal grammar symbol 3\n" + DEFAULT},
    {"number_as_operator", "body --> age 30 red .\n", 1, 0,
     "g.gram:1: expected an operator\nbody --> age=red.\n"},
    {"attribute_as_operator", "body --> age colour 5 .\n", 1, 0,
     "g.gram:1: expected an operator\nbody --> age=5.\n"},
    {"wrong_arrow", "body -> body_conds .\n", 1, 0,
     "g.gram:1: expected the token '-->' but saw '->'\n" + DEFAULT},
    {"premature_end", "body --> body_conds", 1, 0, "g.gram:1: premature end of file\n" + DEFAULT},
    {"condition_without_blanks_is_a_nonterminal", "body --> colour=red .\n", 0, 0,
     "error: undefined nonterminal colour=red\nerror: grammar is incomplete\n"},
    {"undefined_nonterminal", "body --> cond, whatever .\n", 0, 0,
     "error: undefined nonterminal whatever\nerror: grammar is incomplete\n"},
};

class GrammarRead : public GrammarTest {};

// The rows run one after another on the same names without a reset, so a load also has to clear
// what the row before it left in the grammar.
TEST_F(GrammarRead, FileTextGivesDiagnosticsAndListing) {
    load_names_text(COLOUR_AGE_TAGS);
    for (const read_case &c : Read_cases) {
        SCOPED_TRACE(c.name);
        // Rows with faulty files raise the count, so it is cleared before the next one.
        Error_count = 0;
        int ok = -1;
        EXPECT_EQ(read_text(c.text, &ok), c.want);
        EXPECT_EQ(ok, c.ok);
        // Checked for failed reads too: the level comes from the marks in the file, and these are
        // 0 in the rows that fail.
        EXPECT_EQ(Max_rule_level, c.level);
        if (ok) expect_consistent_index();
    }
}

TEST_F(GrammarRead, MissingFileWarnsOnlyWhenTheOptionNamedIt) {
    load_names_text(COLOUR_AGE_TAGS);
    int ok = 0;
    EXPECT_EQ(read_text(nullptr, &ok, 0),
              "warning: can't open grammar file g.gram--using defaults\n" + DEFAULT);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(read_text(nullptr, &ok, 1), DEFAULT);
    EXPECT_EQ(ok, 1);
    // A missing file is a warning, so it does not count as an error in either mode.
    EXPECT_EQ(Error_count, 0);
}

// The nonterminals of one read must not leak into the next: completion asks whether a symbol
// is a nonterminal yet, so a stale kind would skip default rules or hide an undefined name.
TEST_F(GrammarRead, EveryReadStartsClean) {
    load_names_text(COLOUR_AGE_TAGS);
    int ok = 0;
    // Leaves a level of 2 and body with a rule of its own; the empty file read next must show
    // neither.
    read_text("!! body --> cond_age .\n", &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(Max_rule_level, 2);
    EXPECT_EQ(read_text("", &ok), DEFAULT);
    EXPECT_EQ(Max_rule_level, 0);
    // One rule for body, two for body_conds, three for cond, two for cond_age and one each for
    // cond_colour and cond_tags.
    EXPECT_EQ(vmax(Grammar), 10);

    const std::string undefined = "error: undefined nonterminal nope\nerror: grammar is incomplete\n";
    // Read twice on purpose: had the first read left nope a nonterminal, the second would not
    // report it.
    EXPECT_EQ(read_text("body --> nope .\n", &ok), undefined);
    EXPECT_EQ(read_text("body --> nope .\n", &ok), undefined);
    EXPECT_EQ(ok, 0);
    // A failed read must not block or alter the next one either.
    EXPECT_EQ(read_text("", &ok), DEFAULT);
    expect_consistent_index();
}

// Each load step does its own part only: the reader leaves the rules as the file gives them, an
// undefined nonterminal too, unindexed; the index adds whatever suppressed share it is handed.
TEST_F(GrammarRead, EachLoadStepDoesItsOwnPart) {
    load_names_text(COLOUR_AGE_TAGS);
    std::string path = grammar_fixture("body --> colour = red, age <= 30, elsewhere .\n");
    OutCapture out;
    // Calls the reader alone, without completion, so body is the one rule and no nonterminal has a
    // number yet.
    read_grammar_file(&Process_grammar, path.c_str(), 0);
    ASSERT_EQ(vmax(Grammar), 1);
    EXPECT_EQ(Num_nonterminals, 0);
    // The reader does not decide what an unknown name is; its kind stays open until a later step.
    EXPECT_EQ(intern_symbol("elsewhere")->type, SYM_UNDEFINED);
    // 7 stands for a suppressed share that no attribute here would give, which shows that indexing
    // adds the number as handed over. The two fixed conditions count 1 each, so the total is 9.
    EXPECT_EQ(index_grammar(&Process_grammar, data, 7), 1);
    EXPECT_EQ(Num_conditions, 2 + 7);
    EXPECT_EQ(Num_nonterminals, 2);  // body, and the reference without rules
    // Indexing numbers the undefined name without complaint. The report comes from completion,
    // which did not run here.
    EXPECT_EQ(out.text(), "");
}

// Stray punctuation, rules cut short and lone marks: every file ends, with a consistent index
// whenever the read succeeds.
TEST_F(GrammarRead, MalformedFilesEnd) {
    load_names_text(COLOUR_AGE_TAGS);
    // The texts stop or go wrong at different points of a rule: before the left-hand side, after
    // the arrow, after an operator, inside a quoted symbol. A reader that failed to move past a
    // token it cannot use would hang here.
    const char *const texts[] = {
        "|",
        "| | |",
        ". . .",
        "-->",
        "!",
        "! ! !",
        "!!!!",
        "x --> |",
        "x --> a |",
        "x --> cond ,",
        "x --> age",
        "x --> age <=",
        "x --> age <= 3 | | .",
        ", , ,",
        "x --> . . | y .",
        "x --> . | . | .",
        "'unclosed",
        "body --> body_conds . | cond .",
        "1 2 3",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Error_count = 0;
        int ok = -1;
        // The text written is ignored, as the exact diagnostics are covered by the table above.
        // What matters is that the call returns and gives a usable result.
        read_text(text, &ok);
        EXPECT_GE(ok, 0);
        if (ok) expect_consistent_index();
    }
}

// y has to show up as a rule of its own, not as part of the empty rule before it. The two rules
// for x stand apart in the file and are brought together in the listing, in file order.
TEST_F(GrammarRead, EmptyAlternativeDoesNotSwallowTheNextRule) {
    load_names_text(COLOUR_AGE_TAGS);
    int ok = 0;
    // After "x --> ." the next token starts the next rule, whether or not it is a "|".
    EXPECT_EQ(read_text("body --> x .\nx --> .\ny --> cond_age .\nx --> y .\n", &ok),
              "body --> x.\n"
              "cond_age --> age<='*'.\n"
              "cond_age --> age>='*'.\n"
              "x --> .\n"
              "x --> y.\n"
              "y --> cond_age.\n");
    // SetUp cleared the count and there was a single read, so any complaint about these rules
    // would show here.
    EXPECT_EQ(Error_count, 0);
}

// derives_empty is compared as a truth value, so it need not equal the stored flag.
struct empty_case {
    const char *nonterminal;
    int derives_empty;
};

// b is empty by its second rule, which makes a empty through b, b, and body through a. c always
// yields a condition. r stays unmarked: r --> r would justify itself only if r were already
// marked, and its other rule contains a condition. A greatest fixed point would mark r as well.
TEST_F(GrammarRead, DerivesEmptyIsTheLeastFixedPoint) {
    load_names_text(COLOUR_AGE_TAGS);
    int ok = 0;
    // a needs b twice and comes before b in number order; r only derives itself or a condition.
    read_text(
        "body --> a | r .\n"
        "a --> b, b .\n"
        "b --> c .\n"
        "b --> .\n"
        "c --> age <= * .\n"
        "r --> r .\n"
        "r --> b, age >= 3 .\n",
        &ok);
    ASSERT_EQ(ok, 1);
    const empty_case want[] = {{"a", 1}, {"b", 1}, {"body", 1}, {"c", 0}, {"r", 0}};
    EXPECT_EQ(Num_nonterminals, 5);
    for (const empty_case &c : want) {
        SCOPED_TRACE(c.nonterminal);
        int n = nonterm_number(c.nonterminal);
        ASSERT_GE(n, 0);
        EXPECT_EQ(Derives_empty[n] != 0, c.derives_empty != 0);
    }

    // The same flags for the default grammar: the empty rule of body_conds carries over to body,
    // while cond and its alternatives always end in a condition.
    read_text("", &ok);
    const empty_case defaults[] = {{"body", 1},     {"body_conds", 1},  {"cond", 0},
                                   {"cond_age", 0}, {"cond_colour", 0}, {"cond_tags", 0}};
    for (const empty_case &c : defaults) {
        SCOPED_TRACE(c.nonterminal);
        int n = nonterm_number(c.nonterminal);
        ASSERT_GE(n, 0);
        EXPECT_EQ(Derives_empty[n] != 0, c.derives_empty != 0);
    }
}

// A plain reference for the marks: repeated passes in number order, each pass ending at the
// first nonterminal it marks, until a pass marks none.
static std::vector<int> derives_empty_by_passes() {
    // Indexed by nonterminal number, like Derives_empty, so the two can be compared element by
    // element.
    std::vector<int> marked(static_cast<size_t>(Num_nonterminals), 0);
    // pass_marked ends both inner loops at the first mark and also asks for another pass. Since
    // marks are never taken back, there is at most one pass per nonterminal plus a last one that
    // marks nothing.
    for (int pass_marked = 1; pass_marked;) {
        pass_marked = 0;
        for (int n = 0; n < Num_nonterminals && !pass_marked; n++) {
            if (marked[static_cast<size_t>(n)]) continue;
            for (int r = Nonterm_lo[n]; r < Nonterm_hi[n] && !pass_marked; r++) {
                vec_t *rhs = vref(grule_t, Grammar, r)->rhs;
                // Starts true, so a rule with no right-hand symbols counts as empty at once. This
                // is where the first mark comes from.
                bool empty = true;
                for (int j = 0; j < vmax(rhs); j++) {
                    const symbol_t *s = vref(gsym_t, rhs, j)->nonterm;
                    // A symbol without a nonterminal is a condition and cannot vanish. That test
                    // has to come first, because the second one follows the pointer.
                    if (s == nullptr || !marked[static_cast<size_t>(s->indx)]) empty = false;
                }
                if (empty) marked[static_cast<size_t>(n)] = pass_marked = 1;
            }
        }
    }
    return marked;
}

// Compares the flags set by the load with the plain reference on 200 random grammars, where loops,
// self-references and shared nonterminals turn up in mixtures that hand-written cases would miss.
TEST_F(GrammarRead, DerivesEmptyAgreesWithRepeatedPasses) {
    load_names_text(COLOUR_AGE_TAGS);
    // The fixed seed gives the same grammars on each run, so a failing trial number can be
    // reproduced.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; trial++) {
        SCOPED_TRACE(trial);
        std::string text;
        // Between one and eight nonterminals, with up to seven rules more than that. A small pool
        // makes cycles and repeated left-hand sides frequent.
        int pool = 1 + static_cast<int>(random() % 8);
        int rules = pool + static_cast<int>(random() % 8);
        for (int r = 0; r < rules; r++) {
            // Every nonterminal of the pool gets a rule, so completion never fails.
            text += "n" + std::to_string(r < pool ? r : static_cast<int>(random() % pool)) + " -->";
            // Zero to three symbols. Length 0 writes an empty rule, without which no nonterminal
            // of the pool could derive the empty list.
            int length = static_cast<int>(random() % 4);
            for (int j = 0; j < length; j++) {
                text += j > 0 ? ", " : " ";
                text += random() % 4 == 0 ? "age <= 1" : "n" + std::to_string(random() % pool);
            }
            text += " .\n";
        }
        int ok = 0;
        read_text(text.c_str(), &ok);
        ASSERT_EQ(ok, 1) << text;
        std::vector<int> want = derives_empty_by_passes();
        for (int n = 0; n < Num_nonterminals; n++)
            EXPECT_EQ(Derives_empty[n], want[static_cast<size_t>(n)]) << Nonterm_symbol[n]->name << "\n"
                                                                      << text;
    }
}

// A chain whose nonterminals are numbered in the order that needs one pass per mark.
TEST_F(GrammarRead, LongNullableChain) {
    load_names_text(COLOUR_AGE_TAGS);
    const int length = 3000;
    for (const char *end : {"", " age <= 1"}) {
        SCOPED_TRACE(end);
        std::string text;
        char line[64];
        for (int k = 0; k < length; k++) {
            // Five digits with leading zeros make name order, and so number order, agree with k.
            std::snprintf(line, sizeof line, "n%05d --> n%05d .\n", k, k + 1);
            text += line;
        }
        std::snprintf(line, sizeof line, "n%05d -->%s .\n", length, end);
        text += line;
        int ok = 0;
        read_text(text.c_str(), &ok);
        ASSERT_EQ(ok, 1);
        int marked = 0;
        // Adding up works as a count because the flags are 0 or 1. The empty ending gives 3001 + 2
        // = 3003 marks, the condition gives 2.
        for (int n = 0; n < Num_nonterminals; n++) marked += Derives_empty[n];
        // The chain, plus body and body_conds of the default grammar.
        EXPECT_EQ(marked, (*end == '\0' ? length + 1 : 0) + 2);
    }
}

// The file is empty, so the order comes from sorting alone: cond_age gets number 3 and cond_colour
// 4, although colour comes first in the names.
TEST_F(GrammarRead, NonterminalsAreNumberedInNameOrder) {
    load_names_text(COLOUR_AGE_TAGS);
    int ok = 0;
    read_text("", &ok);
    const char *const order[] = {"body", "body_conds", "cond", "cond_age", "cond_colour", "cond_tags"};
    ASSERT_EQ(Num_nonterminals, 6);
    for (int n = 0; n < 6; n++) EXPECT_STREQ(Nonterm_symbol[n]->name, order[n]);
    EXPECT_EQ(Nonterm_lo[1], 1);  // body_conds: rules 1 and 2
    // The upper bound is exclusive, so 3 is also where cond's rules begin.
    EXPECT_EQ(Nonterm_hi[1], 3);
}

// One grammar text and the number of conditions it should offer on the data prepared by the test.
struct conditions_case {
    const char *name;
    const char *text;
    int want;
};

// Wildcards count the values of their attribute on the data, fixed conditions count 1.
TEST_F(GrammarRead, NumConditionsCountsValuesOfWildcards) {
    load_names_text(COLOUR_AGE_TAGS);
    // tags gets its single value here, because its line in the names file lists none.
    add_attr_value(2, intern_symbol("urgent"));
    // Three examples but two distinct ages, so a wildcard on age counts 2.
    add_numbers(1, {1, 2, 2});
    add_numbers(-1, {0});  // an example whose age is missing
    // The default grammar gives 3 colours, 2 ages for <=, 2 for >= and 1 tag, which makes 8. In
    // the second row red and 4 are fixed and count 1 each, though no example has age 4, and age <=
    // * adds 2, making 4. The last row has no condition to count.
    const conditions_case cases[] = {
        {"default", "", 3 + 2 + 2 + 1},
        {"fixed_and_wildcard", "body --> colour = red, age <= *, age >= 4 .\n", 1 + 2 + 1},
        {"no_condition", "body --> .\n", 0},
    };
    for (const conditions_case &c : cases) {
        SCOPED_TRACE(c.name);
        int ok = 0;
        read_text(c.text, &ok);
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(Num_conditions, c.want);
    }
}

// One grammar symbol with the text expected from each of the two printers, and whether it is a
// wildcard condition.
struct print_case {
    const char *name;
    gsym_t g;
    const char *grammar_form;
    const char *hyp_form;
    bool wildcard;
};

class GsymPrint : public GrammarTest {};

// Takes the printer as a parameter so that both forms are captured alike. Out is read after the
// capture has begun, so the text lands there.
static std::string gsym_text(void (*print)(FILE *, const gsym_t *), const gsym_t *g) {
    OutCapture out;
    print(Out, g);
    return out.text();
}

TEST_F(GsymPrint, GrammarAndHypothesisForms) {
    load_names_text(COLOUR_AGE_TAGS);
    int ok = 0;
    read_text("", &ok);  // interns the operators and the wildcard
    atom_t red = symbol_atom(intern_symbol("red"));
    vec_t *set = new_vec(sizeof(psymbol_t), 1);
    psymbol_t members[] = {intern_symbol("red"), intern_symbol("blue")};
    for (psymbol_t s : members) vpush(set, &s);
    gsym_t with_set = gsym_condition(0, OPEQ, red);
    // The condition keeps its value red, but the set is what gets printed: [red,blue]. The symbol
    // merely points at the vector, which stays the test's to free.
    with_set.symbol_set = set;
    gsym_t null_op = gsym_condition(0, OPEQ, red);
    // Overwritten after construction, to reach the printers' branch for a condition without an
    // operator.
    null_op.op = OP_NONE;

    // The grammar form is tight and quotes what needs quoting, such as '*' and 'two words'. The
    // hypothesis form puts blanks around operators and leaves values unquoted, though nonterminals
    // stay quoted. Set operators already carry blanks in the grammar form, so the other form shows
    // two on either side.
    const print_case cases[] = {
        {"nonterminal", gsym_nonterm(intern_symbol("body_conds")), "body_conds", "body_conds", false},
        {"quoted_nonterminal", gsym_nonterm(intern_symbol("a=red")), "'a=red'", "'a=red'", false},
        {"threshold", gsym_condition(1, OPLE, number_atom(37.5)), "age<=37.5", "age <= 37.5", false},
        {"large_number", gsym_condition(1, OPGE, number_atom(1e20)), "age>=1e+20", "age >= 1e+20", false},
        // The hypothesis form keeps every digit its reader needs; the grammar form stays "%g".
        {"long_threshold", gsym_condition(1, OPLE, number_atom(1234.5678)), "age<=1234.57",
         "age <= 1234.5678", false},
        {"nominal", gsym_condition(0, OPEQ, red), "colour=red", "colour = red", false},
        {"not_equal", gsym_condition(0, OPNEQ, red), "colour!=red", "colour != red", false},
        {"in_set", gsym_condition(2, OPIN, symbol_atom(intern_symbol("x"))), "tags ~ x", "tags  ~  x", false},
        {"not_in_set", gsym_condition(2, OPOUT, symbol_atom(intern_symbol("x"))), "tags !~ x", "tags  !~  x",
         false},
        {"symbol_set", with_set, "colour=[red,blue]", "colour = [red,blue]", false},
        {"wildcard", gsym_condition(1, OPLE, symbol_atom(grammar_symbols().wildcard)), "age<='*'", "age <= *",
         true},
        {"quoted_value", gsym_condition(0, OPNEQ, symbol_atom(intern_symbol("two words"))),
         "colour!='two words'", "colour != two words", false},
        {"missing_value", gsym_condition(0, OPEQ, symbol_atom(intern_symbol("?"))), "colour=?", "colour = ?",
         false},
        {"null_op", null_op, "colour(null op)red", "colour (null op) red", false},
    };
    for (const print_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gsym_text(print_gsym, &c.g), c.grammar_form);
        EXPECT_EQ(gsym_text(print_gsym_hyp, &c.g), c.hyp_form);
        EXPECT_EQ(is_wildcard(&c.g), c.wildcard);
    }
    // Both printers accept a null pointer and write a placeholder for it.
    EXPECT_EQ(gsym_text(print_gsym, nullptr), "(null)");
    EXPECT_EQ(gsym_text(print_gsym_hyp, nullptr), "(null)");
    // Freed after the last print, since the copy of with_set in cases still points at it.
    free_vec(set);
}

}  // namespace
