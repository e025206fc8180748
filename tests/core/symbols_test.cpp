// Symbol table: identity of interned texts, the exact hash, growth with stable pointers,
// removal from any place in a chain, and the quoted printed form.
#include "core/symbols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "support/out_capture.h"

static std::string fresh_text(const char *prefix, int i) { return std::string(prefix) + std::to_string(i); }

TEST(Symbols, InterningIsByExactText) {
    symbol_t *red = intern_symbol("red");
    EXPECT_EQ(intern_symbol("red"), red);
    EXPECT_NE(intern_symbol("Red"), red);
    EXPECT_NE(intern_symbol("red "), red);
    EXPECT_STREQ(red->name, "red");
    symbol_t *fresh = intern_symbol("never_seen_before_symbol");
    EXPECT_EQ(fresh->type, SYM_UNDEFINED);
    EXPECT_EQ(fresh->indx, -1);
}

TEST(Symbols, HashMatchesWorkedValues) {
    EXPECT_EQ(symbol_hash(""), 0u);
    EXPECT_EQ(symbol_hash("ab"), 13195u);  // ((0*137 ^ 97) * 137) ^ 98
    EXPECT_EQ(13195u % 5003u, 3189u);
    // Bytes above 127 are widened as signed: 0xE9 is -23, i.e. 0xFFFFFFE9.
    EXPECT_EQ(symbol_hash("\xe9"), 0xFFFFFFE9u);
    EXPECT_EQ(symbol_hash("\xe9"
                          "a"),
              (0xFFFFFFE9u * 137u) ^ 97u);
    // Wrapping modulo 2^32 over a long text.
    uint32_t h = 0;
    for (char c : std::string("abcdefghijklmnop")) h = h * 137u ^ static_cast<uint32_t>(c);
    EXPECT_EQ(symbol_hash("abcdefghijklmnop"), h);
}

TEST(Symbols, LookupWalksTheChainOfTheText) {
    symbol_t *ab = intern_symbol("ab");
    int size = symbol_table_size();
    int chain = static_cast<int>(symbol_hash("ab") % static_cast<uint32_t>(size));
    EXPECT_EQ(lookup_symbol("ab", chain), ab);
    EXPECT_EQ(lookup_symbol("ab", (chain + 1) % size), nullptr);
    EXPECT_EQ(lookup_symbol("not_interned_anywhere", chain), nullptr);
}

// find_symbol answers without interning, so asking about a text leaves no symbol behind; it
// answers null before the table exists, too.
TEST(Symbols, FindNeverCreates) {
    // Before the table exists: in a fresh process, which the threadsafe style starts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(find_symbol("red") == nullptr && symbol_count() == 0 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    symbol_t *red = intern_symbol("red"), *r = intern_symbol("r");
    int count = symbol_count();
    EXPECT_EQ(find_symbol("red"), red);
    EXPECT_EQ(find_symbol("r"), r);
    EXPECT_EQ(find_symbol("re"), nullptr);
    EXPECT_EQ(find_symbol("never_asked_before"), nullptr);
    EXPECT_EQ(find_symbol("never_asked_before"), nullptr);
    EXPECT_EQ(symbol_count(), count);
}

// Growth happens exactly when the count reaches twice the size, and re-links every entry so
// that each earlier symbol is still found, at the same address, in its new chain.
TEST(Symbols, GrowthKeepsEverySymbolInPlace) {
    std::vector<std::string> texts;
    std::vector<symbol_t *> syms;
    int serial = 0;
    auto intern_fresh = [&] {
        texts.push_back(fresh_text("grow_", serial++));
        syms.push_back(intern_symbol(texts.back().c_str()));
    };
    while (symbol_table_size() < 2000003) {
        int size = symbol_table_size();
        while (symbol_count() < 2 * size - 1) intern_fresh();
        EXPECT_EQ(symbol_table_size(), size);
        intern_fresh();  // this one reaches 2 * size
        EXPECT_EQ(symbol_count(), 2 * size);
        EXPECT_GT(symbol_table_size(), size);
    }
    EXPECT_EQ(symbol_table_size(), 2000003);
    int size = symbol_table_size();
    for (size_t i = 0; i < texts.size(); i++) {
        ASSERT_EQ(intern_symbol(texts[i].c_str()), syms[i]) << texts[i];
        int chain = static_cast<int>(symbol_hash(texts[i].c_str()) % static_cast<uint32_t>(size));
        ASSERT_EQ(lookup_symbol(texts[i].c_str(), chain), syms[i]) << texts[i];
    }
    // Symbols from before the growth (other tests) are still there too.
    EXPECT_STREQ(intern_symbol("red")->name, "red");
}

