// Conditions tested on the value codes answer as the values do: per condition over edge values,
// thresholds at, between and outside the data's values, -0 and +0, missing values and symbols the
// data lack; and the walks that read the codes count, note and remove what they count, note and
// remove on the values.
#include "stats/coded_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "data/value_ranks.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/later_cover.h"
#include "stats/sampling.h"
#include "stats/stats_fixture.h"

namespace {

// Fixture for the tests on single forms. The value side of each comparison is covers_instance,
// which reads the instance itself; the coded side goes through code_form and the covers_coded
// family with the example's code row.
class CodedFormTest : public StatsTest {
  protected:
    // Builds its forms through form(), so it runs inside a test, where the fixture's names are set
    // up.
    std::vector<vec_t *> conditions();
};

// colour size width tags shade. Size has -0 and +0 (a mixed zero), huge and infinite values and
// missing ones; blue is no colour of the data; tags are sets, which take no column.
const std::vector<const char *> Coded_examples = {
    "0 pos : red -1 1 {a} red",       "1 neg : green -0 2 {} blue",  "2 pos : red 0 3 {b} green",
    "3 neg : ? 0.5 4 {a b} red",      "4 pos : green 3 5 {c} red",   "5 neg : red 3 6 {} blue",
    "6 pos : red 1e300 7 {a} green",  "7 neg : green ? 8 {b} red",   "8 pos : red 7 9 {} ?",
    "9 neg : green -5 10 {a} blue",   "10 pos : red 2 11 {c} red",   "11 neg : ? 2.5 12 {} green",
    "12 pos : green 0 13 {a} red",    "13 neg : red -0 14 {b} blue", "14 pos : green inf 15 {} red",
    "15 neg : red -inf 16 {a} green", "16 pos : green ? 17 {c} red", "17 neg : red 1 18 {} blue",
};

const double Inf = std::numeric_limits<double>::infinity();
// Steps through the size column from below to above: -5 is the lowest finite value, -6 falls
// between it and -inf, -0.5 between -1 and the zeros, 2.75 between 2.5 and 3, 9 between 7 and
// 1e300, and 2e300 between 1e300 and inf. NaN comes last, as it compares false with any number.
// The 19 entries are counted again in the floor on coded forms further down, so a change here
// needs a change there.
const double Thresholds[] = {-Inf, -6, -5, -1, -0.5, -0.0,  0.0,   0.25, 0.5,         1,
                             2.75, 3,  4,  7,  9,    1e300, 2e300, Inf,  std::nan("")};

// Every condition the table tests: each operator against each threshold on size, and the other
// kinds of condition, coded or not.
std::vector<vec_t *> CodedFormTest::conditions() {
    std::vector<vec_t *> out;
    for (const char *op : {"<=", ">=", "=", "!="})
        for (double x : Thresholds) {
            // The 1 is a placeholder that gets the condition parsed as a number comparison; the
            // next line puts the real threshold in its place.
            vec_t *f = form((std::string("size") + op + "1").c_str());
            // Writing the double straight into the condition keeps the sign of -0, the infinities
            // and NaN exact, whatever the parser of form texts would make of them.
            vref(gsym_t, f, 0)->value.num = x;
            out.push_back(f);
        }
    // Beyond the plain cases these mix kinds: a symbol against a number column and a number
    // against a symbol column, two attributes compared, a symbol set, nonterminals among
    // conditions, and a set test both before and after a number test, since a form may hold coded
    // and uncoded conditions in either order. The longest has four conditions, which bounds the
    // room a caller must give code_form.
    for (const char *text : {"colour=red",
                             "colour!=red",
                             "colour=blue",
                             "colour!=blue",
                             "colour=?",
                             "colour!=?",
                             "colour=*",
                             "size=?",
                             "size!=?",
                             "size=*",
                             "shade=?",
                             "size=red",
                             "size!=red",
                             "size<=red",
                             "colour<=1",
                             "tags~a",
                             "tags!~a",
                             "size<=width",
                             "colour=shade",
                             "colour=[red blue]",
                             "body_conds, colour=red, cond",
                             "colour=red, size>=0, width<=10",
                             "tags~a, size<=3",
                             "size<=3, tags~a",
                             "colour=red, width>=3, size<=2, size>=-1"})
        out.push_back(form(text));
    return out;
}

// Builds strings with one character per example for each form: what the values say, what the codes
// say, and whether the pass bits were right. Comparing whole strings makes a failure show which
// examples differ, by their position.
TEST_F(CodedFormTest, CodedConditionsAnswerAsTheValues) {
    vec_t *d = dataset(Coded_examples);
    rank_values(d);
    value_column_t size;
    ASSERT_TRUE(value_column(SIZE, &size));
    // Size holds both -0 and 0, which are equal as numbers although their bits differ, so the
    // column has to report a mixed zero. Without this check the zero thresholds could pass on a
    // column that lacks the case they are meant for.
    EXPECT_GE(size.mixed_zero, 0);
    value_column_t tags;
    EXPECT_FALSE(value_column(TAGS, &tags));
    // An example of another dataset has no row of this ranking: the values decide.
    const example_t stranger = *vref(example_t, dataset({"18 pos : red 3 5 {a} red"}), 0);
    ASSERT_EQ(value_code_row(&stranger), -1);
    // Eight conditions are room enough, as the longest form of the table has four. The room is
    // filled anew for each form, so a coded form is used up before the next one is coded.
    std::vector<coded_condition_t> room(8);
    int coded = 0;
    std::vector<vec_t *> all = conditions();
    for (size_t n = 0; n < all.size(); n++) {
        vec_t *f = all[n];
        SCOPED_TRACE(n);
        coded_form_t c = code_form(f, room.data());
        // Counts forms with at least one condition on codes, not conditions, so a form with three
        // coded conditions adds 1.
        coded += c.codes > 0;
        std::string want, got, passes;
        // Runs one step past the dataset on purpose: index vmax(d) stands for the stranger, whose
        // row is -1, so every form is also tried on an example without codes.
        for (int i = 0; i <= vmax(d); i++) {
            const example_t *e = i < vmax(d) ? vref(example_t, d, i) : &stranger;
            int row = value_code_row(e);
            want += covers_instance(f, e->inst) ? '1' : '0';
            got += covers_coded(&c, e, row) ? '1' : '0';
            // Each condition's pass bit as the condition alone covers the example.
            uint64_t bits = coded_passes(&c, e, row);
            bool same = true;
            for (int k = 0; k < vmax(f); k++) {
                const gsym_t *g = vref(gsym_t, f, k);
                bool alone = true;
                // A nonterminal has no test of its own on an instance, so its pass bit is expected
                // to be set for whatever example comes. Other conditions are copied into a form of
                // one and put to covers_instance.
                if (g->nonterm == nullptr) {
                    vec_t *one = own(new_vec(sizeof(gsym_t), 1));
                    vpush(one, g);
                    alone = covers_instance(one, e->inst) != 0;
                }
                // Bit k belongs to condition k in the order of the form. For "colour=red, size>=0,
                // width<=10" and a green example with size 3 and width 5, bit 0 must be clear and
                // bits 1 and 2 set: the bits go on past the first condition that fails.
                same = same && ((bits >> k & 1) != 0) == alone;
            }
            passes += same ? '1' : '0';
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(passes, std::string(want.size(), '1'));
    }
    // The numbers against number constants and the symbols by = and != are coded.
    EXPECT_GE(coded, 4 * 19 + 10);
}

// The block tests answer as the example-by-example ones over blocks of every length up to the
// largest, examples of another dataset (no row) among them: the pass bits, the covers, and the
// first of a list of forms that covers each example.
TEST_F(CodedFormTest, BlocksAnswerAsOneExampleAtATime) {
    vec_t *d = dataset(Coded_examples);
    rank_values(d);
    const example_t stranger = *vref(example_t, dataset({"18 pos : red 3 5 {a} red"}), 0);
    std::vector<example_t> walk;
    // The step of 7 shares no factor with the 18 examples, so the walk meets them in mixed order
    // and reaches all of them. Positions 11, 34, 57 and so on hold the stranger, which puts
    // examples without a row in the middle of blocks.
    for (int i = 0; i < 3 * COVER_BLOCK + 7; i++)
        walk.push_back(i % 23 == 11 ? stranger : *vref(example_t, d, i * 7 % vmax(d)));
    std::vector<int> row(walk.size());
    block_rows(walk.data(), static_cast<int>(walk.size()), true, row.data());
    std::vector<coded_form_t> forms;
    // Each form gets a room of its own because all of them are used together later. When the outer
    // vector grows it moves the inner ones, which keep their heap buffers, so the pointers already
    // given to code_form stay valid.
    std::vector<std::vector<coded_condition_t>> rooms;
    for (vec_t *f : conditions()) {
        rooms.emplace_back(vmax(f));
        coded_form_t c = code_form(f, rooms.back().data());
        // Forms with unsafe set are left out of the block calls. Their rooms stay behind unused,
        // so an index into forms is not an index into rooms, and n counts the kept forms.
        if (c.unsafe == 0) forms.push_back(c);
    }
    const int n = static_cast<int>(forms.size());
    // The result arrays below hold COVER_BLOCK entries, so that is the largest length allowed.
    // Blocks start at multiples of count and a remainder shorter than count is not walked; the
    // length of 1 reaches the whole walk.
    for (int count : {1, 5, COVER_BLOCK - 1, COVER_BLOCK})
        for (int at = 0; at + count <= static_cast<int>(walk.size()); at += count) {
            SCOPED_TRACE(testing::Message() << count << " examples from " << at);
            const example_t *e = &walk[static_cast<size_t>(at)];
            const int *r = &row[static_cast<size_t>(at)];
            uint64_t passes[COVER_BLOCK];
            unsigned char covered[COVER_BLOCK];
            for (int q = 0; q < n; q++) {
                coded_passes_block(&forms[q], e, r, count, passes);
                covers_block(&forms[q], e, r, count, covered);
                for (int b = 0; b < count; b++) {
                    // The one difference in contract: for an example without a row the block call
                    // gives 0 pass bits, while coded_passes asked alone works them out from the
                    // values. A caller of the block form must therefore look at the row before it
                    // trusts a 0.
                    ASSERT_EQ(passes[b], r[b] >= 0 ? coded_passes(&forms[q], &e[b], r[b]) : 0)
                        << q << " " << b;
                    // Covers have no such exception: for a row of -1 the block must still give the
                    // answer that covers_coded finds from the values.
                    ASSERT_EQ(covered[b], covers_coded(&forms[q], &e[b], r[b])) << q << " " << b;
                }
            }
            // From each start, the first form on that covers each example; none for those
            // skipped.
            unsigned char skip[COVER_BLOCK];
            // Marks the examples at 1, 4, 7 and so on, so skipped and searched ones alternate
            // inside a block; a block of one example has none skipped.
            for (int b = 0; b < count; b++) skip[b] = b % 3 == 1;
            // Starting at n leaves no form to try, so the answer must be n for all examples; n - 3
            // leaves just the last three forms. The casts give both entries of the inner list one
            // type, which a range-for over a braced list needs.
            for (int from : {0, n / 2, n - 3, n})
                for (const unsigned char *skipped :
                     {static_cast<const unsigned char *>(nullptr), const_cast<const unsigned char *>(skip)}) {
                    int first[COVER_BLOCK];
                    first_covering_block(forms.data(), from, n, e, r, count, first, skipped);
                    for (int b = 0; b < count; b++) {
                        // The reference answer is a plain scan from the start. It ends at n when
                        // no form covers the example, the same number that stands for a skipped
                        // one, so a caller cannot tell these two apart by the result.
                        int j = from;
                        while (j < n && !covers_coded(&forms[j], &e[b], r[b])) j++;
                        ASSERT_EQ(first[b], skipped != nullptr && skipped[b] ? n : j) << from << " " << b;
                    }
                }
        }
}

// A column of more ranks than a table of values takes reads the values of its ranks from their
// examples: the conditions coded on it answer as the values, at and between the data's values,
// at both zeros and outside the data.
TEST_F(CodedFormTest, WideColumnsCodeAsTheValues) {
    std::vector<std::string> rows;
    // The factor 7919 is prime and does not divide 70000, so i * 7919 % n takes each number from 0
    // to 69999 once, in scattered order, and the largest product, about 554 million, still fits an
    // int. Quarters less 100 then run from -100 to 17399.75, which gives nearly as many different
    // sizes as rows.
    const int n = 70000;
    for (int i = 0; i < n; i++) {
        char size[32];
        // Seventeen significant digits bring a double back unchanged when it is read. Rows 5 and 6
        // give up their place in the sequence to hold -0 and 0, so that the column has a mixed
        // zero.
        std::snprintf(size, sizeof size, "%.17g", i == 5 ? -0.0 : i == 6 ? 0.0 : (i * 7919 % n) / 4.0 - 100);
        rows.push_back(std::to_string(i) + (i % 3 ? " pos" : " neg") + " : red " + size + " 0 {} red");
    }
    // The pointers are taken once rows has stopped growing. A short string keeps its characters
    // inside the object, so a push_back that moved the strings would leave earlier pointers
    // dangling.
    std::vector<const char *> texts;
    for (const std::string &r : rows) texts.push_back(r.c_str());
    vec_t *d = dataset(texts);
    rank_values(d);
    value_column_t size;
    ASSERT_TRUE(value_column(SIZE, &size));
    // A null value table shows that the column really is of the wide kind. If a larger table were
    // allowed one day, this stops the test from passing on the ordinary path, and n would have to
    // grow.
    ASSERT_EQ(size.value, nullptr);
    EXPECT_GE(size.mixed_zero, 0);
    std::vector<coded_condition_t> room(2);
    for (const char *op : {"<=", ">=", "=", "!="})
        for (double x : {-Inf, -100.0, -99.9, -0.0, 0.0, 0.1, 17.25, 17.3, 17399.75, 2e4, Inf}) {
            vec_t *f = form((std::string("size") + op + "1").c_str());
            vref(gsym_t, f, 0)->value.num = x;
            SCOPED_TRACE(testing::Message() << op << " " << x);
            coded_form_t c = code_form(f, room.data());
            EXPECT_EQ(c.codes, 1);
            // Every 97th row makes 722 checks for each condition instead of 70000, spread over the
            // column because the sizes are scattered.
            for (int i = 0; i < n; i += 97) {
                const example_t *e = vref(example_t, d, i);
                ASSERT_EQ(covers_coded(&c, e, value_code_row(e)), covers_instance(f, e->inst) != 0) << i;
            }
            // Neither row is a multiple of 97, so the sampling above misses the two written zeros
            // and they are checked by hand.
            for (int i : {5, 6}) {
                const example_t *e = vref(example_t, d, i);
                ASSERT_EQ(covers_coded(&c, e, value_code_row(e)), covers_instance(f, e->inst) != 0) << i;
            }
        }
}

// What the conditions that the codes decide leave to the values: sets, attribute comparisons,
// symbol sets, a symbol constant on a number column, and a column with a NaN in it.
TEST_F(CodedFormTest, CodesDecideOnlyWhatTheyCanDecideExactly) {
    // Works on a copy of the shared list, as the added row puts a NaN into width. Size stays free
    // of NaN, which is why size<=3 is expected to be coded and width<=3 is not.
    std::vector<const char *> texts = Coded_examples;
    texts.push_back("18 pos : red 3 nan {a} red");
    vec_t *d = dataset(texts);
    rank_values(d);
    struct kind_case {
        const char *form;
        int kind;
    };
    const kind_case cases[] = {
        {"size<=3", CODED_CODES},       {"colour!=blue", CODED_CODES}, {"colour=?", CODED_CODES},
        {"size=*", CODED_CODES},        {"tags~a", CODED_VALUES},      {"size<=width", CODED_VALUES},
        {"colour=[red]", CODED_VALUES}, {"size=red", CODED_VALUES},    {"width<=3", CODED_VALUES},
        {"body_conds", CODED_ALWAYS},
    };
    for (const kind_case &k : cases) {
        SCOPED_TRACE(k.form);
        coded_condition_t c;
        // Codes one condition without a form around it, so the kind found depends on the condition
        // and its column alone.
        code_condition(vref(gsym_t, form(k.form), 0), &c);
        EXPECT_EQ(c.kind, k.kind);
    }
    // The NaN column answers from the values, as before.
    vec_t *f = form("width>=3");
    std::vector<coded_condition_t> room(1);
    coded_form_t c = code_form(f, room.data());
    for (int i = 0; i < vmax(d); i++) {
        const example_t *e = vref(example_t, d, i);
        EXPECT_EQ(covers_coded(&c, e, value_code_row(e)), covers_instance(f, e->inst)) << i;
    }
}

// The walks on a ranked dataset (codes) and on a copy whose examples have no rows (values).
class CodedWalkTest : public StatsTest {
  protected:
    vec_t *coded = nullptr, *plain = nullptr;
    void SetUp() override {
        StatsTest::SetUp();
        walk(dataset(Coded_examples));
    }
    // Ranks d for coded and keeps a copy without rows in plain.
    void walk(vec_t *d) {
        // Ranking comes before the copy, so both vectors start from the same examples and the row
        // is the one thing that is then taken away from plain.
        coded = d;
        rank_values(coded);
        plain = own(vcopy_new(coded));
        // A row of 0 means that the example has no codes: value_code_row answers -1 for it, and
        // the walks go by the values.
        for (int i = 0; i < vmax(plain); i++) vref(example_t, plain, i)->row = 0;
    }
    // Returns a new vector that the fixture does not hold yet; the callers wrap it in own(). The
    // removals change the vector they are given, so they work on such copies.
    static vec_t *vcopy_new(const vec_t *v) {
        vec_t *c = new_vec(v->item_sz, v->max);
        vcopy(c, v);
        return c;
    }
};

TEST_F(CodedWalkTest, CountsNotesAndRemovalsAgree) {
    const char *forms[] = {"size<=2",  "colour=red, width>=3", "colour!=blue, size>=-0", "tags~a, size<=3",
                           "colour=?", "size!=0, shade=red"};
    for (const char *text : forms) {
        SCOPED_TRACE(text);
        vec_t *f = form(text);
        totals a{}, b{};
        count_coverage(f, pos, coded, &a.covered, &a.uncovered, &a.wrong, &a.uncovered_target);
        count_coverage(f, pos, plain, &b.covered, &b.uncovered, &b.wrong, &b.uncovered_target);
        expect_totals(a, b);
        double p1, n1, p2, n2;
        std::string notes_coded, notes_plain;
        // The notes are turned into text before the second call, so the comparison holds even if
        // both calls give out the same buffer of W.
        const unsigned char *notes = count_pn_noting(W, f, pos, coded, &p1, &n1);
        for (int i = 0; i < vmax(coded); i++) notes_coded += notes[i] ? '1' : '0';
        notes = count_pn_noting(W, f, pos, plain, &p2, &n2);
        for (int i = 0; i < vmax(plain); i++) notes_plain += notes[i] ? '1' : '0';
        EXPECT_EQ(notes_coded, notes_plain);
        EXPECT_EQ(p1, p2);
        EXPECT_EQ(n1, n2);
        vec_t *left_coded = own(vcopy_new(coded)), *left_plain = own(vcopy_new(plain));
        remove_covered_instances(W, pos, f, left_coded);
        remove_covered_instances(W, pos, f, left_plain);
        EXPECT_EQ(bag_numbers(left_coded), bag_numbers(left_plain));
    }
}

TEST_F(CodedWalkTest, RuleListCountsAgree) {
    vec_t *rules = own(new_vec(sizeof(rule_t), 4));
    rule_t r[] = {make_rule(pos, form("size<=0"), 0, 0), make_rule(neg, form("colour=green, width>=5"), 0, 0),
                  make_rule(pos, form("shade!=blue"), 0, 0), make_rule(neg, form("tags~b"), 0, 0)};
    for (rule_t &x : r) vpush(rules, &x);
    vec_t *candidates[] = {form("size>=2.5"), nullptr, form("colour!=red, size!=3")};
    const symbol_t *cls[] = {pos, neg, pos};
    // The place a runs from before the first rule to past the last. Rules after a are the later
    // ones: at -1 all four have counts to compare, at 3 and 4 none has.
    for (int a = -1; a <= 4; a++) {
        SCOPED_TRACE(a);
        ruleset_totals_t got[3], want[3];
        const rule_counts_t *later;
        count_ruleset_together(W, 3, candidates, cls, a, rules, coded, nullptr, nullptr, got, &later);
        // Copied before the plain call sets later again. The table has one row of four rules for
        // each candidate, so candidate 2 and rule 3 are found at 2 * 4 + 3 = 11. Entries up to
        // rule a are not compared.
        std::vector<rule_counts_t> later_coded(later, later + 3 * 4);
        count_ruleset_together(W, 3, candidates, cls, a, rules, plain, nullptr, nullptr, want, &later);
        for (int q = 0; q < 3; q++) {
            expect_totals(
                {got[q].covered, got[q].uncovered, got[q].covered_wrong, got[q].uncovered_target},
                {want[q].covered, want[q].uncovered, want[q].covered_wrong, want[q].uncovered_target});
            for (int j = a + 1; j < 4; j++) {
                EXPECT_EQ(later_coded[q * 4 + j].p, later[q * 4 + j].p);
                EXPECT_EQ(later_coded[q * 4 + j].n, later[q * 4 + j].n);
            }
        }
        totals x{}, y{};
        count_ruleset(W, candidates[0], a, pos, rules, coded, &x.covered, &x.uncovered, &x.wrong,
                      &x.uncovered_target);
        // count_ruleset leaves the later rules' counts in the p and n of the rules themselves. The
        // coded counts are saved here, as the plain run writes over them.
        std::vector<rule_t> fresh(vref(rule_t, rules, 0), vref(rule_t, rules, 0) + 4);
        count_ruleset(W, candidates[0], a, pos, rules, plain, &y.covered, &y.uncovered, &y.wrong,
                      &y.uncovered_target);
        expect_totals(x, y);
        for (int j = a + 1; j < 4; j++) {
            EXPECT_EQ(fresh[j].p, vref(rule_t, rules, j)->p);
            EXPECT_EQ(fresh[j].n, vref(rule_t, rules, j)->n);
        }
    }
    // The first covering rules, started and advanced.
    for (int from = 0; from <= 4; from++) {
        SCOPED_TRACE(from);
        std::vector<int> firsts[2];
        for (int side = 0; side < 2; side++) {
            vec_t *data = side == 0 ? coded : plain;
            ASSERT_EQ(start_later_cover(&W->later_cover, rules, data, W), 1);
            // An advance goes one rule at a time, so reaching from means passing 1, 2 and so on in
            // order. Both sides start afresh for each from, which also tests a start after an
            // earlier walk was left part way.
            for (int k = 1; k <= from; k++) advance_later_cover(&W->later_cover, rules, k, data, W);
            const int *first = later_cover_firsts(&W->later_cover);
            firsts[side].assign(first, first + vmax(data));
        }
        EXPECT_EQ(firsts[0], firsts[1]);
    }
}

// The same examples as bags of three, their instances interleaved (bag b holds examples b, b + 6
// and b + 12), weights other than 1 among them.
std::vector<std::string> bag_texts() {
    std::vector<std::string> out;
    for (size_t i = 0; i < Coded_examples.size(); i++) {
        std::string text = Coded_examples[i];
        std::string rest = text.substr(text.find(' '));
        // The test for 0.5 comes first, so example 17, which meets both, gets 0.5. Examples 2, 7
        // and 12 get 2, and those left over get no weight in the text.
        const char *weight = i % 4 == 1 ? " 0.5" : i % 5 == 2 ? " 2" : "";
        // rest begins with the space before the class, so the search from 1 finds the space after
        // it: "1 neg : green" becomes "1 neg 0.5 : green".
        rest.insert(rest.find(' ', 1), weight);
        // Bag b takes examples b, b + 6 and b + 12, which are all even or all odd, so the
        // instances of a bag share one class although their weights may differ.
        out.push_back(std::to_string(i % 6) + rest);
    }
    return out;
}

class CodedBagWalkTest : public CodedWalkTest {
  protected:
    void SetUp() override {
        // Calls the base of the base: CodedWalkTest::SetUp would load and rank the single examples
        // first, and here the bags take their place.
        StatsTest::SetUp();
        std::vector<std::string> texts = bag_texts();
        std::vector<const char *> rows;
        for (const std::string &t : texts) rows.push_back(t.c_str());
        walk(dataset(rows));
        MIP = 1;
    }
    void TearDown() override {
        // Both are globals that outlive the test, so they are put back here, even after an
        // assertion ended a test early. Otherwise the tests that follow would count by bags.
        MIP = 0;
        MIP_error = 0;
        StatsTest::TearDown();
    }
};

// Conditions on a continuous, a nominal and a set attribute, alone and together: the set test
// falls back to the values inside a coded form.
const char *const Bag_forms[] = {"size<=2",
                                 "colour=red, width>=3",
                                 "colour!=blue, size>=-0",
                                 "tags~a, size<=3",
                                 "size<=3, tags!~b",
                                 "colour=?",
                                 "size!=0, shade=red",
                                 "width>=100"};

TEST_F(CodedBagWalkTest, CountsNotesSetsAndRemovalsAgree) {
    // The two checks make sure that the sides differ in the way they are walked; if both had rows,
    // or neither, the comparisons below would show nothing.
    ASSERT_GE(value_code_row(vref(example_t, coded, 0)), 0);
    ASSERT_EQ(value_code_row(vref(example_t, plain, 0)), -1);
    for (const char *text : Bag_forms) {
        SCOPED_TRACE(text);
        vec_t *f = form(text);
        totals a{}, b{};
        count_coverage_MIP(f, pos, coded, &a.covered, &a.uncovered, &a.wrong, &a.uncovered_target);
        count_coverage_MIP(f, pos, plain, &b.covered, &b.uncovered, &b.wrong, &b.uncovered_target);
        expect_totals(a, b);
        double p[2], n[2];
        std::string bags[2], sets[2];
        for (int side = 0; side < 2; side++) {
            vec_t *d = side == 0 ? coded : plain;
            const uint64_t *noted = count_pn_noting_MIP(W, f, neg, d, &p[side], &n[side]);
            // Reading the first word alone is enough because the bags are numbered 0 to 5. A
            // dataset with a bag number above 63 would need the later words too.
            for (int bag = 0; bag <= max_natex(); bag++) bags[side] += (noted[0] >> bag & 1) ? '1' : '0';
            bitset_t ps, ns;
            covered_sets(W, f, pos, d, &ps, &ns);
            // One letter for each bag: p or n for the set it is in, a dash for neither. The sets
            // belong to the caller and are freed once they have been read.
            for (int bag = 0; bag <= max_natex(); bag++)
                sets[side] += bitset_has(ps, bag) ? 'p' : bitset_has(ns, bag) ? 'n' : '-';
            free_bitset(ps);
            free_bitset(ns);
        }
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(n[0], n[1]);
        EXPECT_EQ(bags[0], bags[1]);
        EXPECT_EQ(sets[0], sets[1]);
        // Removal by bag, of every class and of one, and narrowing to the covered instances.
        for (int how = 0; how < 3; how++) {
            vec_t *left_coded = own(vcopy_new(coded)), *left_plain = own(vcopy_new(plain));
            for (vec_t *d : {left_coded, left_plain}) {
                if (how == 0) remove_covered(W, f, d);
                if (how == 1) remove_covered_class(W, pos, f, d);
                if (how == 2) keep_covered(W, f, d);
            }
            EXPECT_EQ(bag_numbers(left_coded), bag_numbers(left_plain)) << how;
        }
    }
}

// The per-bag instance counts of several rules accumulate alike, and the soft counts on them
// (E = 0 and E = 0.2, with and without a form) agree to the bit.
TEST_F(CodedBagWalkTest, SoftCountsAgree) {
    for (double E : {0.0, 0.2}) {
        SCOPED_TRACE(E);
        MIP_error = E;
        std::vector<double> sums[2];
        std::vector<unsigned> counts[2];
        for (int side = 0; side < 2; side++) {
            vec_t *d = side == 0 ? coded : plain;
            // The two arrays gather, over the forms so far, what count_natex_instances adds. They
            // start anew for each side, so the coded counts cannot leak into the plain ones.
            state_array_t earlier_pos = ALLOC_STATE_ARRAY(d), earlier_neg = ALLOC_STATE_ARRAY(d);
            double sp, sn;
            soft_count_MIP(W, nullptr, pos, d, earlier_pos, earlier_neg, &sp, &sn);
            sums[side].insert(sums[side].end(), {sp, sn});
            for (const char *text : Bag_forms) {
                vec_t *f = form(text);
                // The form is counted before its own instances are added, so the sums rest on the
                // forms before it. With the two calls swapped, a form would be counted on top of
                // itself.
                soft_count_MIP(W, f, pos, d, earlier_pos, earlier_neg, &sp, &sn);
                sums[side].insert(sums[side].end(), {sp, sn});
                count_natex_instances(f, pos, d, earlier_pos, earlier_neg);
            }
            // The counts are copied out before the arrays are freed, and compared as well as the
            // sums, so a difference that happens to cancel in a sum is still seen.
            counts[side].assign(earlier_pos.flags, earlier_pos.flags + earlier_pos.size);
            counts[side].insert(counts[side].end(), earlier_neg.flags, earlier_neg.flags + earlier_neg.size);
            FREE_STATE_ARRAY(earlier_neg);
            FREE_STATE_ARRAY(earlier_pos);
        }
        EXPECT_EQ(sums[0], sums[1]);
        EXPECT_EQ(counts[0], counts[1]);
    }
}

TEST_F(CodedBagWalkTest, RuleListCountsAgree) {
    vec_t *rules = own(new_vec(sizeof(rule_t), 4));
    rule_t r[] = {make_rule(pos, form("size<=0"), 2, 1), make_rule(neg, form("colour=green, width>=5"), 0, 0),
                  make_rule(pos, form("shade!=blue"), 0, 0), make_rule(neg, form("tags~b, size>=1"), 0, 0)};
    for (rule_t &x : r) vpush(rules, &x);
    vec_t *candidates[] = {form("size>=2.5"), nullptr, form("colour!=red, size!=3"), form("tags~c")};
    const symbol_t *cls[] = {pos, neg, pos, neg};
    for (int a = -1; a <= 4; a++) {
        SCOPED_TRACE(a);
        ruleset_totals_t got[4], want[4];
        const rule_counts_t *later;
        count_ruleset_together_MIP(W, 4, candidates, cls, a, rules, coded, got, &later);
        std::vector<rule_counts_t> later_coded(later, later + 4 * 4);
        count_ruleset_together_MIP(W, 4, candidates, cls, a, rules, plain, want, &later);
        for (int q = 0; q < 4; q++) {
            expect_totals(
                {got[q].covered, got[q].uncovered, got[q].covered_wrong, got[q].uncovered_target},
                {want[q].covered, want[q].uncovered, want[q].covered_wrong, want[q].uncovered_target});
            for (int j = a + 1; j < 4; j++) {
                EXPECT_EQ(later_coded[q * 4 + j].p, later[q * 4 + j].p);
                EXPECT_EQ(later_coded[q * 4 + j].n, later[q * 4 + j].n);
            }
        }
        // The same lists once more through the call for one candidate, here with a null first
        // argument in place of W, so the walk has to manage without it.
        for (int q : {0, 1, 3}) {
            totals x{}, y{};
            count_ruleset_MIP(nullptr, candidates[q], a, pos, rules, coded, &x.covered, &x.uncovered,
                              &x.wrong, &x.uncovered_target);
            std::vector<rule_t> fresh(vref(rule_t, rules, 0), vref(rule_t, rules, 0) + 4);
            count_ruleset_MIP(nullptr, candidates[q], a, pos, rules, plain, &y.covered, &y.uncovered,
                              &y.wrong, &y.uncovered_target);
            expect_totals(x, y);
            for (int j = a + 1; j < 4; j++) {
                EXPECT_EQ(fresh[j].p, vref(rule_t, rules, j)->p);
                EXPECT_EQ(fresh[j].n, vref(rule_t, rules, j)->n);
            }
        }
    }
}

// Bag walks whose tests are made ahead on the pool keep their bag words and sums as one thread
// does, whatever the weights (0.5 and 2 among them), on codes and on values: counts, notes, the
// rule-list counts and the removals.
TEST_F(CodedBagWalkTest, TestsMadeAheadCountAsOneThread) {
    // The bags thirty times over, so that the tests made ahead fill several words in each of
    // several ranges, the last word in part.
    std::vector<std::string> texts;
    // Thirty times the 18 instances make 540, which is eight full words of 64 bits and 28 bits of
    // a ninth. The bag numbers repeat, so there are still six bags, now of 90 instances, and their
    // bits still fit one word.
    for (int k = 0; k < 30; k++)
        for (const std::string &t : bag_texts()) texts.push_back(t);
    std::vector<const char *> lines;
    for (const std::string &t : texts) lines.push_back(t.c_str());
    walk(dataset(lines));
    ASSERT_GT(vmax(coded), 8 * 64);
    ASSERT_NE(vmax(coded) % 64, 0);
    vec_t *rules = own(new_vec(sizeof(rule_t), 4));
    rule_t r[] = {make_rule(pos, form("size<=0"), 2, 1), make_rule(neg, form("colour=green, width>=5"), 0, 0),
                  make_rule(pos, form("shade!=blue"), 0, 0)};
    for (rule_t &x : r) vpush(rules, &x);
    vec_t *candidates[] = {form("size>=2.5"), form("colour!=red, size!=3")};
    const symbol_t *cls[] = {pos, neg};
    thread_pool_t serial = new_thread_pool(1), split = new_thread_pool(4);
    // With the least length at 1 even these short walks are split; otherwise both sides might run
    // on one thread and agree for no reason.
    split.least_split = 1;
    for (vec_t *d : {coded, plain}) {
        std::vector<double> sums[2];
        std::vector<std::vector<int>> left[2];
        for (int side = 0; side < 2; side++) {
            // Side 0 runs on one thread and gives the answers that side 1, on four, has to match.
            W->pool = side == 0 ? serial : split;
            for (const char *text : Bag_forms) {
                vec_t *f = form(text);
                double p, n;
                count_pn_by_mode(W, f, pos, d, &p, &n);
                totals t{};
                count_coverage_by_mode(W, f, neg, d, &t.covered, &t.uncovered, &t.wrong, &t.uncovered_target);
                sums[side].insert(sums[side].end(),
                                  {p, n, t.covered, t.uncovered, t.wrong, t.uncovered_target});
                const uint64_t *noted = count_pn_noting_MIP(W, f, neg, d, &p, &n);
                std::vector<int> bags;
                for (int bag = 0; bag <= max_natex(); bag++) bags.push_back(noted[0] >> bag & 1);
                // Three lists are kept for each form, in this order: the noted bags, then the bag
                // numbers left by the removal of every class, then those left by the removal of
                // pos alone. The order of the examples counts, as the lists are compared item by
                // item.
                left[side].push_back(bags);
                vec_t *all = own(vcopy_new(d)), *of_pos = own(vcopy_new(d));
                remove_covered(W, f, all);
                remove_covered_class(W, pos, f, of_pos);
                left[side].push_back(bag_numbers(all));
                left[side].push_back(bag_numbers(of_pos));
            }
            for (int a = -1; a <= 3; a++) {
                ruleset_totals_t t[2];
                const rule_counts_t *later;
                count_ruleset_together_MIP(W, 2, candidates, cls, a, rules, d, t, &later);
                for (int q = 0; q < 2; q++) {
                    sums[side].insert(sums[side].end(), {t[q].covered, t[q].uncovered, t[q].covered_wrong,
                                                         t[q].uncovered_target});
                    for (int j = a + 1; j < 3; j++)
                        sums[side].insert(sums[side].end(), {later[q * 3 + j].p, later[q * 3 + j].n});
                }
                totals list{};
                count_ruleset_MIP(W, candidates[1], a, neg, rules, d, &list.covered, &list.uncovered,
                                  &list.wrong, &list.uncovered_target);
                sums[side].insert(sums[side].end(),
                                  {list.covered, list.uncovered, list.wrong, list.uncovered_target});
                for (int j = a + 1; j < 3; j++)
                    sums[side].insert(sums[side].end(),
                                      {vref(rule_t, rules, j)->p, vref(rule_t, rules, j)->n});
            }
        }
        // Vectors of doubles compare with ==, without a tolerance, so a sum that differs in its
        // last bit fails.
        EXPECT_EQ(sums[0], sums[1]);
        EXPECT_EQ(left[0], left[1]);
    }
    // W still holds a copy of the split pool after the loop. It gets the one-thread pool back, so
    // that nothing later runs on threads that have stopped.
    stop_thread_pool(&split);
    W->pool = serial;
}

}  // namespace

// Long walks split over the pool when every weight is whole: the same sums, counts, notes,
// removals and first covering rules as one thread gives, with weights of 1, with other whole weights, and
// (back on one thread) with a weight that is not whole.
TEST_F(CodedWalkTest, SplitWalksSumAsOneThread) {
    vec_t *rules = own(new_vec(sizeof(rule_t), 2));
    rule_t r[] = {make_rule(pos, form("size<=0"), 3, 1), make_rule(neg, form("colour=green"), 0, 0),
                  make_rule(pos, form("width>=9"), 0, 0)};
    for (rule_t &x : r) vpush(rules, &x);
    vec_t *candidates[] = {form("size>=2.5"), form("colour!=red, size!=3")};
    const symbol_t *cls[] = {pos, neg};
    thread_pool_t serial = new_thread_pool(1), split = new_thread_pool(4);
    split.least_split = 1;
    // Halves add up exactly in binary, but 0.1 has no exact double, so a sum with it may change
    // its last bit with the order of adding. As the sums are compared with ==, a walk that split
    // such weights could be caught here.
    for (double odd : {1.0, 3.0, 0.5, 0.1}) {
        SCOPED_TRACE(odd);
        vref(example_t, coded, 5)->weight = odd;
        std::vector<double> sums[2];
        std::vector<std::string> notes(2);
        std::vector<decltype(bag_numbers(coded))> orders[2];
        for (int side = 0; side < 2; side++) {
            W->pool = side == 0 ? serial : split;
            ruleset_totals_t t[2];
            const rule_counts_t *later;
            // The place is 0 for all the counts in this test, so rules 1 and 2 are the later ones
            // and the loops over j start at 1.
            count_ruleset_together(W, 2, candidates, cls, 0, rules, coded, nullptr, nullptr, t, &later);
            for (int q = 0; q < 2; q++) {
                sums[side].insert(sums[side].end(),
                                  {t[q].covered, t[q].uncovered, t[q].covered_wrong, t[q].uncovered_target});
                for (int j = 1; j < 3; j++)
                    sums[side].insert(sums[side].end(), {later[q * 3 + j].p, later[q * 3 + j].n});
            }
            double p, n;
            const unsigned char *covered = count_pn_noting(W, candidates[1], pos, coded, &p, &n);
            sums[side].insert(sums[side].end(), {p, n});
            for (int i = 0; i < vmax(coded); i++) notes[side] += covered[i] ? '1' : '0';
            count_pn_by_mode(W, candidates[1], pos, coded, &p, &n);
            sums[side].insert(sums[side].end(), {p, n});
            totals list{};
            count_ruleset(W, candidates[0], 0, neg, rules, coded, &list.covered, &list.uncovered, &list.wrong,
                          &list.uncovered_target);
            sums[side].insert(sums[side].end(),
                              {list.covered, list.uncovered, list.wrong, list.uncovered_target});
            for (int j = 1; j < 3; j++)
                sums[side].insert(sums[side].end(), {vref(rule_t, rules, j)->p, vref(rule_t, rules, j)->n});
            // The removals leave the examples in the one-thread walk's order.
            vec_t *kept = own(vcopy_new(coded)), *left = own(vcopy_new(coded)),
                  *all_left = own(vcopy_new(coded));
            keep_covered(W, candidates[1], kept);
            remove_covered_instances(W, pos, candidates[1], left);
            remove_covered_instances(W, nullptr, candidates[0], all_left);
            orders[side] = {bag_numbers(kept), bag_numbers(left), bag_numbers(all_left)};
            // The first covering rules, started and advanced, and what each advance noted.
            ASSERT_EQ(start_later_cover(&W->later_cover, rules, coded, W), 1);
            // The advances follow one start, and the state is read after each, so a slip in one
            // step shows at that step and not just at the end.
            for (int from = 1; from <= 3; from++) {
                advance_later_cover(&W->later_cover, rules, from, coded, W);
                const int *first = later_cover_firsts(&W->later_cover);
                const unsigned char *noted = later_cover_noted(&W->later_cover);
                for (int i = 0; i < vmax(coded); i++) {
                    // Both arrays are read by the example's natex_index, not by its place in the
                    // vector. Here serial is that index and hides the pool of the same name inside
                    // the loop.
                    int serial = vref(example_t, coded, i)->natex_index;
                    // Each example adds two characters per step, its first rule and its note. With
                    // three rules one character is enough for the first, so positions in the two
                    // strings stay in line.
                    notes[side] += static_cast<char>('0' + first[serial]);
                    notes[side] += noted[serial] ? '1' : '0';
                }
            }
        }
        EXPECT_EQ(sums[0], sums[1]);
        EXPECT_EQ(notes[0], notes[1]);
        EXPECT_EQ(orders[0], orders[1]);
    }
    stop_thread_pool(&split);
    W->pool = serial;
}
