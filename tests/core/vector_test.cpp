// Vectors: growth from every start capacity, copying between vectors of other sizes and item
// sizes, dropping, membership, and the two checks every access makes.
#include "core/vector.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/diagnostics.h"

struct pair_t {
    int key;
    int tag;
};
static_assert(std::is_trivially_copyable_v<pair_t>);

static pair_t item(int k) { return pair_t{.key = k, .tag = 100 + k}; }

// Keys of all items in use, in order.
static std::vector<int> keys(vec_t *v) {
    std::vector<int> out;
    for (int i = 0; i < vmax(v); i++) out.push_back(vref(pair_t, v, i)->key);
    return out;
}

// True when every byte of the slots from max to alloc is zero.
static bool spare_slots_zero(const vec_t *v) {
    const unsigned char *p = static_cast<const unsigned char *>(v->data);
    for (size_t b = static_cast<size_t>(v->max) * sizeof(pair_t);
         b < static_cast<size_t>(v->alloc) * sizeof(pair_t); b++)
        if (p[b] != 0) return false;
    return true;
}

struct growth_case {
    const char *name;
    int start;
    std::vector<int> alloc_after;  // alloc after the 1st, 2nd, ... push
};
static const growth_case Growth_cases[] = {
    // Capacity 1 makes every early push a growth step, to give bugs a chance.
    {"from_one", 1, {1, 2, 4, 4, 8, 8, 8, 8, 16, 16}},
    // Doubling 0 gives 0: the first push must make room by itself.
    {"from_zero", 0, {1, 2, 4, 4, 8, 8, 8, 8, 16, 16}},
    {"from_four", 4, {4, 4, 4, 4, 8, 8, 8, 8, 16, 16}},
};

TEST(Vector, PushGrowsByDoublingAndKeepsItems) {
    for (const growth_case &c : Growth_cases) {
        SCOPED_TRACE(c.name);
        vec_t *v = new_vec(sizeof(pair_t), c.start);
        std::vector<int> want;
        for (size_t k = 0; k < c.alloc_after.size(); k++) {
            pair_t p = item(static_cast<int>(k));
            EXPECT_EQ(vpush(v, &p), v);
            want.push_back(static_cast<int>(k));
            EXPECT_EQ(v->alloc, c.alloc_after[k]) << "after push " << k + 1;
            EXPECT_EQ(keys(v), want);
            EXPECT_EQ(vref(pair_t, v, static_cast<int>(k))->tag, 100 + static_cast<int>(k));
            EXPECT_TRUE(spare_slots_zero(v));
        }
        free_vec(v);
    }
}

