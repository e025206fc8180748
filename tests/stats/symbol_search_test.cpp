// Symbol statistics, the best symbol, the best second attribute and greedy symbol sets.
#include "stats/symbol_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/bags.h"
#include "data/names.h"
#include "stats/information.h"
#include "stats/stats_fixture.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

// Gives the tests below a shorthand for parsed conditions; datasets, the class pos and the work
// area W come from the base fixture.
class SymbolTest : public GroupedStatsTest {
  protected:
    // Returns a pointer to the first literal of the parsed form, not a copy. Tests of
    // best_symbol_set copy the literal first, because that search may write its answer into it.
    const gsym_t *cond(const char *text) { return vref(gsym_t, form(text), 0); }
};
using SymbolDeathTest = SymbolTest;

// Lists the symbols of the last statistics run held in W, in the order of their index there, so
// comparisons with it check the order as well as the names.
std::vector<std::string> listed_names(work_t *W) {
    std::vector<std::string> names;
    for (int i = 0; i < stats_symbol_count(W); i++) names.push_back(stats_symbol(W, i)->name);
    return names;
}

// Positive and negative weight as one value, so that a single expectation checks both.
struct pn {
    double p, n;
    // Equality is exact, without tolerance: sums that differ in their last bit fail. The weights
    // expected below are therefore whole numbers or sums of powers of two, or come from another
    // run of the same statistics.
    bool operator==(const pn &o) const { return p == o.p && n == o.n; }
};
// Lets a failed expectation print the weights as p/n, the form the trace uses.
std::ostream &operator<<(std::ostream &os, const pn &x) { return os << x.p << "/" << x.n; }
// Reads W as the last statistics call left it, so that call must come first. Interning the name
// finds the same symbol the dataset holds.
pn of(work_t *W, const char *symbol) {
    pn x;
    symbol_pn(W, intern_symbol(symbol), &x.p, &x.n);
    return x;
}
// The weights a symbol leaves out, which are what a != condition covers: the totals less the
// symbol's own.
pn of_neg(work_t *W, const char *symbol) {
    pn x;
    symbol_pn_neg(W, intern_symbol(symbol), &x.p, &x.n);
    return x;
}

TEST_F(SymbolTest, StatisticsOfNominalValues) {
    vec_t *d = dataset({"0 neg : green 0 0 {} red", "1 pos 2 : red 0 0 {} red", "2 pos : ? 0 0 {} red",
                        "3 pos : green 0 0 {} red"});
    // Fills the statistics in W that all the reads below depend on.
    symbol_stats(W, pos, COLOUR, d);
    EXPECT_EQ(listed_names(W), (std::vector<std::string>{"green", "red"}));
    double P, N;
    stats_totals(W, &P, &N);
    EXPECT_EQ((pn{P, N}), (pn{3, 1}));  // the missing value counts nowhere
    EXPECT_EQ(of(W, "green"), (pn{1, 1}));
    EXPECT_EQ(of(W, "red"), (pn{2, 0}));
    // Totals 3/1 less red's 2/0 leave 1/1.
    EXPECT_EQ(of_neg(W, "red"), (pn{1, 1}));
    // A symbol that does not occur in the data reads as 0/0 and is no error.
    EXPECT_EQ(of(W, "blue"), (pn{0, 0}));
    EXPECT_DOUBLE_EQ(symbol_gain(W, intern_symbol("red"), 1.5), gain(&Settings, 1.5, 2, 0));
    // The negated gain is that of the complement, 1/1, not of red's own 2/0.
    EXPECT_DOUBLE_EQ(symbol_gain_neg(W, intern_symbol("red"), 1.5), gain(&Settings, 1.5, 1, 1));
    // A rebuild on other data forgets what the last one counted.
    symbol_stats(W, pos, COLOUR, dataset({"0 neg : blue 0 0 {} red"}));
    EXPECT_EQ(listed_names(W), (std::vector<std::string>{"blue"}));
    // green had 1/1 before the rebuild; 0/0 shows that old counts do not leak through symbols
    // missing from the new data.
    EXPECT_EQ(of(W, "green"), (pn{0, 0}));
    EXPECT_EQ(of(W, "blue"), (pn{0, 1}));
}

