// The progress display, drawn on an injected stream: what a draw, a redraw over a longer line
// and a wipe write; the rate limit; and that a stream that is no terminal gets nothing.
#include "core/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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
    progress_update("pos", 1, 1, 120);
    progress_update("pos", 2, 2, 7);  // shorter: blanks cover the tail of the longer line
    progress_clear();
    progress_clear();  // nothing left to wipe
    std::string first = "class pos: 1 rule, 120 examples covered";
    std::string second = "class pos: 2 rules, 7 examples covered";
    std::string pad(first.size() - second.size(), ' ');
    EXPECT_EQ(text(), "\r" + first + "\r" + second + pad + "\r" + std::string(second.size(), ' ') + "\r");
}

// Each line says what the run is doing: the fold, the pass, the rule of how many; the parent of
// folds learned apart shows how many are done and running.
TEST_F(ProgressTest, LinesNameTheFoldThePassAndTheRule) {
    progress_use_stream(stream, 1, 0);
    struct step {
        int fold, folds, pass, passes, rule, rules, covered;
        const char *line;
    };
    const step steps[] = {
        {0, 0, 0, 2, 3, 3, 41, "class pos: 3 rules, 41 examples covered"},
        {0, 0, 1, 2, 2, 5, 0, "class pos, pass 1 of 2: rule 2 of 5"},
        {2, 5, 0, 2, 1, 1, 9, "fold 2 of 5: class pos: 1 rule, 9 examples covered"},
        {2, 5, 2, 2, 4, 4, 0, "fold 2 of 5: class pos, pass 2 of 2: rule 4 of 4"},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.line);
        // A new fold or pass is drawn at once, whatever the rate limit.
        progress_fold(s.fold, s.folds);
        progress_pass(s.pass, s.passes);
        progress_update("pos", s.rule, s.rules, s.covered);
        std::string t = text();
        EXPECT_EQ(t.substr(t.rfind('\r') + 1, std::strlen(s.line)), s.line);
    }
    progress_folds_apart(1, 3, 5);
    std::string t = text();
    EXPECT_EQ(t.substr(t.rfind('\r') + 1, 28), "folds: 1 of 5 done, 3 runnin");
}

// Many classes without a rule would show nothing: the class's place among them moves on.
TEST_F(ProgressTest, SaysWhichClassOfHowMany) {
    progress_use_stream(stream, 1, 1);
    progress_class(2, 9);
    progress_update("b", 0, 0, 0);
    progress_class(0, 0);
    progress_update("c", 1, 1, 3);
    std::string first = "class b (2 of 9): 0 rules, 0 examples covered";
    std::string second = "class c: 1 rule, 3 examples covered";
    EXPECT_EQ(text(), "\r" + first + "\r" + second + std::string(first.size() - second.size(), ' '));
}

TEST_F(ProgressTest, LongLinesAreCutToOneTerminalLine) {
    progress_use_stream(stream, 1, 1);
    progress_update(std::string(200, 'c').c_str(), 1, 1, 1);
    EXPECT_EQ(text(), "\rclass " + std::string(73, 'c'));
}

TEST_F(ProgressTest, AtMostOneDrawInATenthOfASecond) {
    progress_use_stream(stream, 1, 0);
    progress_update("a", 1, 1, 1);
    progress_update("b", 2, 2, 2);  // too soon: not drawn
    EXPECT_EQ(text(), "\rclass a: 1 rule, 1 examples covered");
    progress_clear();
    progress_update("c", 3, 3, 2);  // the first draw after a wipe is at once
    EXPECT_NE(text().find("class c"), std::string::npos);
}

// A new pass of the class the line shows is drawn at once, whatever the rate limit; the passes
// of a thousand classes not shown yet, all within a tenth of a second, draw nothing; a new
// fold is drawn at once again.
TEST_F(ProgressTest, PassesOfClassesNotShownWaitForTheLimit) {
    progress_use_stream(stream, 1, 0);
    progress_class(1, 1000);
    progress_update("a", 1, 1, 1);  // the line was clear: drawn at once
    progress_pass(1, 2);
    progress_update("a", 1, 1, 0);
    EXPECT_NE(text().find("class a (1 of 1000), pass 1 of 2: rule 1 of 1"), std::string::npos);
    size_t drawn = text().size();
    for (int k = 1; k < 1000; k++) {
        progress_class(k + 1, 1000);
        progress_pass(0, 2);
        progress_update("b", 0, 0, 0);
        progress_pass(1, 2);
        progress_update("b", 0, 0, 0);
    }
    EXPECT_EQ(text().size(), drawn);
    progress_fold(2, 3);
    progress_update("c", 1, 1, 1);
    EXPECT_NE(text().find("fold 2 of 3: class c"), std::string::npos);
}

TEST_F(ProgressTest, NothingWhenNotATerminalOrDisabled) {
    progress_use_stream(stream, 0, 1);
    progress_update("pos", 1, 1, 2);
    progress_folds_apart(0, 1, 2);
    progress_clear();
    progress_use_stream(stream, 1, 1);
    progress_disable();
    progress_update("pos", 1, 1, 2);
    progress_folds_apart(0, 1, 2);
    EXPECT_EQ(text(), "");
}

}  // namespace
