// Bag numbering state, the forbidden-bag file, list_bags, state arrays and the bag walks.
#include "data/bags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "support/fixture.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

class BagsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_default_settings();
        reset_bags();
        Error_count = 0;
    }
    void TearDown() override {
        free_vec(data);
        reset_bags();
    }
    // A dataset whose examples carry only bag numbers (the walks look at nothing else).
    vec_t *make_dataset(const std::vector<int> &bags) {
        free_vec(data);
        data = new_vec(sizeof(example_t), 1);
        for (int b : bags) {
            example_t e = {};
            e.natex_index = b;
            e.weight = 1.0;
            vpush(data, &e);
            cover_bag_number(b);
        }
        return data;
    }
    int position_of(const example_t *e) { return static_cast<int>(e - static_cast<example_t *>(data->data)); }
    vec_t *data = nullptr;
};

std::vector<int> ints(const vec_t *v) {
    std::vector<int> out;
    for (int i = 0; i < vmax(v); i++) out.push_back(static_cast<const int *>(v->data)[i]);
    return out;
}

// Reads text as a forbidden-bag file; returns what was written to Out.
std::string read_forbidden_text(const std::string &name, const std::string &text) {
    std::string path = write_fixture(name, text);
    FILE *f = std::fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr);
    OutCapture out;
    read_forbidden_file(f);
    return out.text();
}

// The trusted reference: the loop of the standard call, keeping only records whose two
// conversions both matched.
std::vector<int> forbidden_by_fscanf(const std::string &path) {
    std::vector<int> out;
    FILE *f = std::fopen(path.c_str(), "r");
    while (!std::feof(f)) {
        char c = 0;
        int n = 0;
        if (std::fscanf(f, "%c %d\n", &c, &n) == 2 && c == '+') out.push_back(n);
    }
    std::fclose(f);
    return out;
}

TEST_F(BagsTest, ForbiddenFileForbidsPlusRecordsOnly) {
    std::string text = read_forbidden_text("forbid_basic.ntx", "+ 3\n- 4\n+ 7\n");
    EXPECT_EQ(text, "forbid=3\nforbid=7\n// Forbidden natex file read successfully\n");
    ASSERT_NE(forbidden_bags(), nullptr);
    EXPECT_EQ(ints(forbidden_bags()), (std::vector<int>{3, 7}));
    example_t e = {};
    for (int bag : {3, 3, 7, 4, 0, 3}) {
        e.natex_index = bag;
        EXPECT_EQ(is_forbidden(&e), bag == 3 || bag == 7) << bag;
    }
    EXPECT_EQ(last_forbidden(), 3);
}

// A long list in no particular order, as an earlier run's verdict file gives it.
TEST_F(BagsTest, LongForbiddenListAnswersMembership) {
    std::string file;
    for (int k = 3000; k >= 0; k -= 3)
        file += (k % 2 ? "+ " : "+  ") + std::to_string(k) + "\n- " + std::to_string(k + 1) + "\n";
    read_forbidden_text("forbid_long.ntx", file);
    EXPECT_EQ(vmax(forbidden_bags()), 1001);
    example_t e = {};
    for (int bag = 0; bag <= 3002; bag++) {
        e.natex_index = bag;
        ASSERT_EQ(is_forbidden(&e), bag % 3 == 0) << bag;
        if (bag % 3 == 0) EXPECT_EQ(last_forbidden(), bag);
    }
    free_forbidden_natex();
    EXPECT_EQ(is_forbidden(&e), 0);
}

TEST_F(BagsTest, EmptyForbiddenFileGivesEmptyListAndReportsSuccess) {
    std::string text = read_forbidden_text("forbid_empty.ntx", "");
    EXPECT_EQ(text, "// Forbidden natex file read successfully\n");
    ASSERT_NE(forbidden_bags(), nullptr);
    EXPECT_EQ(vmax(forbidden_bags()), 0);
    example_t e = {};
    EXPECT_EQ(is_forbidden(&e), 0);
}