// The second a in {a a b} adds no weight, since an example counts once per symbol, yet it still
// writes a trace line with the unchanged 1/0.
TEST_F(SymbolTest, RepeatedSetMemberCountsOnceAndTracesEachTime) {
    Trace_level = 4;
    vec_t *d = dataset({"0 pos : red 0 0 {a a b} red", "1 neg : red 0 0 {b} red"});
    OutCapture out;
    symbol_stats(W, pos, TAGS, d);
    EXPECT_EQ(of(W, "a"), (pn{1, 0}));
    EXPECT_EQ(of(W, "b"), (pn{1, 1}));
    // The trace shows each symbol's index, which depends on what was interned before, so the
    // expected text is built from the symbols themselves.
    std::string a = std::to_string(intern_symbol("a")->indx), b = std::to_string(intern_symbol("b")->indx);
    EXPECT_EQ(out.text(), "// sym 0: stats for a[" + a + "] now 1/0\n// sym 0: stats for a[" + a +
                              "] now 1/0\n// sym 0: stats for b[" + b + "] now 1/0\n// sym 1: stats for b[" +
                              b + "] now 1/1\n");
}

TEST_F(SymbolTest, BagStatisticsCountEachBagOnce) {
    MIP = 1;
    // Bag 0's first known instance is negative; it has red twice, so red counts it once, by
    // the class of its first red instance.
    vec_t *d = dataset({"0 pos : ? 0 0 {} red", "0 neg : green 0 0 {} red", "0 pos 3 : red 0 0 {} red",
                        "0 neg : red 0 0 {} red", "1 pos : red 0 0 {} red"});
    symbol_stats_MIP(W, pos, COLOUR, d, nullptr, nullptr, 0);
    EXPECT_EQ(listed_names(W), (std::vector<std::string>{"green", "red"}));
    double P, N;
    stats_totals(W, &P, &N);
    // Bag 0 enters the totals as negative 1 through its green instance, the first with a known
    // value; bag 1 adds positive 1.
    EXPECT_EQ((pn{P, N}), (pn{1, 1}));
    // Bag 0 gives 3, the weight of its first red instance, and bag 1 gives 1. A symbol's weight
    // can thus exceed the total P, here 4 against 1, because totals and symbols pick different
    // instances of a bag.
    EXPECT_EQ(of(W, "red"), (pn{4, 0}));
    EXPECT_EQ(of(W, "green"), (pn{0, 1}));
}

TEST_F(SymbolTest, BagStatisticsAreTheSameWithAndWithoutTheTrace) {
    // Untraced statistics count all symbols in one walk; the traced ones walk once per symbol.
    MIP = 1;
    std::vector<std::string> rows;
    const char *sets[] = {"{a b}", "{b}", "{c a a}", "{}", "?", "{c}"};
    // The cycles of 7 bags, 3 for the class, 4 weights and 6 sets are out of step, so bags mix
    // classes, weights and sets, and their instances lie scattered through the data.
    for (int i = 0; i < 40; i++)
        rows.push_back(std::to_string(i % 7) + (i % 3 ? " pos " : " neg ") + std::to_string(1 + i % 4 * 0.1) +
                       " : red 0 0 " + sets[i % 6] + " red");
    std::vector<const char *> texts;
    // The pointers refer into the strings of rows, so they are taken only once rows has stopped
    // growing.
    for (const std::string &r : rows) texts.push_back(r.c_str());
    vec_t *d = dataset(texts);
    symbol_stats_MIP(W, pos, TAGS, d, nullptr, nullptr, 0);
    std::vector<pn> quiet;
    // Copied out now because the traced run below overwrites the statistics in W.
    for (const char *x : {"a", "b", "c"}) quiet.push_back(of(W, x));
    Trace_level = 4;
    OutCapture out;
    symbol_stats_MIP(W, pos, TAGS, d, nullptr, nullptr, 0);
    // Weights such as 1.1 are not exact in binary, so the exact comparison also demands that both
    // ways of counting round alike.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(of(W, std::string(1, static_cast<char>('a' + k)).c_str()), quiet[static_cast<size_t>(k)]);
    // Shows that the second run did trace; otherwise the comparison could be between two untraced
    // runs.
    EXPECT_NE(out.text(), "");
}

