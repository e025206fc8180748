// text_buffer_test.cpp -- growth and clearing of a text.
#include "text_buffer.h"

#include <gtest/gtest.h>

#include <string>

// Grows one text by 3000 short appends, far past its first 256 bytes, beside a std::string that
// gives the expected result, then checks that a cleared text takes new characters from its start.
TEST(TextBuffer, GrowsAndClears) {
    text_t t = {};
    EXPECT_STREQ(text_chars(&t), "");
    std::string want;
    for (int i = 0; i < 3000; i++) {
        std::string piece = "line " + std::to_string(i) + "\n";
        text_append(&t, piece.c_str());
        want += piece;
    }
    EXPECT_EQ(std::string(text_chars(&t)), want);
    EXPECT_EQ(t.len, static_cast<int>(want.size()));
    text_clear(&t);
    EXPECT_STREQ(text_chars(&t), "");
    text_append(&t, "again");
    EXPECT_STREQ(text_chars(&t), "again");
    text_free(&t);
}
