// The sort: sorted permutations for every swap width (one word, words, bytes, misaligned base),
// stability below 7 items, and hand-traced orders of equal items at 7 and at 41 items; the key
// sort against std::sort.
#include "core/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Test items are es raw bytes: a 16-bit key in bytes 0-1 (big end first, so memcmp orders it),
// then a tag that tells equal items apart (little end first, as many bytes as fit).
static int compare_keys(const void *x, const void *y) { return std::memcmp(x, y, 2); }

struct layout {
    const char *name;
    size_t es;      // item size
    size_t offset;  // bytes from an 8-byte boundary to the first item
};
static const layout Layouts[] = {
    {"one_word", 4, 0},   // word swaps, pivot kept in a word of its own
    {"two_words", 8, 0},  // word swaps, pivot swapped to the front
    {"three_words", 12, 0},
    {"bytes_3", 3, 0},  // sizes that are no multiple of 4 swap byte by byte
    {"bytes_5", 5, 0},
    {"one_word_misaligned", 4, 1},  // a misaligned base swaps byte by byte too
    {"two_words_misaligned", 8, 2},
};

// count items laid out at an offset inside 8-byte-aligned storage.
struct item_array {
    std::vector<uint64_t> storage;
    unsigned char *base;
    size_t es, count;
    item_array(const layout &l, size_t n) : storage((n * l.es + l.offset) / 8 + 1), es(l.es), count(n) {
        base = reinterpret_cast<unsigned char *>(storage.data()) + l.offset;
    }
    unsigned char *at(size_t i) { return base + i * es; }
    void put(size_t i, int key, unsigned tag) {
        unsigned char *p = at(i);
        p[0] = static_cast<unsigned char>(key >> 8);
        p[1] = static_cast<unsigned char>(key);
        for (size_t k = 2; k < es; k++, tag >>= 8) p[k] = static_cast<unsigned char>(tag);
    }
    int key(size_t i) { return at(i)[0] << 8 | at(i)[1]; }
    unsigned tag(size_t i) {
        unsigned t = 0;
        for (size_t k = std::min<size_t>(es, 6); k > 2; k--) t = t << 8 | at(i)[k - 1];
        return t;
    }
    std::vector<std::string> items() {
        std::vector<std::string> out;
        for (size_t i = 0; i < count; i++) out.emplace_back(reinterpret_cast<char *>(at(i)), es);
        return out;
    }
    void sort() { sort_items(base, count, es, compare_keys); }
};

enum key_pattern { RANDOM_KEYS, FEW_KEYS, ALL_EQUAL, ASCENDING, DESCENDING, ORGAN_PIPE };

static int make_key(key_pattern p, size_t i, size_t n, std::mt19937 &rng) {
    switch (p) {
    case RANDOM_KEYS:
        return static_cast<int>(rng() & 0xffff);
    case FEW_KEYS:
        return static_cast<int>(rng() % 3);
    case ALL_EQUAL:
        return 7;
    case ASCENDING:
        return static_cast<int>(i);
    case DESCENDING:
        return static_cast<int>(n - i);
    case ORGAN_PIPE:
        return static_cast<int>(i < n / 2 ? i : n - i);
    }
    return 0;
}

// Sorts count items of the layout filled by the pattern; checks order and that the items are
// the same multiset as before.
static void check_sorts(const layout &l, size_t n, key_pattern p, std::mt19937 &rng) {
    item_array a(l, n);
    for (size_t i = 0; i < n; i++) a.put(i, make_key(p, i, n, rng), static_cast<unsigned>(i));
    std::vector<std::string> before = a.items();
    a.sort();
    for (size_t i = 1; i < n; i++) ASSERT_LE(a.key(i - 1), a.key(i)) << "at " << i;
    std::vector<std::string> after = a.items();
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    ASSERT_TRUE(before == after) << "items lost or duplicated";
}

TEST(Sort, SortsEverySizeAndLayout) {
    std::mt19937 rng(7);
    for (const layout &l : Layouts) {
        SCOPED_TRACE(l.name);
        for (key_pattern p : {RANDOM_KEYS, FEW_KEYS, ALL_EQUAL, ASCENDING, DESCENDING, ORGAN_PIPE}) {
            SCOPED_TRACE(testing::Message() << "pattern " << p);
            for (size_t n = 0; n <= 200; n++) ASSERT_NO_FATAL_FAILURE(check_sorts(l, n, p, rng)) << n;
            for (size_t n : {1000, 4097, 50000}) ASSERT_NO_FATAL_FAILURE(check_sorts(l, n, p, rng)) << n;
        }
    }
}

