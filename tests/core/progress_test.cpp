// The progress display, drawn on an injected stream: what a draw, a redraw over a longer line
// and a wipe write; the rate limit; and that a stream that is no terminal gets nothing.
#include "core/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>


namespace {

struct ProgressTest : ::testing::Test {
    FILE *stream = std::tmpfile();
    void TearDown() override {
        progress_use_stream(stream, 0, 0);
        std::fclose(stream);
    }
    std::string text() {
        std::fflush(stream);
        std::rewind(stream);
        std::string s;
        for (int c; (c = std::fgetc(stream)) != EOF;) s += static_cast<char>(c);
        return s;
    }
};

TEST_F(ProgressTest, DrawsInPlaceAndWipesWhatItDrew) {
    progress_use_stream(stream, 1, 1);
    progress_update("pos", 1, 120, 1000);
    progress_update("pos", 2, 7, 10);  // shorter: blanks cover the tail of the longer line
    progress_clear();
    progress_clear();  // nothing left to wipe
    std::string first = "class pos: 1 rule, 120 of 1000 examples covered";
    std::string second = "class pos: 2 rules, 7 of 10 examples covered";
    std::string pad(first.size() - second.size(), ' ');
    EXPECT_EQ(text(), "\r" + first + "\r" + second + pad + "\r" + std::string(second.size(), ' ') + "\r");
}

TEST_F(ProgressTest, LongLinesAreCutToOneTerminalLine) {
    progress_use_stream(stream, 1, 1);
    progress_update(std::string(200, 'c').c_str(), 1, 1, 1);
    EXPECT_EQ(text(), "\rclass " + std::string(73, 'c'));
}

TEST_F(ProgressTest, AtMostOneDrawInATenthOfASecond) {
    progress_use_stream(stream, 1, 0);
    progress_update("a", 1, 1, 2);
    progress_update("b", 2, 2, 2);  // too soon: not drawn
    EXPECT_EQ(text(), "\rclass a: 1 rule, 1 of 2 examples covered");
    progress_clear();
    progress_update("c", 3, 2, 2);  // the first draw after a wipe is at once
    EXPECT_NE(text().find("class c"), std::string::npos);
}

TEST_F(ProgressTest, NothingWhenNotATerminalOrDisabled) {
    progress_use_stream(stream, 0, 1);
    progress_update("pos", 1, 1, 2);
    progress_clear();
    progress_use_stream(stream, 1, 1);
    progress_disable();
    progress_update("pos", 1, 1, 2);
    EXPECT_EQ(text(), "");
}

}  // namespace
