// Scanner: every tokenising rule as text in, tokens and diagnostics out; the exact value of
// scanned numbers; long texts; the required-token and expected-token checks; the lifecycle.
#include "core/scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "support/fixture.h"
#include "support/out_capture.h"

class ScannerTest : public ::testing::Test {
  protected:
    void SetUp() override { Error_count = 0; }
    void TearDown() override { close_scanner(); }
};

// One token as text: a number with %g, a symbol in brackets.
static std::string token_text(atom_t t) {
    if (t.sym != nullptr) return "[" + std::string(t.sym->name) + "]";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", t.num);
    return buf;
}

// All tokens of the file, separated by blanks.
static std::string scan_all() {
    std::string out;
    atom_t t;
    while (next_token(&t)) out += (out.empty() ? "" : " ") + token_text(t);
    return out;
}

struct scan_case {
    const char *name;
    std::string input;
    const char *tokens;
    const char *diagnostics;  // "@" stands for the file's path
};

static const scan_case Scan_cases[] = {
    {"number_then_separators", "3.5,x.", "3.5 [,] [x] [.]", ""},
    {"period_after_integer", "12.", "12 [.]", ""},
    {"period_then_comment", "12.% a comment\nx", "12 [.] [x]", ""},
    {"period_then_word", "12.a", "12 [.] [a]", ""},
    {"period_then_exponent_letter", "12.e5", "12 [.] [e5]", ""},
    {"exponents", "1e3 2E-2 3e+2 1.5e2 3e 3e- 3east", "1000 0.02 300 150 3 3 3 [ast]", ""},
    {"zero_with_huge_exponent", "0e999 0.0e400 1e999", "0 0 inf", ""},
    {"overflowed_mantissa_with_tiny_exponent", "1" + std::string(400, '0') + "e-400", "inf", ""},
    {"leading_zeros", "007 0.50", "7 0.5", ""},
    {"minus_rules", "-4 - 4 x-4 -0.5 -.5", "-4 [-] 4 [x-4] -0.5 [-] [.] 5", ""},
    {"comparison_in_text", "a<=5", "[a] [<=] 5", ""},
    {"leading_period", ".5", "[.] 5", ""},
    {"word_never_starts_with_digit", "2nd", "2 [nd]", ""},
    {"word_inner_punctuation", "a-b x(1) q? don't ab%c a_1", "[a-b] [x(1)] [q?] [don't] [ab%c] [a_1]", ""},
    {"word_stop_characters", "a,b.c:d<e>f", "[a] [,] [b] [.] [c] [:] [d] [<] [e] [>] [f]", ""},
    {"underscore_starts_word", "_x _", "[_x] [_]", ""},
    {"quoted_texts", "'two words' '' 'a,b.%c'x", "[two words] [] [a,b.%c] [x]", ""},
    {"single_character_tokens", "((?)),", "[(] [(] [?] [)] [)] [,]", ""},
    {"punctuation_runs", "--> !~ := <% -> +- $_$", "[-->] [!~] [:=] [<%] [->] [+-] [$_$]", ""},
    {"runs_stop_at_singles_and_quote", "<=(a) -. !'q' ?)", "[<=] [(] [a)] [-] [.] [!] [q] [?] [)]", ""},
    {"run_swallows_minus", ":3 <-2 < -2", "[:] 3 [<-] 2 [<] -2", ""},
    {"comments", "a % rest of line\n%\n% last, no newline", "[a]", ""},
    {"white_space_kinds", "a\t\v\f\r\nb \n", "[a] [b]", ""},
    {"empty_input", "", "", ""},
    {"illegal_control_char",
     "a\x01"
     "b\n\x7f"
     "c",
     "[a] [b] [c]", "error: illegal char \x01 at line 1\nerror: illegal char \x7f at line 2\n"},
    {"illegal_high_byte", "\xe9t\xe9", "[t]",
     "error: illegal char \xe9 at line 1\nerror: illegal char \xe9 at line 1\n"},
    {"unclosed_quote_at_newline", "x\n'abc\nnext", "[x] [abc] [next]",
     "@:2: missing close quote for '     abc...'\n"},
    {"unclosed_quote_at_end", "'abcdefghij", "[abcdefghij]",
     "@:1: missing close quote for 'abcdefghij...'\n"},
    {"unclosed_empty_quote", "\n\n'", "[]", "@:3: missing close quote for '        ...'\n"},
};

TEST_F(ScannerTest, TokenisesByTheRules) {
    for (const scan_case &c : Scan_cases) {
        SCOPED_TRACE(c.name);
        std::string path = write_fixture(std::string("scan_") + c.name, c.input);
        OutCapture out;
        ASSERT_EQ(open_scanner(path.c_str()), 1);
        EXPECT_EQ(scan_all(), c.tokens);
        EXPECT_EQ(out.text(), at_path(c.diagnostics, path));
        close_scanner();
    }
}

