// transcript_test.cpp -- the run banner and the output file as the transcript shows it.
#include "transcript.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fixture.h"

// Compares whole transcripts with expected text written out by hand. The banner is built in
// memory; output files are first written as fixtures and read back through append_output_file,
// whose result tells a missing file from an empty one.
TEST(Transcript, HeaderBannerAndDisplayLine) {
    text_t t = {};
    append_run_header(&t, "Halvik -oOUT \"x\" ");
    EXPECT_STREQ(text_chars(&t),
                 "---------------------- calling Halvik -------------------\n"
                 "Halvik -oOUT \"x\" \n"
                 "---------------------------------------------------------\n");
    text_free(&t);
}

TEST(Transcript, OutputLinesControlCharactersAndLongLines) {
    // The length 4 carries the NUL into the string; without it the piece would end after x.
    std::string content = std::string("a\tb\r\n") + std::string("x\0y\n", 4) + "caf\xc3\xa9\n" +
                          std::string(5000, 'z') + "\n" + "\x1b[0m\n" + "last";
    std::string path = write_fixture("launch_output.out", content);
    text_t t = {};
    text_append(&t, "kept\n");
    ASSERT_EQ(append_output_file(&t, path.c_str()), 1);
    // A line end turns into a blank before "\n" is added, so "\r\n" leaves two blanks. The 5000
    // z's take reads of 2048, 2048 and 904 plus the line end; "last" has none, hence no blank.
    std::string want =
        "kept\n"
        "a b  \n"
        "x y \n"
        "caf\xc3\xa9 \n" +
        std::string(2048, 'z') + "\n" + std::string(2048, 'z') + "\n" + std::string(904, 'z') + " \n" +
        " [0m \n" + "last\n";
    EXPECT_EQ(std::string(text_chars(&t)), want);
    text_free(&t);
}

TEST(Transcript, MissingAndEmptyFiles) {
    text_t t = {};
    EXPECT_EQ(append_output_file(&t, "/nonexistent/launch/halvik.out"), 0);
    std::string path = write_fixture("launch_empty.out", "");
    EXPECT_EQ(append_output_file(&t, path.c_str()), 1);
    EXPECT_STREQ(text_chars(&t), "");
    text_free(&t);
}