TEST(Sort, FewerThanSevenItemsKeepEqualItemsInOrder) {
    // Every key sequence over {0, 1, 2} of length 0 to 6, in every layout.
    for (const layout &l : Layouts) {
        SCOPED_TRACE(l.name);
        for (size_t n = 0; n < 7; n++) {
            size_t patterns = 1;
            for (size_t k = 0; k < n; k++) patterns *= 3;
            for (size_t code = 0; code < patterns; code++) {
                item_array a(l, n);
                std::vector<std::pair<int, unsigned>> want;
                for (size_t i = 0, c = code; i < n; i++, c /= 3) {
                    a.put(i, static_cast<int>(c % 3), static_cast<unsigned>(i));
                    want.push_back({static_cast<int>(c % 3), static_cast<unsigned>(i)});
                }
                std::stable_sort(want.begin(), want.end(),
                                 [](const auto &x, const auto &y) { return x.first < y.first; });
                a.sort();
                for (size_t i = 0; i < n; i++) {
                    ASSERT_EQ(a.key(i), want[i].first) << "pattern " << code << " at " << i;
                    ASSERT_EQ(a.tag(i), want[i].second) << "pattern " << code << " at " << i;
                }
            }
        }
    }
}

// Sorts items given as key/tag pairs (tags are letters) and returns the tags in result order.
static std::string sorted_tags(const layout &l, const std::vector<std::pair<int, char>> &items) {
    item_array a(l, items.size());
    for (size_t i = 0; i < items.size(); i++)
        a.put(i, items[i].first, static_cast<unsigned>(items[i].second));
    a.sort();
    std::string tags;
    for (size_t i = 0; i < items.size(); i++) tags += static_cast<char>(a.tag(i));
    return tags;
}

TEST(Sort, SevenItemsHandTraced) {
    // Keys/tags 1a 2b 0c 1d 2e 1f 0g. Seven items: the pivot is the middle item, 1d.
    //
    // Pivot swapped to the front (items of 8, 12 or 5 bytes, or a misaligned base):
    //   swap [0],[3]          1d 2b 0c 1a 2e 1f 0g   pa=pb=0 pc=pd=6
    //   pb: [0] equal (pa=1)  stops at 2b;  pc: stops at 0g;  swap [1],[6] -> 1d 0g 0c 1a 2e 1f 2b
    //   pb: 0c less, 1a equal -> swap [1],[3], pa=2: 1d 1a 0c 0g 2e 1f 2b; stops at 2e
    //   pc: 1f equal -> swap [5],[6], pd=5: ... 2e 2b 1f; 2e greater; pc=3 < pb=4, done
    //   front block: min(2, 2) = 2 items, [0,1] <-> [2,3]:  0c 0g 1d 1a 2e 2b 1f
    //   back block:  min(2, 7-5-1) = 1 item, [4] <-> [6]:   0c 0g 1d 1a 1f 2b 2e
    //   both parts have 2 equal items; insertion sort leaves them.        -> c g d a f b e
    //
    // Pivot in a word of its own (aligned 4-byte items): nothing is swapped to the front, so
    // [0] is 1a, which the first scan keeps in place as an equal item:
    //   pb: 1a equal (pa=1), stops at 2b; pc stops at 0g; swap [1],[6] -> 1a 0g 0c 1d 2e 1f 2b
    //   pb: 0c less, 1d equal -> swap [1],[3], pa=2: 1a 1d 0c 0g 2e 1f 2b; stops at 2e
    //   pc: 1f equal -> swap [5],[6], pd=5; 2e greater; done with pa=2 pb=4 pc=3 pd=5
    //   front block [0,1] <-> [2,3]: 0c 0g 1a 1d 2e 2b 1f; back [4] <-> [6]: ... 1f 2b 2e
    //                                                                    -> c g a d f b e
    const std::vector<std::pair<int, char>> items = {{1, 'a'}, {2, 'b'}, {0, 'c'}, {1, 'd'},
                                                     {2, 'e'}, {1, 'f'}, {0, 'g'}};
    for (const layout &l : Layouts) {
        if (l.es < 3) continue;
        SCOPED_TRACE(l.name);
        bool pivot_word = l.es == 4 && l.offset == 0;
        EXPECT_EQ(sorted_tags(l, items), pivot_word ? "cgadfbe" : "cgdafbe");
    }
}

