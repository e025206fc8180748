// Reading hypothesis files: every condition form the learner writes comes back as the same
// condition, thresholds compare with data values as the data file writes them, names that the
// names file must quote stay whole, and every malformed file is refused with its message.
#include "learn/hypothesis_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/bags.h"
#include "data/loader.h"
#include "data/names.h"
#include "learn/learn_fixture.h"
#include "rules/grammar.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "support/fixture.h"
#include "support/out_capture.h"

namespace {

class HypothesisFileTest : public LearnTest {
  protected:
    std::vector<concept_t *> made;
    void TearDown() override {
        for (concept_t *h : made) {
            free_hypothesis(h);
            safe_free(h);
        }
        made.clear();
        LearnTest::TearDown();
    }
    concept_t *keep(concept_t *h) {
        if (h != nullptr) made.push_back(h);
        return h;
    }
    // The hypothesis file holding text, read; *messages gets what the reader wrote.
    concept_t *read_text(const std::string &name, const std::string &text, std::string *messages,
                         std::string *path_out = nullptr) {
        std::string path = write_fixture(name, text);
        if (path_out != nullptr) *path_out = path;
        OutCapture out;
        int opened = 0;
        concept_t *h = keep(read_hypothesis_file(path.c_str(), &opened));
        EXPECT_EQ(opened, 1);
        *messages = out.text();
        return h;
    }
    static std::string file_of(const concept_t *h) {
        OutCapture out;
        write_hypothesis(Out, h);
        return out.text();
    }
};

// The conditions of form (nonterminals left out), each as its bytes with the set's members in
// place of the set's address.
std::vector<std::string> conditions(const vec_t *form) {
    std::vector<std::string> out;
    for (int i = 0; i < vmax(form); i++) {
        gsym_t g = *vref(gsym_t, form, i);
        if (g.nonterm != nullptr) continue;
        std::string members;
        if (g.symbol_set != nullptr)
            for (int k = 0; k < vmax(g.symbol_set); k++)
                members += std::string(" ") + (*vref(psymbol_t, g.symbol_set, k))->name;
        g.symbol_set = nullptr;
        out.push_back(std::string(reinterpret_cast<const char *>(&g), sizeof g) + members);
    }
    return out;
}

TEST_F(HypothesisFileTest, EveryConditionFormComesBackAsWritten) {
    struct rule_case {
        const char *cls;
        const char *form;
        double p, n;
    };
    const rule_case Rules[] = {
        {"pos", "colour=red, body_conds, size<=37.5", 12, 1},
        {"neg", "colour!=green, size>=-4, width<=1000000, width>=2.5", 4, 0.5},
        {"pos", "tags~a, tags!~b", 3, 2},
        {"pos", "colour=[red blue], tags~[a c]", 7, 0},
        {"neg", "size<=width, colour=shade, size>=width, colour!=shade", 2, 1},
        {"pos", "colour=?, size=?, tags=*", 1, 0},
        {"neg", "", 5, 5},  // a rule without conditions need not be the last
    };
    concept_t *h = keep(new_hypothesis());
    for (const rule_case &c : Rules) {
        const vec_t *f = form(c.form);
        rule_t r = make_rule(intern_symbol(c.cls), vcopy(new_vec(sizeof(gsym_t), vmax(f)), f), c.p, c.n);
        vpush(h->rules, &r);
    }
    h->default_class = *vref(atom_t, loaded_classes(), 1);
    h->default_p = 40;
    h->default_n = 3;
    const std::string text = file_of(h);
    // The learner's own format, as the reader must take it.
    EXPECT_EQ(text,
              "pos 12 1 IF colour = red size <= 37.5 .\n"
              "neg 4 0.5 IF colour != green size >= -4 width <= 1e+06 width >= 2.5 .\n"
              "pos 3 2 IF tags  ~  a tags  !~  b .\n"
              "pos 7 0 IF colour = [red,blue] tags  ~  [a,c] .\n"
              "neg 2 1 IF size <= width colour = shade size >= width colour != shade .\n"
              "pos 1 0 IF colour = ? size = ? tags = * .\n"
              "neg 5 5 IF .\n"
              "neg 40 3 IF .\n"
              ".\n");
    std::string messages;
    concept_t *back = read_text("every_form.hyp", text, &messages);
    ASSERT_NE(back, nullptr) << messages;
    EXPECT_EQ(messages, "");
    EXPECT_EQ(file_of(back), text);
    ASSERT_EQ(vmax(back->rules), vmax(h->rules));
    for (int i = 0; i < vmax(h->rules); i++) {
        SCOPED_TRACE(Rules[i].form);
        const rule_t *want = vref(rule_t, h->rules, i), *got = vref(rule_t, back->rules, i);
        EXPECT_EQ(got->cl, want->cl);
        EXPECT_EQ(got->p, want->p);
        EXPECT_EQ(got->n, want->n);
        EXPECT_EQ(conditions(got->antec), conditions(want->antec));
    }
    EXPECT_EQ(back->default_class.sym, h->default_class.sym);
    EXPECT_EQ(back->res, FIRST);
}

// A threshold read as strtod reads it would be 0.29999999999999999 while the data's 0.3 is
// 0.30000000000000004: "size <= 0.3" would then miss the example whose size is written 0.3.
TEST_F(HypothesisFileTest, ThresholdsMeetDataValuesOfTheSameText) {
    std::string messages;
    concept_t *h = read_text(
        "thresholds.hyp",
        "pos 1 0 IF size <= 0.3 size >= 0.3 width <= 1.15 width >= 1.15 .\nneg 0 0 IF .\n.\n", &messages);
    ASSERT_NE(h, nullptr) << messages;
    vec_t *d = load_data(write_fixture("thresholds.data", "red, 0.3, 1.15, a, red, pos.\n").c_str(), MIP);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(vmax(d), 1);
    EXPECT_EQ(deciding_rule(h, dataset_examples(d)), 0);
    free_dataset(d);
}

// Names the names file writes in quotes are written bare in the hypothesis file: they are read
// by their whole text, and a symbol set's members keep their quotes.
TEST_F(HypothesisFileTest, NamesThatNeedQuotesStayWhole) {
    use_names("'<=50K', '>50K'.\nedu: '10th', 'HS-grad', 'some college'.\nage: continuous.\n");
    std::string messages;
    const std::string text =
        "<=50K 9 1 IF edu = 10th age <= 25 .\n"
        ">50K 4 0 IF edu = ['HS-grad','some college'] .\n"
        "<=50K 30 2 IF .\n.\n";
    concept_t *h = read_text("quoted.hyp", text, &messages);
    ASSERT_NE(h, nullptr) << messages;
    EXPECT_EQ(file_of(h), text);
    EXPECT_EQ(vref(rule_t, h->rules, 0)->cl, find_symbol("<=50K"));
    const vec_t *set = vref(gsym_t, vref(rule_t, h->rules, 1)->antec, 0)->symbol_set;
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(vmax(set), 2);
    EXPECT_EQ(*vref(psymbol_t, set, 1), find_symbol("some college"));
}

// Values of an attribute whose values the names file leaves to the data can be any name; a
// numbered value of a listed attribute is read by its text, not as a number.
TEST_F(HypothesisFileTest, ValuesTheNamesLeaveOpenAndNumberedValues) {
    use_names("pos, neg.\nkind: symbolic.\nsize: 1, 2, 3.\ntags: set.\n");
    std::string messages;
    concept_t *h = read_text(
        "open_values.hyp", "pos 2 0 IF kind = brandnew size = 2 tags  ~  7 .\nneg 1 0 IF .\n.\n", &messages);
    ASSERT_NE(h, nullptr) << messages;
    const vec_t *antec = vref(rule_t, h->rules, 0)->antec;
    EXPECT_EQ(vref(gsym_t, antec, 0)->value.sym, find_symbol("brandnew"));
    EXPECT_EQ(vref(gsym_t, antec, 1)->value.sym, find_symbol("2"));
    EXPECT_EQ(vref(gsym_t, antec, 2)->value.sym, find_symbol("7"));
}

// A value of a listed attribute that the names do not list came from the training data, as the
// learner takes it: it is read with a warning, and the condition covers the examples that have it.
TEST_F(HypothesisFileTest, ValuesOnlyTheTrainingDataBroughtAreReadWithAWarning) {
    std::string messages, path;
    concept_t *h = read_text(
        "unlisted.hyp", "pos 2 0 IF colour = teal .\npos 1 0 IF colour = [red,mauve] .\nneg 1 0 IF .\n.\n",
        &messages, &path);
    ASSERT_NE(h, nullptr) << messages;
    EXPECT_EQ(messages,
              at_path("warning: @:1: value teal of attribute colour is not listed in the names file\n"
                      "warning: @:2: value mauve of attribute colour is not listed in the names file\n",
                      path));
    EXPECT_EQ(Error_count, 0);
    EXPECT_EQ(vref(gsym_t, vref(rule_t, h->rules, 0)->antec, 0)->value.sym, find_symbol("teal"));
}

struct bad_case {
    const char *name;
    const char *text;
    const char *messages;  // "@" stands for the file's path
};
const bad_case Bad_files[] = {
    {"empty", "", "@:1: premature end of file\n"},
    {"no_final_period", "neg 1 0 IF .\n", "@:1: premature end of file\n"},
    {"unknown_class", "maybe 1 0 IF .\n.\n", "@:1: unknown class maybe\n"},
    {"quoted_class", "'pos' 1 0 IF .\n.\n", "@:1: unknown class 'pos'\n"},
    {"count_not_number", "pos 1 x IF .\n.\n", "@:1: count x is not a number of 0 or more\n"},
    {"count_too_large", "pos 1e400 0 IF .\n.\n", "@:1: count 1e400 is not a number of 0 or more\n"},
    {"count_negative", "pos 1 -2 IF .\n.\n", "@:1: count -2 is not a number of 0 or more\n"},
    {"count_nan", "pos nan 0 IF .\n.\n", "@:1: count nan is not a number of 0 or more\n"},
    {"count_infinite", "pos 1 inf IF .\n.\n", "@:1: count inf is not a number of 0 or more\n"},
    {"count_missing", "pos 1\n.\n", "@:1: premature end of line\n"},
    {"no_if", "pos 1 0 colour = red .\nneg 1 0 IF .\n.\n", "@:1: expected the token 'IF' but saw 'colour'\n"},
    {"if_missing_at_end", "pos 1 0\n.\n", "@:1: expected the token 'IF' but saw ''\n"},
    {"unknown_attribute", "pos 1 0 IF hue = red .\nneg 1 0 IF .\n.\n", "@:1: unknown attribute hue\n"},
    {"unknown_operator", "pos 1 0 IF colour == red .\nneg 1 0 IF .\n.\n", "@:1: unknown operator ==\n"},
    {"value_is_a_class", "pos 1 0 IF colour = neg .\nneg 1 0 IF .\n.\n",
     "@:1: unknown value neg of attribute colour\n"},
    {"class_as_value", "pos 1 0 IF tags ~ pos .\nneg 1 0 IF .\n.\n",
     "@:1: unknown value pos of attribute tags\n"},
    {"threshold_not_number", "pos 1 0 IF size <= big .\nneg 1 0 IF .\n.\n",
     "@:1: value big of attribute size is not a number\n"},
    {"threshold_half_number", "pos 1 0 IF size <= 12. .\nneg 1 0 IF .\n.\n",
     "@:1: value 12. of attribute size is not a number\n"},
    {"set_with_other_operator", "pos 1 0 IF colour != [red,blue] .\nneg 1 0 IF .\n.\n",
     "@:1: symbol set with operator !=: only = and ~ take one\n"},
    {"set_unclosed", "pos 1 0 IF colour = [red,blue .\nneg 1 0 IF .\n.\n",
     "@:1: bad symbol set [red,blue .\n"},
    {"set_text_after", "pos 1 0 IF colour = [red]x .\nneg 1 0 IF .\n.\n", "@:1: bad symbol set [red]x\n"},
    {"set_quote_unclosed", "pos 1 0 IF colour = ['red] .\nneg 1 0 IF .\n.\n",
     "@:1: bad symbol set ['red] .\n"},
    {"set_member_is_an_attribute", "pos 1 0 IF colour = [red,size] .\nneg 1 0 IF .\n.\n",
     "@:1: unknown value size of attribute colour\n"},
    {"condition_cut_short", "pos 1 0 IF colour =\nneg 1 0 IF .\n.\n", "@:1: premature end of line\n"},
    {"rule_without_period", "pos 1 0 IF colour = red\nneg 1 0 IF .\n.\n", "@:1: premature end of line\n"},
    {"text_after_rule", "neg 1 0 IF . x\n.\n", "@:1: expected the end of the line but saw 'x'\n"},
    {"text_after_final_period", "neg 1 0 IF .\n. x\n", "@:2: expected the end of the line but saw 'x'\n"},
    {"lines_after_the_end", "neg 1 0 IF .\n.\n\nneg 1 0 IF .\n", "@:4: text after the final '.'\n"},
    {"no_default_rule", "\n.\n", "@:2: no default rule before the final '.'\n"},
    {"default_with_conditions", "pos 1 0 IF colour = red .\n.\n",
     "@:2: the last rule is the default rule and must have no conditions\n"},
    {"nul_byte", "", "@:1: NUL character in the line\n"},  // text made in the test: it holds a NUL
    {"one_message_per_bad_line", "hue 1 0 IF .\n\npos 1 0 IF size <= x y .\nneg 1 0 IF .\n.\n",
     "@:1: unknown class hue\n@:3: value x of attribute size is not a number\n"},
};

TEST_F(HypothesisFileTest, MalformedFilesAreRefusedWithTheirMessages) {
    for (const bad_case &c : Bad_files) {
        SCOPED_TRACE(c.name);
        static const char Nul_text[] = "pos 1 0 IF\0 .\nneg 1 0 IF .\n.\n";
        std::string text = std::strcmp(c.name, "nul_byte") == 0 ? std::string(Nul_text, sizeof Nul_text - 1)
                                                                : std::string(c.text);
        Error_count = 0;  // each message counts: the cases together pass the error limit
        std::string messages, path;
        EXPECT_EQ(read_text(std::string("bad_") + c.name + ".hyp", text, &messages, &path), nullptr);
        EXPECT_EQ(messages, at_path(c.messages, path));
    }
}

// A file that cannot be opened gives no message: the caller names it.
TEST_F(HypothesisFileTest, MissingFileIsNotOpened) {
    OutCapture out;
    int opened = 1;
    EXPECT_EQ(read_hypothesis_file((::testing::TempDir() + "no_such.hyp").c_str(), &opened), nullptr);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(out.text(), "");
}

}  // namespace