// Fractions are summed digit by digit (v += d * f, f /= 10 first), not rounded like strtod:
// thresholds read from data must come out the same on every run.
TEST_F(ScannerTest, NumbersTakeTheirValuesDigitByDigit) {
    std::string path = write_fixture("scan_values", "0.3 2.25 1.15 123456789012 2E-2 -7.5e1");
    ASSERT_EQ(open_scanner(path.c_str()), 1);
    const double want[] = {0.0 + 3 * 0.1,
                           2.25,
                           (1.0 + 1 * 0.1) + 5 * (0.1 / 10),
                           123456789012.0,
                           2 * std::pow(10.0, -2.0),
                           -(7.5 * std::pow(10.0, 1.0))};
    for (double w : want) {
        atom_t t;
        ASSERT_EQ(next_token(&t), 1);
        EXPECT_EQ(t.sym, nullptr);
        EXPECT_EQ(t.num, w);
    }
    EXPECT_EQ(next_token(nullptr), 0);
}

// A number text read on its own (a threshold of a hypothesis file) is the same double as the
// same text scanned from a data file, and only a whole number text counts as one.
TEST_F(ScannerTest, NumberTextsAgreeWithScannedNumbers) {
    const char *const same[] = {"0.3", "2.25", "1.15", "-7.5e1", "1e+06", "1.23457e-05", "-0", "007", "3e"};
    for (const char *text : same) {
        SCOPED_TRACE(text);
        std::string path = write_fixture("scan_number_text", text);
        ASSERT_EQ(open_scanner(path.c_str()), 1);
        atom_t t;
        ASSERT_EQ(next_token(&t), 1);
        close_scanner();
        double x = 1;
        ASSERT_EQ(scan_number_text(text, &x), 1);
        EXPECT_EQ(std::memcmp(&x, &t.num, sizeof x), 0) << x << " vs " << t.num;  // -0 too
    }
    const char *const not_numbers[] = {"", "-", "12.", "1.5x", "x1", "+5", ".5", "--4", "1 ", "inf", "1,5"};
    for (const char *text : not_numbers) {
        SCOPED_TRACE(text);
        double x = 1;
        EXPECT_EQ(scan_number_text(text, &x), 0);
        EXPECT_EQ(x, 0);
    }
}

// The text of a number that the scanner reads back as the very same double, "%g" whenever that
// does; the scanner's arithmetic, not the nearest double, decides.
TEST_F(ScannerTest, ExactNumberTextsReadBackAsTheSameDouble) {
    double three_tenths;
    ASSERT_EQ(scan_number_text("0.3", &three_tenths), 1);
    const struct {
        double x;
        const char *text;
    } cases[] = {
        {87.4, "87.4"},   {1234.5678, "1234.5678"}, {1234567, "1234567"}, {-0.0, "-0"},
        {1e-05, "1e-05"}, {three_tenths, "0.3"},    {INFINITY, "inf"},    {-INFINITY, "-inf"},
        {NAN, "nan"},     {2.5e+300, "2.5e+300"},
    };
    char text[NUMBER_TEXT_SIZE];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(number_text_exact(c.x, text), c.text);
    }
    // The nearest double to 0.3 is not the scanner's 0.3, so it needs more digits.
    EXPECT_STRNE(number_text_exact(0.3, text), "0.3");
    // Midpoints, thirds and random doubles: the text reads back as x, or is the "%.17g" one.
    uint64_t state = 12345;
    std::vector<double> xs = {46.599999999999994, 33.68000000000001, 1.0 / 3, -2.0 / 7, 0.1 + 0.2, 5e-324};
    for (int i = 0; i < 2000; i++) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        double x = static_cast<double>(state >> 11) / 9007199254740992.0 * std::pow(10.0, (i % 40) - 20);
        xs.push_back(i % 2 ? x : -x);
    }
    int longest = 0;
    for (double x : xs) {
        SCOPED_TRACE(x);
        number_text_exact(x, text);
        double back = 0;
        ASSERT_EQ(scan_number_text(text, &back), 1) << text;
        char widest[NUMBER_TEXT_SIZE];
        std::snprintf(widest, sizeof widest, "%.17g", x);
        if (back != x) EXPECT_STREQ(text, widest);
        longest = std::max(longest, static_cast<int>(std::strlen(text)));
    }
    EXPECT_LT(longest, NUMBER_TEXT_SIZE);
}

