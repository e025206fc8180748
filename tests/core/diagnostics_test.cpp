// Diagnostics: message shapes, the shared error count and its limit, the replacement file.
#include "core/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/memory.h"
#include "support/fixture.h"
#include "support/out_capture.h"

class DiagTest : public ::testing::Test {
  protected:
    void SetUp() override { Error_count = 0; }
};

TEST_F(DiagTest, MessagesHaveTheirPrefixesAndKeepTheirOwnLineEnds) {
    OutCapture out;
    Scan_name = "golf.names";
    Scan_line = 7;
    report_error_at("unknown attribute %s", "wind");
    report_error("bad %d", 3);
    report_warning("odd %g\n", 2.5);
    EXPECT_EQ(out.text(), "golf.names:7: unknown attribute wind\nerror: bad 3\nwarning: odd 2.5\n\n");
    EXPECT_EQ(Error_count, 2);  // warnings are not counted
}

TEST_F(DiagTest, TwentyErrorsAreTolerated) {
    OutCapture out;
    for (int i = 0; i < MAX_ERRORS; i++) report_error("e%d", i);
    EXPECT_EQ(Error_count, 20);
}

TEST_F(DiagTest, CloseWithoutReplacementWritesNothing) {
    testing::internal::CaptureStdout();
    close_replacement_file();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// try_calloc hands a failure back and says nothing; a zero-byte block is still a block.
TEST_F(DiagTest, TryCallocReturnsNullQuietly) {
    OutCapture out;
    EXPECT_EQ(try_calloc(SIZE_MAX / 2 + 1, 4), nullptr);
    EXPECT_EQ(try_calloc(4, SIZE_MAX / 2 + 1), nullptr);
    void *empty = try_calloc(0, 0);
    EXPECT_NE(empty, nullptr);
    safe_free(empty);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(Error_count, 0);
}

using DiagDeathTest = DiagTest;

TEST_F(DiagDeathTest, TwentyFirstErrorEndsTheRun) {
    EXPECT_EXIT(
        {
            Out = stderr;
            Error_count = MAX_ERRORS;
            Scan_name = "standard input";
            Scan_line = 3;
            report_error_at("last straw");
        },
        ::testing::ExitedWithCode(1), "standard input:3: last straw\nerror limit exceeded, goodbye\n");
}

TEST_F(DiagDeathTest, FatalWritesIntoReplacementFileThenClosesIt) {
    std::string path = write_fixture("fatal_replacement.out", "");
    std::string stdout_path = write_fixture("fatal_replacement.stdout", "");
    EXPECT_EXIT(
        {
            // The child's standard output goes to a file too, to see what reaches it.
            if (std::freopen(stdout_path.c_str(), "w", stdout) == nullptr) std::_Exit(3);
            Out = std::fopen(path.c_str(), "w");
            fatal_error("cannot open %s", "x.data");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(path), "fatal: cannot open x.data\n");
    EXPECT_EQ(read_file(stdout_path), "replacement file closed\n");
}

TEST_F(DiagDeathTest, AllocationFailureEndsTheRunInsteadOfReturningNull) {
    // count * size does not fit a size_t: no allocator can serve it.
    EXPECT_EXIT(
        {
            Out = stderr;
            void *p = checked_calloc(SIZE_MAX / 2 + 1, 4);
            std::fprintf(stderr, "went on with %p\n", p);
        },
        ::testing::ExitedWithCode(1), "^out of memory\nfatal: cannot allocate [0-9]+ items of 4 bytes\n$");
}
