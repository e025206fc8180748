// The option parser and the run options, in-process: what get_option hands out, the usage
// shown once, and the record the main flow reads.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

// argv for the parser; argv[0] starts with "-" to prove that it is never taken as an option.
struct arg_vector {
    std::vector<std::string> texts;
    std::vector<char *> ptrs;
    explicit arg_vector(const std::vector<std::string> &args) : texts{"-prog"} {
        texts.insert(texts.end(), args.begin(), args.end());
        for (std::string &t : texts) ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts.size()); }
    char **argv() { return ptrs.data(); }
};

struct option_case {
    const char *name;
    std::vector<std::string> args;
    std::string got;  // "letter:arg;" for each option returned, the letter as a number
    int end_index;    // the cursor's index once get_option has returned -1
};

static const option_case Option_cases[] = {
    {"attached_arguments", {"-v2", "-aentropy", "stem"}, "118:2;97:entropy;", 3},
    {"no_arguments", {}, "", 1},
    {"stem_first", {"stem", "-v1"}, "", 1},
    {"separate_argument_ends_options", {"-O", "3", "-c"}, "79:;", 2},
    {"lone_dash_and_double_dash", {"-", "--x"}, "0:;45:x;", 3},
    {"high_byte_is_a_letter_not_the_end",
     {"-\xff"
      "a"},
     "255:a;",
     2},
    {"empty_element", {""}, "", 1},
};

TEST(GetOption, HandsOutLettersAndAttachedArguments) {
    for (const option_case &c : Option_cases) {
        SCOPED_TRACE(c.name);
        arg_vector a(c.args);
        option_cursor_t cursor = {};
        std::string got;
        for (int letter; (letter = get_option(&cursor, a.argc(), a.argv())) != -1;)
            got += std::to_string(letter) + ":" + cursor.arg + ";";
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(cursor.index, c.end_index);
    }
}

TEST(GetOption, OneCharacterElementHasAnEmptyArgument) {
    arg_vector a({"x"});
    option_cursor_t cursor = {};
    EXPECT_EQ(get_option(&cursor, a.argc(), a.argv()), -1);
    EXPECT_STREQ(cursor.arg, "");
    EXPECT_EQ(cursor.index, 1);
}

// The first time in a process: the test runs in a fresh one, which the threadsafe style starts.
TEST(PrintUsage, TableComesOnlyTheFirstTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto twice = [] {
        OutCapture out;
        print_usage();
        std::string first = out.text();
        print_usage();
        bool table_first =
            first.rfind("Program: tolvek --- V1 Release 2.4\n\nsyntax: tolvek [options] filestem\n", 0) == 0;
        bool banner_then = out.text() == first + "Program: tolvek --- V1 Release 2.4\n\n";
        std::exit(table_first && banner_then ? 0 : 1);
    };
    EXPECT_EXIT(twice(), ::testing::ExitedWithCode(0), "");
}

class RunOptionsTest : public ::testing::Test {
  protected:
    run_options_t run = {};
    void SetUp() override { set_default_settings(); }
    void TearDown() override {
        free_run_options(&run);
        Out = stdout;
    }
    // Parses args (the banner and echoes go to stdout, swallowed here).
    void parse(const std::vector<std::string> &args) {
        arg_vector a(args);
        testing::internal::CaptureStdout();
        parse_command_line(a.argc(), a.argv(), &Settings, &run);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(RunOptionsTest, DefaultsShareOneStem) {
    Noisy = 0;  // a leftover from an earlier run must not survive the parse
    Trace_level = 3;
    parse({"golf.data"});
    EXPECT_EQ(Noisy, 1);
    EXPECT_EQ(Trace_level, 0);
    EXPECT_EQ(run.cross_validate, 0);
    EXPECT_EQ(run.folds, 5);
    EXPECT_EQ(run.boost, 0);
    EXPECT_STREQ(run.file_stem, "golf.data");
    EXPECT_EQ(run.grammar_stem, run.file_stem);  // shortening one shortens both
    EXPECT_EQ(run.forbidden_file, nullptr);
    EXPECT_EQ(run.covered_file, nullptr);
    EXPECT_EQ(run.print_grammar + run.print_names + run.random_seed + run.data_from_stdin, 0);
}

TEST_F(RunOptionsTest, RunOptionsLandInTheRecord) {
    std::vector<std::string> args = {"-k7", "-B3",        "-gfirst",   "-gother", "-G",  "-N",  "-R",
                                     "-s",  "-Xbags.ntx", "-zcov.txt", "-L3",     "-F0", "stem"};
    parse(args);
    EXPECT_EQ(run.cross_validate, 1);
    EXPECT_EQ(run.folds, 7);
    EXPECT_EQ(run.boost, 3);
    EXPECT_STREQ(run.grammar_stem, "other");
    EXPECT_NE(run.grammar_stem, run.file_stem);
    EXPECT_EQ(run.print_grammar, 1);
    EXPECT_EQ(run.print_names, 1);
    EXPECT_EQ(run.random_seed, 1);
    EXPECT_EQ(run.data_from_stdin, 1);
    EXPECT_STREQ(run.forbidden_file, "bags.ntx");
    EXPECT_STREQ(run.covered_file, "cov.txt");
    EXPECT_STREQ(run.file_stem, "stem");
    EXPECT_DOUBLE_EQ(FP_cost, 1.5);
    EXPECT_DOUBLE_EQ(FN_cost, 0.5);
    EXPECT_EQ(Min_coverage, 1);
}

TEST_F(RunOptionsTest, LeaveOneOutAndEmptyFileNames) {
    std::string text = "-Xsome";
    parse({"-k9", "-l", text, "-X", "-z", "stem"});
    EXPECT_EQ(run.cross_validate, 1);
    EXPECT_EQ(run.folds, 0);
    // a later empty -X or -z names the file "" (which the main flow then cannot open)
    ASSERT_NE(run.forbidden_file, nullptr);
    EXPECT_STREQ(run.forbidden_file, "");
    ASSERT_NE(run.covered_file, nullptr);
    EXPECT_STREQ(run.covered_file, "");
}