// A text longer than a token holds is consumed whole; its first 511 characters are the token, and
// each text cut draws one warning with its line: two long names that differ only after their
// 511th character become one symbol.
TEST_F(ScannerTest, LongTextsAreCutToTheirFirst511CharactersWithAWarning) {
    std::string word = "w" + std::string(700, 'x');
    std::string quoted(900, 'q');
    std::string run(600, '=');
    std::string fits = "f" + std::string(510, 'y');  // exactly 511: kept whole, no warning
    std::string one_over = fits + "z";
    std::string path = write_fixture("scan_long", word + ",'" + quoted + "'\n" + run + ".z\n" + fits + " " +
                                                      one_over + "\n'" + quoted + "\n" + word + "1");
    OutCapture out;
    ASSERT_EQ(open_scanner(path.c_str()), 1);
    std::string want = "[" + word.substr(0, 511) + "] [,] [" + quoted.substr(0, 511) + "] [" +
                       run.substr(0, 511) + "] [.] [z] [" + fits + "] [" + fits + "] [" +
                       quoted.substr(0, 511) + "] [" + word.substr(0, 511) + "]";
    EXPECT_EQ(scan_all(), want);
    const std::string cut = "warning: " + path + ":%: token longer than 511 characters cut\n";
    auto at_line = [&](int line) {
        std::string s = cut;
        return s.replace(s.find('%'), 1, std::to_string(line));
    };
    // The unclosed quote is reported after its cut, and the word after it is cut as well.
    EXPECT_EQ(out.text(), at_line(1) + at_line(1) + at_line(2) + at_line(3) + at_line(4) + path +
                              ":4: missing close quote for '" + quoted.substr(0, 511) + "...'\n" +
                              at_line(5));
    EXPECT_EQ(Error_count, 1);  // the warnings are not counted
}

// The scanner hashes a token's text while reading it; the symbol it yields must be the very one
// intern_symbol gives for that text, or one name would become two symbols. Cut texts, high
// bytes (hashed as signed values), a NUL inside quotes and every token form are covered.
TEST_F(ScannerTest, TokensAreTheSymbolsOfTheirTexts) {
    std::string input = "w" + std::string(700, 'x') + " '" + std::string(600, 'q') + "' " +
                        std::string(520, '=') + " '\xe9t\xe9' " + std::string("'ab\0c'", 6) +
                        " -> - x 12. ( ) ? , . : <= y_1 'two words'";
    for (const scan_case &c : Scan_cases) input += " " + c.input + "\n";
    input += " the_end";
    std::string path = write_fixture("scan_identity", input);
    OutCapture out;
    ASSERT_EQ(open_scanner(path.c_str()), 1);
    const symbol_t *last = nullptr;
    atom_t t;
    while (next_token(&t)) {
        if (t.sym == nullptr) continue;
        ASSERT_EQ(t.sym, intern_symbol(t.sym->name)) << t.sym->name;
        last = t.sym;
    }
    EXPECT_EQ(last, intern_symbol("the_end"));  // the whole input was scanned
}

TEST_F(ScannerTest, RequiredTokenAtEndYieldsPeriod) {
    std::string path = write_fixture("scan_req", "a\nb");
    OutCapture out;
    ASSERT_EQ(open_scanner(path.c_str()), 1);
    EXPECT_EQ(token_text(next_token_req()), "[a]");
    EXPECT_EQ(token_text(next_token_req()), "[b]");
    EXPECT_EQ(token_text(current_token()), "[b]");
    atom_t t = next_token_req();
    EXPECT_EQ(t.sym, intern_symbol("."));
    EXPECT_EQ(current_token().sym, intern_symbol("."));  // so a later check against "." passes
    EXPECT_EQ(out.text(), path + ":2: premature end of file\n");
    EXPECT_EQ(Error_count, 1);
}

TEST_F(ScannerTest, ExpectTokenNamesWhatItSaw) {
    std::string path = write_fixture("scan_expect", ": 4 x\n2.5");
    OutCapture out;
    ASSERT_EQ(open_scanner(path.c_str()), 1);
    symbol_t *colon = intern_symbol(":");
    expect_token(next_token_req(), colon);  // matches: nothing
    expect_token(next_token_req(), colon);
    expect_token(next_token_req(), colon);
    expect_token(next_token_req(), intern_symbol("-->"));
    EXPECT_EQ(out.text(), path + ":1: expected the token ':' but saw '4'\n" + path +
                              ":1: expected the token ':' but saw 'x'\n" + path +
                              ":2: expected the token '-->' but saw '2.5'\n");
    EXPECT_EQ(Error_count, 3);
    EXPECT_EQ(token_text(current_token()), "2.5");  // expect_token consumes nothing
}

