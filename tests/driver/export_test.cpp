// tolvek-export and attribute importance: the numbers of the exported JSON read back as the
// doubles the learner holds, the importance of a rule list as its definition says (comparisons
// credit both attributes, a rule counts an attribute once, rules that get more wrong than right
// count for nothing), the JSON of a fixture byte for byte, tolvek-apply's importance table, and
// the inputs no JSON document can hold. Whether documents validate against the schema and
// classify as tolvek-apply does is checked by tests/driver/export_check.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "data/names.h"
#include "driver/export.h"
#include "driver/importance.h"
#include "driver/run_support.h"
#include "stats/stats_fixture.h"
#include "learn/hypothesis_file.h"
#include "support/fixture.h"
#include "support/out_capture.h"
#include "support/run_program.h"

namespace {

std::string number_text(double x) {
    FILE *f = std::tmpfile();
    write_json_number(f, x);
    return stream_text(f);
}

TEST(ExportNumbers, ShortestTextThatReadsBackExactly) {
    struct row {
        double x;
        const char *want;
    };
    const row Rows[] = {
        {87.4, "87.4"},         {27, "27"},
        {0.1 + 0.2, "0.30000000000000004"},  // the learner's sum of digits for "0.3"
        {1234567, "1234567"},   {1e21, "1e+21"},
        {5e-324, "5e-324"},     {-0.0, "-0"},
        {1.0 / 3, "0.3333333333333333"},
        {179769313486231570e291, "1.7976931348623157e+308"},
    };
    for (const row &r : Rows) {
        SCOPED_TRACE(r.want);
        EXPECT_EQ(number_text(r.x), r.want);
        EXPECT_EQ(std::strtod(number_text(r.x).c_str(), nullptr), r.x);
    }
}

// The fixture's names (classes pos, neg; colour, size, width, tags, shade) against which the
// hypothesis files are read.
class ExportTest : public StatsTest {
  protected:
    concept_t *read(const std::string &hyp) {
        // A file of the test's own: tests run side by side.
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".hyp";
        int opened;
        concept_t *h = read_hypothesis_file(write_fixture(name, hyp).c_str(), &opened);
        EXPECT_NE(h, nullptr) << hyp;
        return h;
    }
    // The shares of the hypothesis file text, in names order.
    std::vector<double> shares(const std::string &hyp) {
        concept_t *h = read(hyp);
        std::vector<double> s(static_cast<size_t>(attr_count()));
        if (h != nullptr) attribute_importance(h, s.data());
        free_read_hypothesis(h);
        return s;
    }
};

TEST_F(ExportTest, ImportanceSharesFollowTheDefinition) {
    // (p - n)+: 6, 2 and 0; the comparison credits size and width; colour is tested twice by
    // the first rule and counts once: colour 6, size 6 + 2, width 2, tags 2, shade 0, of 18.
    std::vector<double> s = shares(
        "pos 8 2 IF colour = red size <= 3.5 colour != blue .\n"
        "neg 3 1 IF size <= width tags ~ a .\n"
        "pos 1 4 IF shade = red .\n"
        "neg 9 0 IF .\n.\n");
    std::vector<double> want = {6.0 / 18, 8.0 / 18, 2.0 / 18, 2.0 / 18, 0};
    ASSERT_EQ(s.size(), want.size());
    for (size_t a = 0; a < want.size(); a++) EXPECT_DOUBLE_EQ(s[a], want[a]) << a;
}

TEST_F(ExportTest, NoRuleThatGetsMoreRightThanWrongGivesZeros) {
    for (const char *hyp : {"neg 9 3 IF .\n.\n", "pos 2 2 IF size <= 1 .\nneg 4 1 IF .\n.\n"}) {
        SCOPED_TRACE(hyp);
        for (double x : shares(hyp)) EXPECT_EQ(x, 0);
    }
}

TEST_F(ExportTest, DocumentHoldsEveryConditionForm) {
    concept_t *h = read(
        "pos 8 2 IF colour = [red,blue] size >= 1234567.5 .\n"
        "neg 3 1 IF size <= width tags !~ a colour = ? width = * .\n"
        "pos 1.5 0.25 IF tags ~ [a,b] .\n"
        "neg 9 0 IF .\n.\n");
    ASSERT_NE(h, nullptr);
    FILE *f = std::tmpfile();
    EXPECT_EQ(write_model_json(f, h), nullptr);
    free_read_hypothesis(h);
    // Credits 6, 2 and 1.25 (the missing-value test counts for colour): colour and size 8,
    // width 2, tags 3.25, of 21.25. The fixture's set attribute lists no values.
    EXPECT_EQ(stream_text(f),
              R"({
  "format": "halvik-rules",
  "format_version": 1,
  "release": ")" HALVIK_RELEASE_TEXT R"(",
  "classes": ["pos", "neg"],
  "attributes": [
    {"name": "colour", "kind": "symbolic", "values": ["red", "green", "blue"], "importance": 0.3764705882352941},
    {"name": "size", "kind": "continuous", "importance": 0.3764705882352941},
    {"name": "width", "kind": "continuous", "importance": 0.09411764705882353},
    {"name": "tags", "kind": "set", "values": [], "importance": 0.15294117647058825},
    {"name": "shade", "kind": "symbolic", "values": ["red", "green", "blue"], "importance": 0}
  ],
  "rules": [
    {"class": "pos", "p": 8, "n": 2, "conditions": [{"attribute": "colour", "operator": "=", "symbols": ["red", "blue"]}, {"attribute": "size", "operator": ">=", "number": 1234567.5}]},
    {"class": "neg", "p": 3, "n": 1, "conditions": [{"attribute": "size", "operator": "<=", "other_attribute": "width"}, {"attribute": "tags", "operator": "!~", "symbol": "a"}, {"attribute": "colour", "operator": "=", "missing": true}, {"attribute": "width", "operator": "=", "any": true}]},
    {"class": "pos", "p": 1.5, "n": 0.25, "conditions": [{"attribute": "tags", "operator": "~", "symbols": ["a", "b"]}]}
  ],
  "default": {"class": "neg", "p": 9, "n": 0}
}
)");
}