TEST_F(BagsTest, NoForbiddenListForbidsNothing) {
    example_t e = {};
    e.natex_index = 0;
    EXPECT_EQ(is_forbidden(&e), 0);
}

// A record whose number does not match must not repeat the previous record's number, and the
// reading must end.
TEST_F(BagsTest, MalformedRecordForbidsNothing) {
    std::string text = read_forbidden_text("forbid_bad.ntx", "+ 3\n+ x\n");
    EXPECT_EQ(text, "forbid=3\n// Forbidden natex file read successfully\n");
    EXPECT_EQ(ints(forbidden_bags()), (std::vector<int>{3}));
}

TEST_F(BagsTest, NumberBeyondIntForbidsNothing) {
    read_forbidden_text("forbid_big.ntx", "+ 99999999999\n+ 2\n");
    EXPECT_EQ(ints(forbidden_bags()), (std::vector<int>{2}));
}

// Records are read exactly as the standard call would read them (whenever both conversions of
// a record match), including its odd resynchronisation after a failed record.
TEST_F(BagsTest, ForbiddenRecordsMatchTheStandardReader) {
    const char *cases[] = {
        "",
        "+ 3\n- 4\n+ 7\n",
        "+ x\n+ 5\n",
        "+3+4",
        "\n+ 3\n+ 4\n",
        "+ 3",
        "+ -2\n",
        "++ 3\n",
        "+ +5\n",
        "x\n",
        "+ 3 \n\n\n+ 4\n\n",
        "+ 3x+ 4\n",
        "+ - 5\n+ 6\n",
        "+\t12\r\n+ 13\r\n",
        "-",
        "+ 1\n+ 2\n+ 3\n+ 4\n+ 5\n+ 6\n",
    };
    int k = 0;
    for (const char *c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c)));
        std::string path = write_fixture("forbid_ref" + std::to_string(k++) + ".ntx", c);
        std::vector<int> want = forbidden_by_fscanf(path);
        FILE *f = std::fopen(path.c_str(), "r");
        OutCapture out;
        read_forbidden_file(f);
        EXPECT_EQ(ints(forbidden_bags()), want);
    }
}