TEST(Vector, PushOfItsOwnItemSurvivesGrowth) {
    // The item handed to vpush lives in the storage that growth replaces.
    vec_t *v = new_vec(sizeof(pair_t), 1);
    pair_t p = item(7);
    vpush(v, &p);
    for (int k = 0; k < 5; k++) vpush(v, vref(pair_t, v, k));
    EXPECT_EQ(keys(v), (std::vector<int>{7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(v->alloc, 8);
    free_vec(v);
}

// A vector of the given keys, with capacity cap (at least keys.size()).
static vec_t *make_vec(const std::vector<int> &ks, int cap) {
    vec_t *v = new_vec(sizeof(pair_t), cap);
    for (int k : ks) {
        pair_t p = item(k);
        vpush(v, &p);
    }
    return v;
}

TEST(Vector, DropRemovesOnlyWhenThereAreEnoughItems) {
    struct {
        std::vector<int> items;
        int n;
        std::vector<int> want;
    } cases[] = {
        {{1, 2}, 3, {1, 2}},  // more than max: nothing changes
        {{1, 2}, 2, {}},     {{1, 2, 3, 4, 5}, 1, {1, 2, 3, 4}}, {{}, 0, {}}, {{}, 1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.items.size() << " items, drop " << c.n);
        vec_t *v = make_vec(c.items, 8);
        EXPECT_EQ(vdrop(v, c.n), v);
        EXPECT_EQ(keys(v), c.want);
        EXPECT_EQ(v->alloc, 8);  // storage never shrinks
        free_vec(v);
    }
}

TEST(Vector, CopyIntoLargerDestinationKeepsItsCapacity) {
    vec_t *src = make_vec({4, 5, 6}, 4);
    vec_t *dst = make_vec({1, 2, 3, 9, 9}, 8);
    EXPECT_EQ(vcopy(dst, src), dst);
    EXPECT_EQ(dst->alloc, 8);
    EXPECT_EQ(keys(dst), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(keys(src), (std::vector<int>{4, 5, 6}));
    free_vec(src);
    free_vec(dst);
}

TEST(Vector, CopyIntoSmallerDestinationGetsExactlyTheSourceCount) {
    vec_t *src = make_vec({4, 5, 6, 7, 8}, 8);
    vec_t *dst = make_vec({1}, 1);
    vcopy(dst, src);
    EXPECT_EQ(dst->alloc, 5);
    EXPECT_EQ(keys(dst), (std::vector<int>{4, 5, 6, 7, 8}));
    pair_t p = item(9);
    vpush(dst, &p);  // full at exactly the source count, so this push grows it
    EXPECT_EQ(dst->alloc, 10);
    EXPECT_EQ(keys(dst), (std::vector<int>{4, 5, 6, 7, 8, 9}));
    free_vec(src);
    free_vec(dst);
}

TEST(Vector, CopyOfOtherItemSizeKeepsTheSlotCountTrue) {
    // dst has 16 bytes as four 4-byte slots; the source's two 8-byte items fit in those bytes.
    // Keeping alloc at 4 would let later pushes write past the 16 bytes.
    vec_t *dst = new_vec(sizeof(int), 4);
    vec_t *src = make_vec({4, 5}, 2);
    vcopy(dst, src);
    EXPECT_EQ(dst->item_sz, static_cast<int>(sizeof(pair_t)));
    EXPECT_EQ(dst->alloc, 2);
    for (int k = 6; k < 9; k++) {
        pair_t p = item(k);
        vpush(dst, &p);
    }
    EXPECT_EQ(keys(dst), (std::vector<int>{4, 5, 6, 7, 8}));
    free_vec(src);
    free_vec(dst);
}

TEST(Vector, MemberComparesWholeItems) {
    vec_t *empty = new_vec(sizeof(pair_t), 4);
    pair_t zero = {0, 0};
    EXPECT_EQ(vmember(empty, &zero), 0);  // the zero-filled spare slots are not items
    free_vec(empty);

    vec_t *v = make_vec({1, 2, 3}, 4);
    pair_t last = item(3), same_key = {.key = 2, .tag = 0}, first = item(1);
    EXPECT_EQ(vmember(v, &last), 1);
    EXPECT_EQ(vmember(v, &first), 1);
    EXPECT_EQ(vmember(v, &same_key), 0);
    vdrop(v, 1);
    EXPECT_EQ(vmember(v, &last), 0);  // dropped items are no longer searched
    free_vec(v);
}

TEST(Vector, SetOverwritesOneSlot) {
    vec_t *v = make_vec({1, 2, 3}, 4);
    pair_t p = item(8);
    vset(v, 1, &p);
    EXPECT_EQ(keys(v), (std::vector<int>{1, 8, 3}));
    EXPECT_EQ(vref(pair_t, v, 1)->tag, 108);
    free_vec(v);
}

// Items of a vector given to read come out const; a writable vector's stay writable.
static_assert(std::is_same_v<decltype(vref(pair_t, static_cast<const vec_t *>(nullptr), 0)), const pair_t *>);
static_assert(std::is_same_v<decltype(vref(pair_t, static_cast<vec_t *>(nullptr), 0)), pair_t *>);

using VectorDeathTest = ::testing::Test;

TEST(VectorDeathTest, WrongItemTypeIsCaughtBeforeTheIndex) {
    vec_t *data = make_vec({1, 2}, 2);
    // Index 5 is also bad: the size check must be the one that fires.
    EXPECT_DEATH((void)vref(int, data, 5), "Assertion `sizeof\\(int\\)==\\(data\\)->item_sz' failed");
    EXPECT_DEATH((void)vref(short, data, 0), "sizeof\\(short\\)==\\(data\\)->item_sz");
    free_vec(data);
}

TEST(VectorDeathTest, IndexOutsideTheItemsInUse) {
    vec_t *v = make_vec({1, 2}, 4);  // slots 2 and 3 exist but hold no item
    const char *text = "Assertion `i>=0 && i<v->max' failed";
    EXPECT_DEATH((void)vref(pair_t, v, 2), text);
    EXPECT_DEATH((void)vref(pair_t, v, -1), text);
    const vec_t *read_only = v;  // the const access makes the same checks
    EXPECT_DEATH((void)vref(pair_t, read_only, 2), text);
    EXPECT_DEATH((void)vref(short, read_only, 0), "sizeof\\(short\\)==\\(read_only\\)->item_sz");
    pair_t p = item(3);
    EXPECT_DEATH(vset(v, 2, &p), text);
    vdrop(v, 2);
    EXPECT_DEATH((void)vref(pair_t, v, 0), text);
    free_vec(v);
}

TEST(VectorDeathTest, CapacityPastTheIntRangeEndsAsOutOfMemory) {
    // A header that claims a full vector of INT_MAX/2 + 1 slots: doubling that does not fit an
    // int, and growth must stop before it touches the storage.
    pair_t slot = item(0);
    vec_t v = {.alloc = INT_MAX / 2 + 1, .max = INT_MAX / 2 + 1, .item_sz = sizeof(pair_t), .data = &slot};
    EXPECT_EXIT(
        {
            Out = stderr;
            vpush(&v, &slot);
        },
        ::testing::ExitedWithCode(1), "out of memory\nfatal: cannot allocate");
}