// The names of the programs' fixtures.
const char Names_text[] =
    "yes, no.\n"
    "colour: red, green, blue.\n"
    "size: continuous.\n"
    "width: continuous.\n"
    "tags: set.\n"
    "unused: continuous.\n";

// ---- the programs

void write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

TEST(ExportProgram, ImportanceTableOfApply) {
    std::string dir = fresh_dir("export_table");
    write_text(dir + "/t.names", Names_text);
    write_text(dir + "/t.hyp",
               "yes 8 2 IF colour = red size <= 3.5 .\nno 3 1 IF size <= width tags ~ a .\nno 9 0 IF .\n.\n");
    program_result r = run_program(APPLY_PROGRAM, {"--importance", "t"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "attribute  importance\n"
              "size       0.444444\n"
              "colour     0.333333\n"
              "width      0.111111\n"
              "tags       0.111111\n"
              "unused     0\n");
    r = run_program(APPLY_PROGRAM, {"--importance", "-o", "table.txt", "t"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir + "/table.txt").substr(0, 22), "attribute  importance\n");
}

TEST(ExportProgram, WritesTheDocumentOrRefusesWithoutWritingOne) {
    std::string dir = fresh_dir("export_prog");
    write_text(dir + "/t.names", Names_text);
    write_text(dir + "/t.hyp", "yes 8 2 IF size <= 3.5 .\nno 9 0 IF .\n.\n");
    program_result r = run_program(EXPORT_PROGRAM, {"t"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, 30), "{\n  \"format\": \"halvik-rules\",\n");
    r = run_program(EXPORT_PROGRAM, {"-o", "t.json", "t"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir + "/t.json"), run_program(EXPORT_PROGRAM, {"t.names"}, dir).out);

    // Each stops with status 1, its message, and no document anywhere.
    write_text(dir + "/inf.names", Names_text);
    write_text(dir + "/nohyp.names", Names_text);
    write_text(dir + "/inf.hyp", "yes 8 2 IF size <= inf .\nno 9 0 IF .\n.\n");
    write_text(dir + "/u.names", "yes, no.\ncolour: red, 'gr\xe9n'.\n");
    write_text(dir + "/u.hyp", "yes 8 2 IF colour = red .\nno 9 0 IF .\n.\n");
    struct bad_case {
        std::vector<std::string> args;
        const char *message;
    };
    const bad_case Cases[] = {
        {{"inf"}, "fatal: inf.hyp: the threshold inf has no JSON number\n"},
        {{"u"}, "fatal: u.hyp: the name gr\xe9n is not UTF-8, which JSON needs\n"},
        {{"-o", "t.hyp", "t"}, "fatal: output file t.hyp is also an input of the run\n"},
        {{"nosuch"}, "fatal: no classes and attributes from names file nosuch.names\n"},
        {{"nohyp"}, "fatal: can't open hypothesis file nohyp.hyp\n"},
        {{"-x", "t"}, "fatal: unknown option -x (tolvek-export --help shows the usage)\n"},
        {{"--nope", "t"}, "fatal: unknown option --nope (tolvek-export --help shows the usage)\n"},
        {{"t", "more"}, "fatal: unexpected argument more (tolvek-export --help shows the usage)\n"},
        {{"-o"}, "fatal: option -o needs a file name\n"},
        {{"t", "--output="}, "fatal: option -o needs a file name\n"},
        {{}, "fatal: no file stem given (tolvek-export --help shows the usage)\n"},
    };
    for (const bad_case &c : Cases) {
        SCOPED_TRACE(c.message);
        r = run_program(EXPORT_PROGRAM, c.args, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");  // diagnostics on standard error, and no document
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(dir + "/t.hyp"), "yes 8 2 IF size <= 3.5 .\nno 9 0 IF .\n.\n");
    for (const char *help : {"-h", "--help"}) {
        r = run_program(EXPORT_PROGRAM, {help}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, 36), "usage: tolvek-export [-o file] stem\n");
    }
    r = run_program(EXPORT_PROGRAM, {"--version"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 34), "tolvek-export (halvik) " HALVIK_RELEASE_TEXT "\nbuild: ");
    // Options after the stem, and --output=file, as getopt takes them.
    r = run_program(EXPORT_PROGRAM, {"t", "--output=t2.json"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/t2.json"), read_file(dir + "/t.json"));
}

}  // namespace
