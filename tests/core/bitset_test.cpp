// Bit sets: the three set operations on sets of unequal sizes, counting and printing, and a
// randomized comparison against std::vector<bool> as the trusted reference.
#include "core/bitset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// Checks bit sets by building small ones, running and, or and and-not on them, and comparing
// printed text, size, count and membership with what is expected. Hand-written tables cover chosen
// edge cases. The random test builds the same members as a bitset and as a vector of bool, applies
// each operation to both, and lets one comparison helper name the first difference. A last test
// flips the reference to show that this helper does notice errors. Each set owns its storage, so
// the tests free operands and results once the checks are done.
static bitset_t make_set(const std::vector<int> &members, int sz) {
    bitset_t s = new_bitset(sz);
    for (int i : members) bitset_add(s, i);
    return s;
}

// What bitset_print writes.
static std::string set_text(bitset_t s) {
    // The file position after printing is the length of the text, so the string is sized from it.
    // The rewind must come between writing and reading on the same stream.
    FILE *f = std::tmpfile();
    bitset_print(f, s);
    std::string text(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

// Sizes are given apart from the members because result sizes follow from them alone:
// short_with_long has an empty intersection, yet its size is min(3, 12) = 3.
struct setop_case {
    const char *name;
    std::vector<int> a;
    int a_sz;
    std::vector<int> b;
    int b_sz;
    const char *want_and, *want_or, *want_andnot;  // result sizes: min, max, a_sz
};
static const setop_case Setop_cases[] = {
    {"short_with_long", {0, 2}, 3, {9}, 12, "[]", "[0,2,9]", "[0,2]"},
    {"long_with_short", {9}, 12, {0, 2}, 3, "[]", "[0,2,9]", "[9]"},
    {"byte_boundary", {7}, 8, {7, 8}, 9, "[7]", "[7,8]", "[]"},
    {"andnot_copies_the_tail", {7, 8}, 9, {7}, 8, "[7]", "[7,8]", "[8]"},
    // b has members in a's last byte past a's size: they must not leak into a's results.
    {"shared_last_byte", {1}, 3, {1, 4, 6}, 7, "[1]", "[1,4,6]", "[]"},
    {"many_bytes", {0, 5, 13, 20, 31}, 32, {5, 6, 20, 30}, 32, "[5,20]", "[0,5,6,13,20,30,31]", "[0,13,31]"},
    {"both_empty", {}, 0, {}, 0, "[]", "[]", "[]"},
    {"one_empty", {}, 0, {3}, 5, "[]", "[3]", "[]"},
};

TEST(Bitset, SetOperationsMatchTable) {
    for (const setop_case &c : Setop_cases) {
        SCOPED_TRACE(c.name);
        bitset_t a = make_set(c.a, c.a_sz), b = make_set(c.b, c.b_sz);
        // Taken before the operations run, so that the later comparison can reveal a changed
        // operand.
        std::string a_before = set_text(a), b_before = set_text(b);
        bitset_t r_and = bitset_and(a, b), r_or = bitset_or(a, b), r_andnot = bitset_andnot(a, b);
        EXPECT_EQ(set_text(r_and), c.want_and);
        // The printed text doesn't show trailing non-members, so the size needs its own check.
        EXPECT_EQ(r_and.sz, std::min(c.a_sz, c.b_sz));
        EXPECT_EQ(set_text(r_or), c.want_or);
        EXPECT_EQ(r_or.sz, std::max(c.a_sz, c.b_sz));
        EXPECT_EQ(set_text(r_andnot), c.want_andnot);
        EXPECT_EQ(r_andnot.sz, c.a_sz);
        // Fresh bytes every time, operands untouched.
        EXPECT_NE(r_and.bits, a.bits);
        // This also runs for both_empty, so even sets of size 0 need distinct storage pointers.
        EXPECT_NE(r_or.bits, b.bits);
        EXPECT_EQ(set_text(a), a_before);
        EXPECT_EQ(set_text(b), b_before);
        for (bitset_t s : {a, b, r_and, r_or, r_andnot}) free_bitset(s);
    }
}

TEST(Bitset, PrintWritesMembersInOrder) {
    struct {
        std::vector<int> members;
        int sz;
        const char *want;
    } cases[] = {
        {{}, 0, "[]"},
        {{}, 16, "[]"},
        {{1, 4}, 5, "[1,4]"},
        {{4, 1}, 8, "[1,4]"},
        {{0, 8, 15, 16}, 17, "[0,8,15,16]"},
    };
    // Members are added in the listed order, so {4, 1} must still print as [1,4].
    for (const auto &c : cases) {
        bitset_t s = make_set(c.members, c.sz);
        EXPECT_EQ(set_text(s), c.want);
        free_bitset(s);
    }
}

TEST(Bitset, BitsPastTheSizeAreNotMembers) {
    // Positions 3..7 share the byte with members 0..2 but lie outside the set.
    bitset_t s = new_bitset(3);
    // Sets all eight bits directly, going round bitset_add; counting and printing must both stop
    // at size 3.
    s.bits[0] = 0xff;
    EXPECT_EQ(bitset_count(s), 3);
    EXPECT_EQ(set_text(s), "[0,1,2]");
    free_bitset(s);
}

// Reference semantics, position by position.
typedef std::vector<bool> ref_set;

static ref_set ref_and(const ref_set &a, const ref_set &b) {
    ref_set r(std::min(a.size(), b.size()));
    for (size_t i = 0; i < r.size(); i++) r[i] = a[i] && b[i];
    return r;
}
// The longer size wins, and each bound is tested before its index because the shorter set ends
// early.
static ref_set ref_or(const ref_set &a, const ref_set &b) {
    ref_set r(std::max(a.size(), b.size()));
    for (size_t i = 0; i < r.size(); i++) r[i] = (i < a.size() && a[i]) || (i < b.size() && b[i]);
    return r;
}
// Positions past the end of b count as absent from it, so a keeps them: {7,8} of size 9 without
// {7} of size 8 leaves {8}.
static ref_set ref_andnot(const ref_set &a, const ref_set &b) {
    ref_set r(a.size());
    for (size_t i = 0; i < r.size(); i++) r[i] = a[i] && !(i < b.size() && b[i]);
    return r;
}

// "" when s holds exactly the members of ref, else what differs first.
static std::string mismatch(bitset_t s, const ref_set &ref) {
    // Must come first: the loop below indexes ref by positions of s, which is only in range when
    // the sizes agree.
    if (s.sz != static_cast<int>(ref.size()))
        return "size " + std::to_string(s.sz) + " want " + std::to_string(ref.size());
    std::string text = "[";
    int count = 0;
    for (int i = 0; i < s.sz; i++) {
        // Compares with exactly 0 or 1, so bitset_has returning another nonzero value for a member
        // would be a mismatch.
        if (bitset_has(s, i) != static_cast<int>(ref[static_cast<size_t>(i)]))
            return "position " + std::to_string(i);
        // The count is still 0 at the first member, which therefore gets no comma: members 1 and 4
        // build "[1,4".
        if (ref[static_cast<size_t>(i)]) text += (count++ ? "," : "") + std::to_string(i);
    }
    if (bitset_count(s) != count) return "count " + std::to_string(bitset_count(s));
    if (set_text(s) != text + "]") return "print " + set_text(s);
    return "";
}

static ref_set random_ref(std::mt19937 &rng) {
    // Sizes from 0 to 80 include empty sets and ones that end partway through a byte.
    ref_set r(std::uniform_int_distribution<size_t>(0, 80)(rng));
    // Densities from empty to full, so zero bytes (which counting skips) and full ones occur.
    std::bernoulli_distribution member(std::uniform_int_distribution<int>(0, 4)(rng) / 4.0);
    for (size_t i = 0; i < r.size(); i++) r[i] = member(rng);
    return r;
}

static bitset_t from_ref(const ref_set &r) {
    bitset_t s = new_bitset(static_cast<int>(r.size()));
    for (size_t i = 0; i < r.size(); i++)
        if (r[i]) bitset_add(s, static_cast<int>(i));
    return s;
}

TEST(Bitset, RandomOperationsAgreeWithReference) {
    // The fixed seed repeats the same rounds on every run with a given standard library, so a
    // traced round number can be reproduced.
    std::mt19937 rng(12345);
    for (int round = 0; round < 500; round++) {
        SCOPED_TRACE(round);
        ref_set ra = random_ref(rng), rb = random_ref(rng);
        bitset_t a = from_ref(ra), b = from_ref(rb);
        bitset_t r_and = bitset_and(a, b), r_or = bitset_or(a, b), r_andnot = bitset_andnot(a, b);
        // Runs after the operations, so it checks both how a was built and that it was left alone.
        ASSERT_EQ(mismatch(a, ra), "");
        ASSERT_EQ(mismatch(r_and, ref_and(ra, rb)), "");
        ASSERT_EQ(mismatch(r_or, ref_or(ra, rb)), "");
        ASSERT_EQ(mismatch(r_andnot, ref_andnot(ra, rb)), "");
        ASSERT_EQ(mismatch(b, rb), "");  // operands untouched
        for (bitset_t s : {a, b, r_and, r_or, r_andnot}) free_bitset(s);
    }
}

TEST(Bitset, ComparisonCatchesABrokenReference) {
    // Proves the comparison above can fail: one flipped reference position must be noticed.
    ref_set r = {true, false, false, true, false, false, false, false, true};
    bitset_t s = from_ref(r);
    ASSERT_EQ(mismatch(s, r), "");
    for (size_t i = 0; i < r.size(); i++) {
        ref_set broken = r;
        broken[i] = !broken[i];
        // Positions before i still agree and the position check precedes the count check, so the
        // message must name i itself.
        EXPECT_EQ(mismatch(s, broken), "position " + std::to_string(i));
    }
    ref_set longer = r;
    // The added position is not a member, so only the size check can tell: 9 against 10.
    longer.push_back(false);
    EXPECT_NE(mismatch(s, longer), "");
    free_bitset(s);
}