TEST(Sort, FortyOneItemsHandTraced) {
    // 41 items tagged by their index. Keys are 0 in positions 0-19 and 2 in 20-40, except
    // key 1 at 3, 15, 18, 24, 33, 39; key 2 at 12; key 0 at 20.
    //
    // Pivot, with s = 41/8 = 5: med3([0],[5],[10]) of 0,0,0 is [0]; med3([15],[20],[25]) of
    // 1,0,2 is [15]; med3([30],[35],[40]) of 2,2,2 is [30]; med3([0],[15],[30]) of 0,1,2 is [15].
    // Swap [0],[15]: position 0 holds 1/15, position 15 holds 0/0.
    // Partition (pa=pb=0, pc=pd=40):
    //   pb: [0] equal, pa=1; [3]=1/3 equal -> swap [1],[3], pa=2; stops at [12]=2/12
    //   pc: [39]=1/39 -> swap [39],[40], pd=39; [33]=1/33 -> swap [33],[39], pd=38;
    //       [24]=1/24 -> swap [24],[38] (2/38 comes to 24), pd=37; stops at [20]=0/20
    //   swap [12],[20]; pb=13, pc=19
    //   pb: [18]=1/18 -> swap [2],[18] (0/2 goes to 18), pa=3; [19] less; pb=20 > pc=19, done
    //   pa=3 pb=20 pc=19 pd=37: front equal 15,3,18; back equal 24,33,39 at 38-40
    // Front block: min(3, 17) = 3 items, [0..2] <-> [17..19]; back block: min(18, 41-37-1) = 3
    // items, [20..22] <-> [38..40].
    // Recursion: 17 items of key 0 and 18 of key 2. With all items equal every median is its
    // first candidate, so the pivot is the first item, the scan passes every item with pa = pb,
    // and both blocks and both parts are empty: those parts stay as they are.
    std::vector<int> keys(41);
    for (int i = 0; i < 41; i++) keys[static_cast<size_t>(i)] = i < 20 ? 0 : 2;
    for (int i : {3, 15, 18, 24, 33, 39}) keys[static_cast<size_t>(i)] = 1;
    keys[12] = 2;
    keys[20] = 0;
    const std::vector<unsigned> want = {
        17, 2,  19, 1,  4,  5,  6,  7,  8,  9,  10, 11, 20, 13, 14, 0,  16,      // key 0
        15, 3,  18, 24, 33, 39,                                                  // key 1
        23, 38, 25, 26, 27, 28, 29, 30, 31, 32, 40, 34, 35, 36, 37, 12, 21, 22,  // key 2
    };
    for (const layout &l : Layouts) {
        if (l.es == 4 && l.offset == 0) continue;  // the pivot word changes the trace
        SCOPED_TRACE(l.name);
        item_array a(l, keys.size());
        for (size_t i = 0; i < keys.size(); i++) a.put(i, keys[i], static_cast<unsigned>(i));
        a.sort();
        std::vector<unsigned> got;
        for (size_t i = 0; i < keys.size(); i++) got.push_back(a.tag(i));
        EXPECT_EQ(got, want);
    }
}

// The context-taking sort is the same sort: equal items end in the same order, and every
// comparison sees the context it was given (here a key table the items index into).
TEST(Sort, WithContextLeavesEqualItemsAsThePlainSortDoes) {
    std::mt19937 rng(7);
    std::vector<int> key_of(500);
    for (int &k : key_of) k = static_cast<int>(rng() % 5);
    std::vector<int> plain(key_of.size()), with(key_of.size());
    for (size_t i = 0; i < plain.size(); i++) plain[i] = with[i] = static_cast<int>(i);
    static const int *Keys;
    Keys = key_of.data();
    sort_items(plain.data(), plain.size(), sizeof(int), [](const void *x, const void *y) {
        return Keys[*static_cast<const int *>(x)] - Keys[*static_cast<const int *>(y)];
    });
    sort_items_with(
        with.data(), with.size(), sizeof(int),
        [](const void *x, const void *y, const void *context) {
            const int *keys = static_cast<const int *>(context);
            return keys[*static_cast<const int *>(x)] - keys[*static_cast<const int *>(y)];
        },
        key_of.data());
    EXPECT_EQ(with, plain);
}

// Keys 2 * rank + bit over ranks 0 .. ranks-1, few and many, narrow and wide (one pass to six):
// sort_keys must give std::sort's order.
TEST(SortKeys, AgreesWithStdSort) {
    struct keys_case {
        const char *what;
        size_t count, ranks;
    } cases[] = {
        {"few keys", 40, 1000},
        {"sparse", 5000, 1 << 20},
        {"distinct in a full range", 3000, 3000},
        {"many repeats", 20000, 37},
        {"one rank", 500, 1},
        {"three passes", 70000, size_t{1} << 22},
        {"a short sort of wide keys", 1500, size_t{1} << 24},
        {"a few wide keys, many passes", 70, size_t{1} << 24},
    };
    std::mt19937 rng(5);
    for (const keys_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> key(c.count), other(c.count);
        for (uint32_t &k : key)
            k = static_cast<uint32_t>(rng() % c.ranks) << 1 | static_cast<uint32_t>(rng() & 1);
        std::vector<uint32_t> want = key;
        std::sort(want.begin(), want.end());
        sort_keys(key.data(), other.data(), c.count, std::bit_width(2 * c.ranks - 1));
        EXPECT_EQ(key, want);
    }
}