TEST_F(ScannerTest, OpenAndCloseSetPositionAndState) {
    std::string missing = ::testing::TempDir() + "no_such_file.names";
    EXPECT_EQ(open_scanner(missing.c_str()), 0);
    EXPECT_EQ(Scan_line, 1);
    EXPECT_STREQ(Scan_name, missing.c_str());
    EXPECT_EQ(next_token(nullptr), 0);
    close_scanner();
    EXPECT_EQ(Scan_line, 0);

    std::string first = write_fixture("scan_first", "a b c");
    std::string second = write_fixture("scan_second", "12.");
    ASSERT_EQ(open_scanner(first.c_str()), 1);
    EXPECT_EQ(token_text(next_token_req()), "[a]");
    // Opening another file replaces the first one entirely.
    ASSERT_EQ(open_scanner(second.c_str()), 1);
    EXPECT_EQ(token_text(next_token_req()), "12");
    close_scanner();  // the pending "." goes with the file
    ASSERT_EQ(open_scanner(first.c_str()), 1);
    EXPECT_EQ(scan_all(), "[a] [b] [c]");
    close_scanner();
    EXPECT_STREQ(Scan_name, first.c_str());  // kept after closing
    EXPECT_EQ(scan_at_end(), 1);
}

// A directory, or a stream whose reading fails, is a file that cannot be opened: not an empty
// one. A read error after some text ends the tokens early and is told by close_scanner.
TEST_F(ScannerTest, DirectoriesAndReadErrorsAreNotReadableFiles) {
    std::string dir = ::testing::TempDir();
    EXPECT_EQ(open_scanner(dir.c_str()), 0);
    EXPECT_EQ(scanner_stream(), nullptr);
    EXPECT_STREQ(Scan_name, dir.c_str());
    EXPECT_EQ(Scan_line, 1);
    EXPECT_EQ(next_token(nullptr), 0);
    EXPECT_EQ(open_input_file(dir.c_str()), nullptr);

    // Reading this process's memory at address 0 fails with an I/O error.
    const char *failing = "/proc/self/mem";
    FILE *probe = std::fopen(failing, "r");
    if (probe == nullptr) GTEST_SKIP() << failing << " cannot be opened here";
    std::fclose(probe);
    EXPECT_EQ(open_scanner(failing), 0);
    EXPECT_EQ(scanner_stream(), nullptr);

    std::string path = write_fixture("scan_read_error", "a b\n");
    ASSERT_EQ(open_scanner(path.c_str()), 1);
    // The file is in the stream's buffer; its next read goes to the failing file.
    int fd = open(failing, O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_GE(dup2(fd, fileno(scanner_stream())), 0);
    close(fd);
    EXPECT_EQ(scan_all(), "[a] [b]");
    EXPECT_EQ(close_scanner(), 0);
    EXPECT_EQ(Scan_line, 0);

    ASSERT_EQ(open_scanner(path.c_str()), 1);
    EXPECT_EQ(scan_all(), "[a] [b]");
    EXPECT_EQ(close_scanner(), 1);
}

// Counting the newlines of a file with more lines than an int holds must not overflow.
TEST_F(ScannerTest, LineCountStopsAtTheLargestInt) {
    std::string path = write_fixture("scan_many_lines", "a\n\n\n'b");
    OutCapture out;
    ASSERT_EQ(open_scanner(path.c_str()), 1);
    Scan_line = INT_MAX - 1;
    EXPECT_EQ(scan_all(), "[a] [b]");
    EXPECT_EQ(Scan_line, INT_MAX);
    EXPECT_EQ(out.text(), path + ":" + std::to_string(INT_MAX) + ": missing close quote for '       b...'\n");
}

using ScannerDeathTest = ScannerTest;

// Reading standard input closes it afterwards, so this runs in a child process.
TEST_F(ScannerDeathTest, StandardInputIsNamedInErrors) {
    std::string path = write_fixture("scan_stdin", "x\n'open");
    EXPECT_EXIT(
        {
            Out = stderr;
            if (std::freopen(path.c_str(), "r", stdin) == nullptr) std::exit(2);
            if (open_scanner(nullptr) != 1) std::exit(3);
            std::string tokens = scan_all();
            close_scanner();
            std::fprintf(stderr, "tokens %s\n", tokens.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "standard input:2: missing close quote for '    open...'\ntokens \\[x\\] \\[open\\]");
}

TEST_F(ScannerDeathTest, StandardInputThatIsADirectoryIsNotOpen) {
    std::string dir = ::testing::TempDir();
    EXPECT_EXIT(
        {
            if (std::freopen(dir.c_str(), "r", stdin) == nullptr) std::exit(2);
            std::exit(open_scanner(nullptr) == 0 && std::strcmp(Scan_name, "standard input") == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