// A stream that fails without ever reaching end of file (a directory) must not loop forever,
// and a file that fails is not one read successfully, even after some records: nothing is
// written, no bag is forbidden, and the caller learns of it.
TEST_F(BagsTest, ForbiddenReadingStopsOnReadError) {
    FILE *f = std::fopen(::testing::TempDir().c_str(), "r");
    if (f == nullptr) GTEST_SKIP() << "directories cannot be opened as streams here";
    OutCapture out;
    EXPECT_EQ(read_forbidden_file(f), 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(vmax(forbidden_bags()), 0);

    f = std::fopen(write_fixture("forbid_then_fail", "+ 3\n+ 4\n").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::ungetc(std::getc(f), f);                    // the records are in the buffer now
    int failing = open("/proc/self/mem", O_RDONLY);  // fails with an I/O error at address 0
    if (failing < 0) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    ASSERT_GE(dup2(failing, fileno(f)), 0);
    close(failing);
    EXPECT_EQ(read_forbidden_file(f), 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(vmax(forbidden_bags()), 0);

    EXPECT_EQ(read_forbidden_file(std::fopen(write_fixture("forbid_clean", "+ 3\n").c_str(), "r")), 1);
    EXPECT_EQ(out.text(), "forbid=3\n// Forbidden natex file read successfully\n");
}

TEST_F(BagsTest, ListBagsInOrderOfFirstAppearance) {
    make_dataset({5, 2, 5, 5, 9});
    vec_t *counts = nullptr, *bags = nullptr;
    EXPECT_EQ(list_bags(data, &counts, &bags), 3);
    EXPECT_EQ(ints(bags), (std::vector<int>{5, 2, 9}));
    EXPECT_EQ(ints(counts), (std::vector<int>{3, 1, 1}));
    free_vec(counts);
    free_vec(bags);
    // Either list may be declined; the count array starts clean again.
    EXPECT_EQ(list_bags(data, nullptr, &bags), 3);
    EXPECT_EQ(list_bags(data, &counts, nullptr), 3);
    EXPECT_EQ(ints(counts), (std::vector<int>{3, 1, 1}));
    free_vec(counts);
    free_vec(bags);
}

TEST_F(BagsTest, ListBagsFollowsMaxNatexGrowth) {
    make_dataset({1, 0});
    EXPECT_EQ(list_bags(data, nullptr, nullptr), 2);
    make_dataset({1, 500, 0, 500});  // Max_natex grew after the count array was made
    vec_t *counts = nullptr;
    EXPECT_EQ(list_bags(data, &counts, nullptr), 3);
    EXPECT_EQ(ints(counts), (std::vector<int>{1, 2, 1}));
    free_vec(counts);
    make_dataset({});
    EXPECT_EQ(list_bags(data, nullptr, nullptr), 0);
}

TEST_F(BagsTest, StateArraysShareOneBufferOneAtATime) {
    make_dataset({0, 1, 2, 3});
    state_array_t a = ALLOC_STATE_ARRAY(data);
    EXPECT_EQ(a.size, 4);
    EXPECT_EQ(a.mask, 0xffffffu);
    EXPECT_EQ(a.datas, data);
    FILL_STATE_ARRAY(a, 7);
    state_array_t b = ALLOC_STATE_ARRAY(data);  // nested: its own array
    EXPECT_NE(b.flags, a.flags);
    for (int i = 0; i < b.size; i++) EXPECT_EQ(b.flags[i], 0u);
    FREE_STATE_ARRAY(b);
    unsigned *buffer = a.flags;
    FREE_STATE_ARRAY(a);
    state_array_t c = ALLOC_STATE_ARRAY(data);  // the buffer is free again, and zeroed
    EXPECT_EQ(c.flags, buffer);
    for (int i = 0; i < c.size; i++) EXPECT_EQ(c.flags[i], 0u);
    FREE_STATE_ARRAY(c);
}

TEST_F(BagsTest, StateArrayCoversBagsAddedLater) {
    make_dataset({0, 1});
    state_array_t a = ALLOC_STATE_ARRAY(data);
    FREE_STATE_ARRAY(a);
    make_dataset({0, 1, 40});
    state_array_t b = ALLOC_STATE_ARRAY(data);
    EXPECT_EQ(b.size, 41);
    FILL_STATE_ARRAY(b, 3);  // every word is ours to write
    EXPECT_EQ(b.flags[40], 3u);
    state_array_t c = ALLOC_STATE_ARRAY(data);
    EXPECT_EQ(c.size, 41);
    FREE_STATE_ARRAY(c);
    FREE_STATE_ARRAY(b);
    state_array_t d = ALLOC_STATE_ARRAY(data);
    EXPECT_EQ(d.flags, b.flags);  // the grown buffer is the one lent from now on
    FREE_STATE_ARRAY(d);
}

TEST_F(BagsTest, StateArrayBeforeAnyBag) {
    make_dataset({});
    state_array_t s = ALLOC_STATE_ARRAY(data);
    EXPECT_EQ(s.size, 0);
    EXPECT_EQ(first_open_example(&s), nullptr);
    int pos = -1;
    EXPECT_EQ(first_open_flag(&s, &pos), nullptr);
    FREE_STATE_ARRAY(s);
}

using BagsDeathTest = BagsTest;

// A state array that memory cannot hold ends the run through the fatal path with the array's
// own two lines, both when the reusable buffer would take it and when a nested array needs its
// own. The child caps its address space so that the 8 GiB request fails for certain; ASan
// reserves more address space than such a cap leaves, so its build skips the test.
TEST_F(BagsDeathTest, StateArrayBeyondMemoryEndsWithItsOwnMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space cap breaks AddressSanitizer";
#endif
    for (int nested = 0; nested <= 1; nested++) {
        SCOPED_TRACE(nested ? "nested" : "buffer");
        make_dataset({0, 1});
        EXPECT_EXIT(
            {
                Out = stderr;
                if (nested) (void)ALLOC_STATE_ARRAY(data);  // holds the buffer
                rlimit cap = {};
                getrlimit(RLIMIT_AS, &cap);
                cap.rlim_cur = rlim_t{1} << 31;
                setrlimit(RLIMIT_AS, &cap);
                cover_bag_number(MAX_BAG_NUMBER);
                (void)ALLOC_STATE_ARRAY(data);
            },
            ::testing::ExitedWithCode(1),
            "^Max natex index = 2147483645\nfatal: malloc error : out of memory in ALLOC_STATE_ARRAY\n\n$");
    }
}

TEST_F(BagsTest, WalksSkipClosedBags) {
    make_dataset({5, 2, 5, 9, 5, 2});
    state_array_t s = ALLOC_STATE_ARRAY(data);
    s.mask = 1;
    s.flags[5] = 1;
    std::vector<int> by_example, by_flag;
    for (example_t *e = first_open_example(&s); e != nullptr; e = next_open_example(&s, e))
        by_example.push_back(position_of(e));
    EXPECT_EQ(s.end, static_cast<example_t *>(data->data) + 6);
    int pos = -1;
    for (unsigned *w = first_open_flag(&s, &pos); w != nullptr; w = next_open_flag(&s, &pos)) {
        EXPECT_EQ(w, &s.flags[static_cast<example_t *>(data->data)[pos].natex_index]);
        by_flag.push_back(pos);
    }
    EXPECT_EQ(by_example, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(by_flag, (std::vector<int>{1, 3, 5}));
    s.flags[2] = s.flags[9] = 1;
    EXPECT_EQ(first_open_example(&s), nullptr);
    EXPECT_EQ(first_open_flag(&s, &pos), nullptr);
    FREE_STATE_ARRAY(s);
}

// With mask 2 the word 5 lacks bit 2 (open for the first steps and next_open_flag) but is not
// below 2 (closed for next_open_example).
TEST_F(BagsTest, TwoReadingsOfOpen) {
    make_dataset({0, 1, 0, 1});
    state_array_t s = ALLOC_STATE_ARRAY(data);
    s.mask = 2;
    s.flags[0] = 5;
    s.flags[1] = 1;
    example_t *e = first_open_example(&s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(position_of(e), 0);
    e = next_open_example(&s, e);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(position_of(e), 1);
    e = next_open_example(&s, e);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(position_of(e), 3);  // position 2 is bag 0: 5 is not below 2
    int pos = -1;
    std::vector<int> by_flag;
    for (unsigned *w = first_open_flag(&s, &pos); w != nullptr; w = next_open_flag(&s, &pos))
        by_flag.push_back(pos);
    EXPECT_EQ(by_flag, (std::vector<int>{0, 1, 2, 3}));
    FREE_STATE_ARRAY(s);
}

// A remover takes the example the walk stands on out by moving the last one into its slot and
// shrinking the dataset; the walk's restart flag makes it look at that slot again, and the walk
// ends at the shrunk count rather than on examples already removed.
TEST_F(BagsTest, WalkRestartRevisitsTheSlotAfterRemoval) {
    make_dataset({0, 1, 2, 3});
    state_array_t s = ALLOC_STATE_ARRAY(data);
    s.mask = 1;
    example_t *ex = static_cast<example_t *>(data->data);
    std::vector<int> seen;
    int pos = -1;
    for (unsigned *w = first_open_flag(&s, &pos); w != nullptr; w = next_open_flag(&s, &pos)) {
        seen.push_back(ex[pos].natex_index);
        if (ex[pos].natex_index == 1 || ex[pos].natex_index == 3) {
            example_t removed = ex[pos];
            ex[pos] = ex[vmax(data) - 1];
            ex[vmax(data) - 1] = removed;
            data->max--;
            s.restart = 1;
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(vmax(data), 2);
    EXPECT_EQ(s.restart, 0);
    FREE_STATE_ARRAY(s);
}

}  // namespace
