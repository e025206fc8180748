// tolvek-apply as a whole program: its error rate agrees with the learner's test error line on
// the bundled examples and on generated problems (every condition form among their rules), its
// lines in text and CSV, by example and by bag, from a file and from standard input, data
// without classes, and its command-line and input errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/run_support.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace {

using args_t = std::vector<std::string>;

// The first line of text that starts with prefix, or "" when there is none.
std::string line_starting(const std::string &text, const std::string &prefix) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at, end - at);
        at = end + 1;
    }
    return "";
}

void write_file(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// A problem whose rules need symbol sets (pos when c is v1, v2 or v4 and x > 30) and set tests
// (or when the tags hold both a and e), with one label in fifteen flipped: lines of "c, x,
// tags, class." from a fixed generator.
std::string set_problem_rows(int n, uint32_t seed) {
    std::string rows;
    auto next = [&seed](uint32_t k) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % k;
    };
    for (int i = 0; i < n; i++) {
        uint32_t c = next(6), x = next(100);
        static const char *const Tags[] = {"a", "b", "d", "e"};
        std::string tags;
        int has_a = 0, has_e = 0;
        for (int t = 0; t < 4; t++) {
            if (next(3) != 0) continue;
            tags += std::string(tags.empty() ? "" : " ") + Tags[t];
            has_a |= t == 0;
            has_e |= t == 3;
        }
        bool pos = ((c == 1 || c == 2 || c == 4) && x > 30) || (has_a && has_e);
        if (next(15) == 0) pos = !pos;
        rows += "v" + std::to_string(c) + ", " + std::to_string(x) + ", " + tags + ", " +
                (pos ? "pos" : "neg") + ".\n";
    }
    return rows;
}

struct agreement_case {
    const char *name;
    const char *stem;
    args_t learner_options;
    args_t apply_options;
    const char *forms;  // a regular expression the hypothesis file must match: the forms used
};
const agreement_case Agreement_cases[] = {
    {"orchard", "orchard", {}, {}, "weight >= [0-9.]+ "},
    {"orchard_reordered", "orchard", {"-r", "-is"}, {}, "IF"},
    {"molecules", "molecules", {"-m", "-agiven"}, {"-m"}, "reach >= "},
    {"molecules_soft", "molecules", {"-m", "-E0.1"}, {"-m"}, "IF"},
    {"generated", "gen", {}, {}, "x[0-9] <= [0-9.]+ "},
    // The data bring a colour the names do not list, and the learner learns a rule on it.
    {"unlisted_value", "unlisted", {"-c"}, {}, "colour = teal "},
    {"generated_comparisons", "gen", {"-C", "-is"}, {}, "[xc][0-9] [<>]?= [xc][0-9] "},
    {"symbol_sets", "sets", {"-is"}, {}, "c = \\[v[0-9],v[0-9]\\].*\n(.*\n)*.*tags  ~  [a-z] "},
    {"negative_tests", "sets", {"-!ns"}, {}, "tags  !~  [a-z] "},
    // A threshold of more than six digits, with test values between it and its six-digit text.
    {"long_threshold", "long", {"-agiven"}, {}, "x <= 1234.5678 "},
};

// pos up to x = 1234.5678, neg from 1240 on; two test examples of neg lie just above the threshold.
void write_long_threshold_problem(const std::string &dir) {
    write_file(dir + "/long.names", "pos, neg.\nx: continuous.\nc: a, b.\n");
    std::string rows = "1234.5678, a, pos.\n";
    for (int i = 0; i < 30; i++) {
        const char *c = i % 2 == 0 ? "a" : "b";
        rows += std::to_string(1000 + 7 * i) + ", " + c + ", pos.\n";
        rows += std::to_string(1240 + 8 * i) + ", " + c + ", neg.\n";
    }
    write_file(dir + "/long.data", rows);
    write_file(dir + "/long.test", "1234.568, a, neg.\n1234.569, b, neg.\n1100, a, pos.\n1400, b, neg.\n");
}