TEST_F(SymbolTest, SoftBagStatistics) {
    // E = 0.5: the m-th instance of a bag with the symbol adds w * 0.5 * 0.5^(h + m).
    MIP = 1;
    Trace_level = 4;
    vec_t *d = dataset({"0 pos : red 0 0 {} red", "0 pos : red 0 0 {} red", "1 neg : red 0 0 {} red",
                        "1 pos : blue 0 0 {} red"});
    state_array_t pos_counts = ALLOC_STATE_ARRAY(d), neg_counts = ALLOC_STATE_ARRAY(d);
    // Sets h = 1 for the positive instances of bag 0: its two reds add 0.5 * 0.5^1 = 0.25 and 0.5
    // * 0.5^2 = 0.125.
    pos_counts.flags[0] = 1;
    // Sets h = 2 for the negative instances of bag 1, whose red adds 0.5 * 0.5^2 = 0.125. The
    // counts are kept per class, so the positive blue of the same bag still has h = 0 and adds
    // 0.5.
    neg_counts.flags[1] = 2;
    OutCapture out;
    symbol_stats_MIP(W, pos, COLOUR, d, &pos_counts, &neg_counts, 0.5);
    EXPECT_EQ(of(W, "red"), (pn{0.25 + 0.125, 0.125}));
    EXPECT_EQ(of(W, "blue"), (pn{0.5, 0}));
    std::string red = std::to_string(intern_symbol("red")->indx),
                blue = std::to_string(intern_symbol("blue")->indx);
    EXPECT_EQ(out.text(), "// sym 0: stats for red[" + red + "] now 0.25/0\n// sym 1: stats for red[" + red +
                              "] now 0.375/0\n// sym 2: stats for red[" + red +
                              "] now 0.375/0.125\n// sym 3: stats for blue[" + blue + "] now 0.5/0\n");
    FREE_STATE_ARRAY(pos_counts);
    FREE_STATE_ARRAY(neg_counts);
}

TEST_F(SymbolTest, SoftSharesMultiplyInOrder) {
    // 0.002 * 0.8 and 0.01 * 0.8 * 0.2 are the same double when multiplied left to right: a tie,
    // which the first symbol met wins.
    MIP = 1;
    // best_symbol has no parameter for the error, so it is set here; the factor 0.8 is 1 - 0.2.
    MIP_error = 0.2;
    vec_t *d = dataset({"0 pos 0.002 : green 0 0 {} red", "1 pos 0.01 : red 0 0 {} red"});
    state_array_t pos_counts = ALLOC_STATE_ARRAY(d), neg_counts = ALLOC_STATE_ARRAY(d);
    // Gives bag 1 one earlier covered instance, which brings in red's extra factor 0.2. Another
    // order of multiplication could round the two shares apart and let red win.
    pos_counts.flags[1] = 1;
    double p, n;
    symbol_t *s =
        best_symbol(W, cond("colour=*"), pos, d, score_basis_t{0, 0}, &pos_counts, &neg_counts, &p, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "green");
    FREE_STATE_ARRAY(pos_counts);
    FREE_STATE_ARRAY(neg_counts);
}

TEST_F(SymbolTest, BestSymbolFirstMetWinsTies) {
    Trace_level = 3;
    vec_t *d = dataset({"0 neg : blue 0 0 {} red", "1 pos : green 0 0 {} red", "2 pos : red 0 0 {} red",
                        "3 neg : blue 0 0 {} red"});
    double p, n;
    OutCapture out;
    // The zero basis asks for plain scores, p - n / (p + n + 1) with the symbol's own weights:
    // blue has 0 - 2/3, green and red have 1 each, and green comes first.
    symbol_t *s = best_symbol(W, cond("colour=*"), pos, d, score_basis_t{0, 0}, nullptr, nullptr, &p, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "green");
    EXPECT_EQ((pn{p, n}), (pn{1, 0}));
    EXPECT_EQ(out.text(),
              "// pgain(blue)=-0.666667 (covers  0/2)\n"
              "// pgain(green)=1 (covers  1/0)\n"
              "// pgain(red)=1 (covers  1/0)\n");
    // != scores what a symbol leaves out; the trace still shows the symbol's own weights.
    OutCapture neg_out;
    // Out of totals 2/2, leaving out blue keeps 2/0 and scores 2, while leaving out green or red
    // keeps 1/2 and scores 1 - 2/4 = 0.5.
    s = best_symbol(W, cond("colour!=*"), pos, d, score_basis_t{0, 0}, nullptr, nullptr, &p, &n);
    EXPECT_STREQ(s->name, "blue");
    EXPECT_EQ((pn{p, n}), (pn{2, 0}));
    EXPECT_EQ(neg_out.text(),
              "// ngain(blue)=2 (covers  0/2)\n"
              "// ngain(green)=0.5 (covers  1/0)\n"
              "// ngain(red)=0.5 (covers  1/0)\n");
}