TEST(Symbols, UninternedTextComesBackAsAFreshSymbol) {
    // Three texts in one chain, so removal is tried at the head, in the middle and at the end.
    int size = symbol_table_size();
    std::vector<std::string> same_chain;
    uint32_t want = symbol_hash("un_0") % static_cast<uint32_t>(size);
    for (int i = 0; same_chain.size() < 3; i++) {
        std::string t = fresh_text("un_", i);
        if (symbol_hash(t.c_str()) % static_cast<uint32_t>(size) == want) same_chain.push_back(t);
    }
    for (int victim = 0; victim < 3; victim++) {
        SCOPED_TRACE(victim);
        std::vector<symbol_t *> s;
        for (const std::string &t : same_chain) s.push_back(intern_symbol(t.c_str()));
        s[victim]->type = SYM_CLASS;
        s[victim]->indx = 4;
        int count = symbol_count();
        unintern_symbol(s[victim]);
        EXPECT_EQ(lookup_symbol(same_chain[victim].c_str(), static_cast<int>(want)), nullptr);
        for (int other = 0; other < 3; other++)
            if (other != victim)
                EXPECT_EQ(lookup_symbol(same_chain[other].c_str(), static_cast<int>(want)), s[other]);
        EXPECT_EQ(symbol_count(), count);  // removal never lowers the count
        symbol_t *again = intern_symbol(same_chain[victim].c_str());
        EXPECT_EQ(again->type, SYM_UNDEFINED);
        EXPECT_EQ(again->indx, -1);
        EXPECT_EQ(symbol_count(), count + 1);
        for (symbol_t *x : {intern_symbol(same_chain[0].c_str()), intern_symbol(same_chain[1].c_str()),
                            intern_symbol(same_chain[2].c_str())})
            unintern_symbol(x);
    }
}

// One-character texts are answered without a chain walk; removing one must not leave that
// shortcut pointing at the freed symbol, and a text found either way is the same symbol.
TEST(Symbols, OneCharacterSymbolsFollowRemoval) {
    symbol_t *tilde = intern_symbol("~");
    EXPECT_EQ(intern_symbol_hashed("~", 1, symbol_hash("~")), tilde);
    tilde->type = SYM_OPERATOR;
    unintern_symbol(tilde);
    int chain = static_cast<int>(symbol_hash("~") % static_cast<uint32_t>(symbol_table_size()));
    EXPECT_EQ(lookup_symbol("~", chain), nullptr);
    symbol_t *again = intern_symbol_hashed("~", 1, symbol_hash("~"));
    EXPECT_EQ(again->type, SYM_UNDEFINED);
    EXPECT_STREQ(again->name, "~");
    EXPECT_EQ(lookup_symbol("~", chain), again);
    EXPECT_EQ(intern_symbol("~"), again);
    // Texts that share a prefix stay apart: the length is compared, not just the bytes.
    symbol_t *ab = intern_symbol("ab"), *abc = intern_symbol("abc");
    EXPECT_NE(ab, abc);
    EXPECT_EQ(intern_symbol_hashed("abc", 3, symbol_hash("abc")), abc);
    EXPECT_EQ(intern_symbol_hashed("ab", 2, symbol_hash("ab")), ab);
}

struct quote_case {
    const char *text;
    int quoted;
    const char *printed;
};
static const quote_case Quote_cases[] = {
    {"red", 0, "red"},
    {"_a1", 0, "_a1"},
    {"A_9z", 0, "A_9z"},
    {"?", 0, "?"},
    {"two words", 1, "'two words'"},
    {"x-1", 1, "'x-1'"},
    {"1a", 1, "'1a'"},
    {"", 1, "''"},
    {"??", 1,
     "'?"
     "?'"},
    {"a?", 1, "'a?'"},
    {"\xe9t\xe9", 1, "'\xe9t\xe9'"},  // bytes above 127 are not letters
};

TEST(Symbols, QuotingFollowsIdentifierShape) {
    for (const quote_case &c : Quote_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(needs_quotes(c.text), c.quoted);
        OutCapture out;
        print_symbol(Out, intern_symbol(c.text));
        EXPECT_EQ(out.text(), c.printed);
    }
}

TEST(Symbols, AtomsPrintNumbersWithG) {
    OutCapture out;
    print_atom(Out, number_atom(2.5));
    std::fputc(' ', Out);
    print_atom(Out, number_atom(1e20));
    std::fputc(' ', Out);
    print_atom(Out, number_atom(-0.125));
    std::fputc(' ', Out);
    print_atom(Out, symbol_atom(intern_symbol("x y")));
    EXPECT_EQ(out.text(), "2.5 1e+20 -0.125 'x y'");
}

TEST(Symbols, AtomsCompareByTheirBytes) {
    atom_t a = symbol_atom(intern_symbol("red"));
    atom_t b = symbol_atom(intern_symbol("red"));
    EXPECT_EQ(a.num, 0.0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    atom_t n = number_atom(3);
    EXPECT_EQ(n.sym, nullptr);
    EXPECT_NE(std::memcmp(&a, &n, sizeof a), 0);
}

TEST(Symbols, NumberAtomsStandForTheirGText) {
    EXPECT_STREQ(symbol_of_atom(number_atom(3))->name, "3");
    EXPECT_STREQ(symbol_of_atom(number_atom(4.50))->name, "4.5");
    EXPECT_STREQ(symbol_of_atom(number_atom(-1e20))->name, "-1e+20");
    EXPECT_EQ(symbol_of_atom(number_atom(0.1)), intern_symbol("0.1"));
    symbol_t *red = intern_symbol("red");
    EXPECT_EQ(symbol_of_atom(symbol_atom(red)), red);
}