// Makes the problem of stem in dir: a bundled example, the generated problem of
// scripts/make_problem.py with groups for comparisons, the long threshold's or the symbol-set
// problem.
void make_problem(const std::string &stem, const std::string &dir) {
    if (stem == "orchard" || stem == "molecules") {
        copy_example(stem, dir);
    } else if (stem == "gen") {
        program_result r = run_program(
            "/usr/bin/env",
            {"python3", std::string(EXAMPLES_DIR) + "/../scripts/make_problem.py", dir + "/gen", "400", "7"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Groups allow the learner to compare attributes of one kind with each other.
        std::string names = read_file(dir + "/gen.names");
        names = std::regex_replace(names, std::regex(": continuous"), ": <len> continuous");
        names = std::regex_replace(names, std::regex(": v0,"), ": <col> v0,");
        write_file(dir + "/gen.names", names);
    } else if (stem == "long") {
        write_long_threshold_problem(dir);
    } else if (stem == "unlisted") {
        write_file(dir + "/unlisted.names", "pos, neg.\ncolour: red, green.\nsize: continuous.\n");
        std::string rows;
        for (int i = 0; i < 30; i++)
            rows += std::string(i % 3 == 0 ? "teal" : i % 3 == 1 ? "red" : "green") + ", " + std::to_string(i % 7) +
                    (i % 3 == 0 ? ", pos.\n" : ", neg.\n");
        write_file(dir + "/unlisted.data", rows);
        write_file(dir + "/unlisted.test", "teal, 1, pos.\nred, 2, pos.\ngreen, 3, neg.\nteal, 4, neg.\n");
    } else {
        write_file(dir + "/sets.names",
                   "pos, neg.\nc: v0, v1, v2, v3, v4, v5.\nx: continuous.\ntags: set.\n");
        write_file(dir + "/sets.data", set_problem_rows(300, 3));
        write_file(dir + "/sets.test", set_problem_rows(100, 4));
    }
}

// Summed cells of the matrix: all of them, and those off its diagonal.
void matrix_sums(const std::string &out, double *all, double *wrong) {
    *all = *wrong = 0;
    size_t at = out.find("Confusion matrix");
    ASSERT_NE(at, std::string::npos) << out;
    at = out.find('\n', out.find('\n', at) + 1) + 1;  // past the title and the header row
    for (int row = 0; at < out.size(); row++) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        at = end + 1;
        std::vector<double> cells;
        std::smatch m;
        for (std::string rest = line; std::regex_search(rest, m, std::regex("  +([-0-9.e+]+)"));
             rest = m.suffix())
            cells.push_back(std::stod(m[1]));
        for (int col = 0; col < static_cast<int>(cells.size()); col++) {
            *all += cells[col];
            if (col != row) *wrong += cells[col];
        }
    }
}

TEST(ApplyAgreement, ErrorRateIsTheLearnersTestErrorLine) {
    for (const agreement_case &c : Agreement_cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_dir(std::string("apply_agree_") + c.name);
        make_problem(c.stem, dir);
        if (::testing::Test::HasFatalFailure()) return;
        args_t learn = c.learner_options;
        learn.push_back(c.stem);
        program_result learned = run_program(PROGRAM, learn, dir);
        ASSERT_EQ(learned.status, 0) << learned.out;
        std::string hyp = read_file(dir + "/" + c.stem + ".hyp");
        EXPECT_TRUE(std::regex_search(hyp, std::regex(c.forms))) << hyp;

        args_t apply = c.apply_options;
        apply.push_back(c.stem);
        program_result applied = run_program(APPLY_PROGRAM, apply, dir);
        ASSERT_EQ(applied.status, 0) << applied.out;
        std::string want = line_starting(learned.out, "Test error rate:");
        ASSERT_NE(want, "");
        EXPECT_EQ(line_starting(applied.out, "Test error rate:"), want);
        // The matrix tells the same errors: its wrong share is the rate of the line.
        double all, wrong;
        matrix_sums(applied.out, &all, &wrong);
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.2f%%", all > 0 ? 100 * wrong / all : 0.0);
        EXPECT_EQ(want.find(std::string("rate:   ") + rate), 0u + std::string("Test error ").size()) << want;
    }
}

// ---- the lines, on a problem small enough to work out by hand

const char NAMES[] = "yes, no.\ncolour: red, green, blue.\nsize: continuous.\n";
// k = 2: rule 1 says 4/5, rule 2 5/7 and the default 6/9.
const char HYP[] = "yes 3 0 IF colour = red size <= 3 .\nno 4 1 IF colour = ? .\nno 5 2 IF .\n.\n";
const char DATA[] = "red, 1, yes.\nred, 5, yes.\n?, 2, no.\nblue, 4, no.\ngreen, 1, yes.\n";
const char MIP_DATA[] = "7, red, 5, yes.\n7, red, 2, yes.\n3, blue, 1, no.\n3, ?, 9, no.\n9, green, 1, no.\n";

const char TEXT_LINES[] = "1 yes 1 0.8\n2 no 0 0.666667\n3 no 2 0.714286\n4 no 0 0.666667\n5 no 0 0.666667\n";
const char SUMMARY[] =
    "Test error rate:   40.00% +/- 24.49% (5 datapoints)   <<\n"
    "Confusion matrix (rows: actual class, columns: predicted class):\n"
    "     yes  no\n"
    "yes    1   2\n"
    "no     0   2\n";

struct output_case {
    const char *name;
    args_t args;  // the stem is "s"
    const char *data;
    const char *stdin_text;
    const char *out;
    const char *err;
};
const output_case Output_cases[] = {
    {"text", {"s"}, DATA, "", "", ""},  // TEXT_LINES + SUMMARY, filled in below
    {"named_data_file", {"s", "other.data"}, nullptr, "", "", ""},
    {"standard_input", {"s", "-"}, nullptr, DATA, "", ""},
    {"csv",
     {"-c", "s"},
     DATA,
     "",
     "example,class,rule,confidence\n1,yes,1,0.8\n2,no,0,0.666667\n3,no,2,0.714286\n4,no,0,0.666667\n"
     "5,no,0,0.666667\n",
     SUMMARY},
    {"bags",
     {"-m", "s"},
     MIP_DATA,
     "",
     "7 yes 1 0.8\n3 no 2 0.714286\n9 no 0 0.666667\n"
     "Test error rate:   0.00% +/- 0.00% (5 datapoints)   <<\n"
     "Confusion matrix (rows: actual class, columns: predicted class):\n"
     "     yes  no\n"
     "yes    1   0\n"
     "no     0   2\n",
     ""},
    {"bags_csv",
     {"-m", "-c", "s"},
     MIP_DATA,
     "",
     "bag,class,rule,confidence\n7,yes,1,0.8\n3,no,2,0.714286\n9,no,0,0.666667\n",
     "Test error rate:   0.00% +/- 0.00% (5 datapoints)   <<\n"
     "Confusion matrix (rows: actual class, columns: predicted class):\n"
     "     yes  no\n"
     "yes    1   0\n"
     "no     0   2\n"},
    // Written "?" for their class, examples have none: no summary. "colour = ?" still holds.
    {"without_classes", {"s"}, "red, 1, ?.\n?, 2, ?.\n", "", "1 yes 1 0.8\n2 no 2 0.714286\n", ""},
    // Only the examples with a class count; a class the names do not list gets its row.
    {"some_classes",
     {"s"},
     "red, 1, ?.\nblue, 2, no.\nred, 2, maybe.\n",
     "",
     "1 yes 1 0.8\n2 no 0 0.666667\n3 yes 1 0.8\n"
     "Test error rate:   50.00% +/- 50.00% (2 datapoints)   <<\n"
     "Confusion matrix (rows: actual class, columns: predicted class):\n"
     "       yes  no  maybe\n"
     "yes      0   0      0\n"
     "no       0   1      0\n"
     "maybe    1   0      0\n",
     ""},
};

TEST(ApplyOutput, LinesAndSummary) {
    for (const output_case &c : Output_cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_dir(std::string("apply_out_") + c.name);
        write_file(dir + "/s.names", NAMES);
        write_file(dir + "/s.hyp", HYP);
        write_file(dir + "/s.test", c.data != nullptr ? c.data : "red, 1, no.\n");
        write_file(dir + "/other.data", DATA);
        program_result r = run_program(APPLY_PROGRAM, c.args, dir, c.stdin_text);
        EXPECT_EQ(r.status, 0);
        const bool whole = std::string(c.out).empty();
        EXPECT_EQ(r.out, whole ? std::string(TEXT_LINES) + SUMMARY : c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// -o writes what standard output would get into the file, and refuses a file the run reads.
TEST(ApplyOutput, OutputFile) {
    std::string dir = fresh_dir("apply_out_file");
    write_file(dir + "/s.names", NAMES);
    write_file(dir + "/s.hyp", HYP);
    write_file(dir + "/s.test", DATA);
    program_result r = run_program(APPLY_PROGRAM, {"-o", "lines.txt", "s"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir + "/lines.txt"), std::string(TEXT_LINES) + SUMMARY);
    r = run_program(APPLY_PROGRAM, {"-olines.csv", "-c", "s"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, SUMMARY);
    EXPECT_EQ(line_starting(read_file(dir + "/lines.csv"), "example,"), "example,class,rule,confidence");
    r = run_program(APPLY_PROGRAM, {"--output=s.test", "s"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fatal: output file s.test is also an input of the run\n");
    EXPECT_EQ(read_file(dir + "/s.test"), DATA);
}

// The stem is spelt as the learner takes it: golf.names and golf.data name golf, and golf.nam
// selects golf.nam and golf.tes.
TEST(ApplyOutput, StemSpellings) {
    std::string dir = fresh_dir("apply_out_stems");
    write_file(dir + "/s.names", NAMES);
    write_file(dir + "/s.hyp", HYP);
    write_file(dir + "/s.test", DATA);
    for (const char *stem : {"s.names", "s.data"}) {
        SCOPED_TRACE(stem);
        program_result r = run_program(APPLY_PROGRAM, {stem}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(TEXT_LINES) + SUMMARY);
    }
    std::string short_dir = fresh_dir("apply_out_short_stem");
    write_file(short_dir + "/s.nam", NAMES);
    write_file(short_dir + "/s.hyp", HYP);
    write_file(short_dir + "/s.tes", DATA);
    program_result r = run_program(APPLY_PROGRAM, {"s.nam"}, short_dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(TEXT_LINES) + SUMMARY);
}

// A class whose name holds a comma is one CSV field in quotes; the text lines write it as the
// names file does.
TEST(ApplyOutput, NamesInCsvAndText) {
    std::string dir = fresh_dir("apply_out_names");
    write_file(dir + "/q.names", "'a,b', '10th'.\nx: continuous.\n");
    write_file(dir + "/q.hyp", "a,b 1 0 IF x <= 2 .\n10th 0 0 IF .\n.\n");
    write_file(dir + "/q.test", "1, '10th'.\n3, '10th'.\n");
    program_result r = run_program(APPLY_PROGRAM, {"-c", "q"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "example,class,rule,confidence\n1,\"a,b\",1,0.666667\n2,10th,0,0.5\n");
    r = run_program(APPLY_PROGRAM, {"q"}, dir);
    EXPECT_EQ(line_starting(r.out, "1 "), "1 'a,b' 1 0.666667");
}

// The usual conventions of a command-line tool: bundled letters, --name=value, "--", --version;
// results alone on standard output, and a bad data line makes the status 1 while the examples are
// still classified.
TEST(ApplyOutput, CommandLineConventionsAndStreams) {
    std::string dir = fresh_dir("apply_conventions");
    write_file(dir + "/s.names", NAMES);
    write_file(dir + "/s.hyp", HYP);
    write_file(dir + "/s.test", DATA);
    write_file(dir + "/m.names", NAMES);
    write_file(dir + "/m.hyp", HYP);
    write_file(dir + "/m.test", MIP_DATA);
    const std::string csv_head = "example,class,rule,confidence\n1,yes,1,0.8\n";
    struct convention_case {
        const char *name;
        args_t args;
        std::string out_starts;
    };
    const convention_case cases[] = {
        {"bundled", {"-mc", "m"}, "bag,class,rule,confidence\n"},
        {"long_names", {"--csv", "--multiple-instance", "m"}, "bag,class,rule,confidence\n"},
        {"double_dash", {"-c", "--", "s"}, csv_head},
        {"output_with_equals", {"--output=lines.csv", "-c", "s"}, ""},
    };
    for (const convention_case &c : cases) {
        SCOPED_TRACE(c.name);
        program_result r = run_program(APPLY_PROGRAM, c.args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts);
        EXPECT_EQ(r.err.find("Test error rate:"), 0u) << r.err;
    }
    EXPECT_EQ(read_file(dir + "/lines.csv").substr(0, csv_head.size()), csv_head);

    program_result v = run_program(APPLY_PROGRAM, {"--version"}, dir);
    EXPECT_EQ(v.status, 0);
    EXPECT_TRUE(std::regex_match(v.out, std::regex("tolvek-apply \\(halvik\\) [0-9.]+\nbuild: [A-Za-z]+, .*\n"))) << v.out;
    EXPECT_EQ(v.err, "");

    // The CSV on standard output stays a table however the run ends.
    program_result missing = run_program(APPLY_PROGRAM, {"-c", "s", "nosuch.data"}, dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "fatal: can't open data file nosuch.data\n");

    write_file(dir + "/bad.data", "red, 1, yes.\nred, x, yes.\nblue, 4, no.\n");
    program_result bad = run_program(APPLY_PROGRAM, {"-c", "s", "bad.data"}, dir);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.substr(0, csv_head.size()), csv_head);
    EXPECT_EQ(std::count(bad.out.begin(), bad.out.end(), '\n'), 4) << bad.out;
    EXPECT_EQ(bad.err.rfind("bad.data:2: ", 0), 0u) << bad.err;
    EXPECT_NE(bad.err.find("\n1 error in the input: the examples were classified as read\n"), std::string::npos)
        << bad.err;
}

// ---- errors: exact messages and status

struct error_case {
    const char *name;
    args_t args;
    const char *hyp;    // s.hyp, or null for none
    const char *names;  // s.names, or null for none
    int status;
    const char *err;  // all of standard error; "@" stands for the folder
    const char *out;  // all of standard output: "USAGE" for the usage text
};
const char HINT[] = " (tolvek-apply --help shows the usage)\n";
const error_case Error_cases[] = {
    {"help", {"-h"}, HYP, NAMES, 0, "", "USAGE"},
    {"long_help_after_stem", {"s", "--help"}, HYP, NAMES, 0, "", "USAGE"},
    {"unknown_option", {"-x", "s"}, HYP, NAMES, 1, "fatal: unknown option -xHINT", ""},
    {"unknown_long_option", {"--bags", "s"}, HYP, NAMES, 1, "fatal: unknown option --bagsHINT", ""},
    {"unknown_letter_in_a_bundle", {"-mq", "s"}, HYP, NAMES, 1, "fatal: unknown option -qHINT", ""},
    {"no_stem", {"-m"}, HYP, NAMES, 1, "fatal: no file stem givenHINT", ""},
    {"surplus_argument", {"s", "s.test", "more"}, HYP, NAMES, 1, "fatal: unexpected argument moreHINT", ""},
    {"o_without_file", {"-o"}, HYP, NAMES, 1, "fatal: option -o needs a file name\n", ""},
    {"o_empty", {"--output=", "s"}, HYP, NAMES, 1, "fatal: option -o needs a file name\n", ""},
    {"no_hypothesis", {"s"}, nullptr, NAMES, 1, "fatal: can't open hypothesis file s.hyp\n", ""},
    {"no_names",
     {"s"},
     HYP,
     nullptr,
     1,
     "warning: can't open names file s.names\nfatal: no classes and attributes from names file s.names\n",
     ""},
    {"no_data", {"s", "none.data"}, HYP, NAMES, 1, "fatal: can't open data file none.data\n", ""},
    {"hypothesis_of_other_names",
     {"s"},
     "yes 3 0 IF colour = pink .\nmaybe 5 2 IF .\n.\n",
     NAMES,
     1,
     "warning: s.hyp:1: value pink of attribute colour is not listed in the names file\n"
     "s.hyp:2: unknown class maybe\nfatal: hypothesis file s.hyp does not fit the names\n",
     ""},
    {"count_out_of_range",
     {"s"},
     "yes 1e400 0 IF colour = red .\nno -1 nan IF .\n.\n",
     NAMES,
     1,
     "s.hyp:1: count 1e400 is not a number of 0 or more\ns.hyp:2: count -1 is not a number of 0 or more\n"
     "fatal: hypothesis file s.hyp does not fit the names\n",
     ""},
};

TEST(ApplyErrors, MessagesStreamsAndStatus) {
    // The usage, as -h prints it.
    std::string usage;
    {
        std::string dir = fresh_dir("apply_usage");
        usage = run_program(APPLY_PROGRAM, {"-h"}, dir).out;
        EXPECT_EQ(usage.rfind("usage: tolvek-apply [-m] [-c] [-o file] stem [datafile]\n", 0), 0u) << usage;
    }
    for (const error_case &c : Error_cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_dir(std::string("apply_err_") + c.name);
        if (c.hyp != nullptr) write_file(dir + "/s.hyp", c.hyp);
        if (c.names != nullptr) write_file(dir + "/s.names", c.names);
        write_file(dir + "/s.test", DATA);
        program_result r = run_program(APPLY_PROGRAM, c.args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, std::regex_replace(c.out, std::regex("USAGE"), usage));
        std::string hinted = std::regex_replace(c.err, std::regex("HINT"), HINT);
        EXPECT_EQ(r.err, at_path(hinted, dir));
        std::string files =
            std::string(c.hyp != nullptr ? "s.hyp " : "") + (c.names != nullptr ? "s.names " : "");
        EXPECT_EQ(files_in(dir), files + "s.test") << "no output file is left behind";
    }
}

}  // namespace