TEST_F(SymbolTest, NoKnownValueMeansNoSymbol) {
    vec_t *d = dataset({"0 pos : ? 0 0 ? red", "1 neg : ? 0 0 ? red"});
    // Starting from -1 shows that the search writes zeros itself when it finds nothing.
    double p = -1, n = -1;
    EXPECT_EQ(best_symbol(W, cond("colour=*"), pos, d, score_basis_t{1, 1}, nullptr, nullptr, &p, &n),
              nullptr);
    EXPECT_EQ((pn{p, n}), (pn{0, 0}));
    EXPECT_EQ(best_symbol(W, cond("tags~*"), pos, d, score_basis_t{1, 1}, nullptr, nullptr, &p, &n), nullptr);
    // A grammar may ask for a symbol of a continuous attribute: its numbers are no symbols.
    EXPECT_EQ(best_symbol(W, cond("size=*"), pos, dataset({"0 pos : red 1 0 {} red"}), score_basis_t{1, 1},
                          nullptr, nullptr, &p, &n),
              nullptr);
}

// One search for a second attribute to compare with the one in cond; counts holds the weights of
// the examples for which the comparison is true.
struct attribute_case {
    const char *what;
    const char *cond;
    std::vector<const char *> data;
    const char *want;  // "" for none
    pn counts;
};
// Rows give colour, size, width, tags and shade in that order, and only attributes after the
// condition's own are candidates. A lone candidate is returned however poor it is: size >= width
// covers just the negative and scores -1/2, and with missing values width is still the answer at
// 0/0.
const attribute_case Attribute_cases[] = {
    {"size <= width",
     "size<=*",
     {"0 pos : red 1 2 {} red", "1 pos : red 3 4 {} red", "2 neg : red 2 1 {} red"},
     "width",
     {2, 0}},
    {"size >= width",
     "size>=*",
     {"0 pos : red 1 2 {} red", "1 pos : red 3 4 {} red", "2 neg : red 2 1 {} red"},
     "width",
     {0, 1}},
    {"missing values never compare",
     "size<=*",
     {"0 pos : red ? 2 {} red", "1 neg : red 1 ? {} red"},
     "width",
     {0, 0}},
    {"colour = shade", "colour=*", {"0 pos : red 0 0 {} red", "1 neg : blue 0 0 {} green"}, "shade", {1, 0}},
    {"colour != shade",
     "colour!=*",
     {"0 pos : red 0 0 {} red", "1 neg : blue 0 0 {} green"},
     "shade",
     {0, 1}},
    {"only later attributes", "width<=*", {"0 pos : red 1 2 {} red"}, "", {0, 0}},
    {"no group", "tags~*", {"0 pos : red 1 2 {a} red"}, "", {0, 0}},
    {"operator of the other kind", "colour<=*", {"0 pos : red 1 2 {} red"}, "", {0, 0}},
};

TEST_F(SymbolTest, BestAttributeCases) {
    for (const attribute_case &c : Attribute_cases) {
        SCOPED_TRACE(c.what);
        double score, p = -1, n = -1;
        symbol_t *s =
            best_attribute(W, cond(c.cond), pos, dataset(c.data), score_basis_t{0, 0}, &score, &p, &n);
        // A null result is mapped to the empty string, which the cases use for no attribute.
        EXPECT_STREQ(s == nullptr ? "" : s->name, c.want);
        EXPECT_EQ((pn{p, n}), c.counts);
        // The score starts without a value, so it is read only when an attribute was found.
        if (s != nullptr) EXPECT_DOUBLE_EQ(score, p - n / (p + n + 1));
    }
}

TEST_F(SymbolTest, BestAttributeCountsBagsByTheirFirstSatisfyingInstance) {
    MIP = 1;
    vec_t *d = dataset({"0 neg : red 5 1 {} red", "0 pos 2 : red 1 2 {} red", "0 pos : red 1 3 {} red",
                        "1 neg : red 1 3 {} red"});
    double score, p, n;
    symbol_t *s = best_attribute(W, cond("size<=*"), pos, d, score_basis_t{0, 0}, &score, &p, &n);
    ASSERT_NE(s, nullptr);
    // Bag 0's first instance fails 5 <= 1, so its second one decides with positive 2 and the third
    // adds nothing; bag 1 gives negative 1.
    EXPECT_EQ((pn{p, n}), (pn{2, 1}));
}

TEST_F(SymbolTest, SymbolSetTakesPureSymbolsFirst) {
    Trace_level = 3;
    // green is met first but mixed; red and then blue cover only positives.
    vec_t *d = dataset({"0 neg : green 0 0 {} red", "1 pos : red 0 0 {} red", "2 pos : red 0 0 {} red",
                        "3 pos : blue 0 0 {} red", "4 neg : green 0 0 {} red"});
    // A copy, because the search takes the condition by a pointer it may write through.
    gsym_t c = *cond("colour=*");
    double p, n;
    OutCapture out;
    vec_t *set = best_symbol_set(W, &c, pos, d, 1, &p, &n);
    ASSERT_NE(set, nullptr);
    // green stays out: adding its 0/2 to the set's 3/0 would give 3/2 and a negative gain.
    ASSERT_EQ(vmax(set), 2);
    EXPECT_STREQ((*vref(psymbol_t, set, 0))->name, "red");
    EXPECT_STREQ((*vref(psymbol_t, set, 1))->name, "blue");
    EXPECT_EQ((pn{p, n}), (pn{3, 0}));
    // The last step has only green, credited with the set: 3/2 loses against info(3, 0) = 0.
    EXPECT_EQ(out.text(),
              "// Computing best symbolset with (3/2)\n"
              "// adding symbol red covering (2/0)\n"
              "// adding symbol blue covering (3/0)\n"
              "// pgain(green)=-1.75489 (covers  3/2)\n");
    // A returned set belongs to the caller, who must free it.
    free_vec(set);
}

TEST_F(SymbolTest, SymbolSetOfOneSymbolBecomesTheValue) {
    // No pure symbol: red has the best gain against info(5, 100), then green does not pay.
    vec_t *d = dataset({"0 pos : red 0 0 {} red", "1 pos : red 0 0 {} red", "2 pos : red 0 0 {} red",
                        "3 neg : red 0 0 {} red", "4 pos : green 0 0 {} red", "5 neg : green 0 0 {} red",
                        "6 neg : green 0 0 {} red", "7 neg : blue 0 0 {} red"});
    gsym_t c = *cond("colour=*");
    double p, n;
    // A null result does not mean failure here: a single chosen symbol is stored as the
    // condition's value, and there is no set to free. red alone covers 3/1; with green it would be
    // 4/3.
    EXPECT_EQ(best_symbol_set(W, &c, pos, d, 1, &p, &n), nullptr);
    EXPECT_STREQ(c.value.sym->name, "red");
    EXPECT_EQ((pn{p, n}), (pn{3, 1}));
    EXPECT_EQ(vmax(d), 8);  // the search narrows a view; the dataset keeps every example
}

// Set values are covered by membership: a and c are pure at 1/0 each and together reach 2/0, while
// b also occurs in the negative example and is not needed.
TEST_F(SymbolTest, SymbolSetOfSetValues) {
    vec_t *d = dataset({"0 pos : red 0 0 {a b} red", "1 pos : red 0 0 {c} red", "2 neg : red 0 0 {b} red"});
    gsym_t c = *cond("tags~*");
    double p, n;
    vec_t *set = best_symbol_set(W, &c, pos, d, 1, &p, &n);
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ((*vref(psymbol_t, set, 0))->name, "a");
    EXPECT_STREQ((*vref(psymbol_t, set, 1))->name, "c");
    EXPECT_EQ((pn{p, n}), (pn{2, 0}));
    free_vec(set);
}

TEST_F(SymbolDeathTest, SymbolSetNeedsAPositiveOperator) {
    vec_t *d = dataset({"0 pos : red 0 0 {} red"});
    gsym_t c = *cond("colour!=*");
    // The statement runs in a child process and the pattern is matched against its stderr, so Out
    // is redirected there. p and n are declared separately because a comma outside parentheses
    // would split the macro's arguments.
    EXPECT_EXIT(
        {
            Out = stderr;
            double p = 0;
            double n = 0;
            best_symbol_set(W, &c, pos, d, 1, &p, &n);
        },
        ::testing::ExitedWithCode(1), "fatal: can't compute symbolsets with OPNEQ or OPOUT operators !!!");
}

}  // namespace
