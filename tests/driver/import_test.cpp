// tolvek-import, run as the real program: its command line, its messages on malformed tables,
// and round trips: what it writes is read by the learner itself (Halvik -N, and whole runs),
// which must see the expected names, and learn on an imported copy of a bundled example what
// it learns on the hand-written files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_support.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace {

using args_t = std::vector<std::string>;

// The stream is a temporary, so it is flushed and closed at the end of the statement, before any
// program is started on the file. Binary mode keeps the "\r\n" ends and the stray bytes of the
// tables exactly as the tests spell them. A file already there is replaced.
void write_text(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string &path) { return std::filesystem::exists(path); }

// Table and stem are given as bare names and found in dir, which is why the expected messages can
// quote "t.csv" or "s.data" without a path.
program_result import(const args_t &args, const std::string &dir) {
    return run_program(IMPORT_PROGRAM, args, dir);
}

const char USAGE[] =
    "usage: tolvek-import [options] table stem\n"
    "Reads table.csv, table.tsv or table.arff (\"-\": CSV on standard input) and writes\n"
    "stem.names and stem.data for the learner.\n"
    "  --class=NAME         the class column, by name or by number from 1 (default: the last)\n"
    "  --no-header          the CSV table has no header row; its columns are called a1, a2, ...\n"
    "  --skip=N             pass over N lines before the CSV header (a line of counts, say)\n"
    "  -d, --delimiter=C    the CSV field delimiter: , ; or tab (default: detected)\n"
    "  --ignore=COLS        leave out these columns: names or numbers from 1, separated by ,\n"
    "  --test-fraction=F    put a stratified random share F (0 < F < 1) of the rows in stem.test\n"
    "  --seed=S             seed of that choice, 0 to 4294967295 (default 1)\n"
    "  -h, --help           this text\n"
    "      --version        the program's version and build\n"
    "A first CSV column with an empty header holds row names and is left out.\n"
    "Messages go to standard error; the line saying what was written to standard output.\n";

TEST(ImportCommandLine, MatchesTable) {
    struct cli_case {
        const char *name;
        args_t args;
        std::string out;
        int status;
    };
    const std::string fraction = "fatal: argument to --test-fraction must be a number above 0 and below 1\n";
    const std::string seed = "fatal: argument to --seed must be an integer from 0 to 4294967295\n";
    const cli_case cases[] = {
        {"help", {"-h"}, USAGE, 0},
        {"long_help_after_others", {"t.csv", "--help"}, USAGE, 0},
        {"nothing",
         {},
         "fatal: give a table (.csv, .tsv or .arff) and a file stem (tolvek-import -h shows how)\n",
         1},
        {"no_stem",
         {"t.csv"},
         "fatal: give a table (.csv, .tsv or .arff) and a file stem (tolvek-import -h shows how)\n",
         1},
        {"three", {"t.csv", "s", "u"}, "fatal: too many arguments: give a table and a file stem\n", 1},
        {"unknown",
         {"--fraction", "0.5", "t.csv", "s"},
         "fatal: unknown option --fraction (tolvek-import -h lists the options)\n",
         1},
        {"class_without_name", {"t.csv", "s", "--class"}, "fatal: option --class needs an argument\n", 1},
        {"fraction_one", {"--test-fraction", "1", "t.csv", "s"}, fraction, 1},
        {"fraction_zero", {"--test-fraction", "0", "t.csv", "s"}, fraction, 1},
        {"fraction_text", {"--test-fraction", "0.5x", "t.csv", "s"}, fraction, 1},
        {"fraction_nan", {"--test-fraction", "nan", "t.csv", "s"}, fraction, 1},
        {"seed_negative", {"--test-fraction", "0.5", "--seed", "-1", "t.csv", "s"}, seed, 1},
        {"seed_too_large", {"--test-fraction", "0.5", "--seed", "4294967296", "t.csv", "s"}, seed, 1},
        {"seed_fraction", {"--test-fraction", "0.5", "--seed", "1.5", "t.csv", "s"}, seed, 1},
        {"seed_alone", {"--seed", "5", "t.csv", "s"}, "fatal: --seed needs --test-fraction\n", 1},
        {"other_extension",
         {"t.txt", "s"},
         "fatal: t.txt: the table must be a .csv, .tsv or .arff file, or - for CSV on standard input\n",
         1},
        {"no_header_arff",
         {"--no-header", "t.arff", "s"},
         "fatal: --no-header, --skip and --delimiter are for CSV tables: an ARFF file declares its attributes\n",
         1},
        {"skip_arff", {"--skip=1", "t.arff", "s"}, "fatal: --no-header, --skip and --delimiter are for CSV tables: an ARFF file declares its attributes\n", 1},
        {"skip_negative", {"--skip", "-1", "t.csv", "s"}, "fatal: argument to --skip must be a number of lines, 0 or more\n", 1},
        {"delimiter_other", {"-d|", "t.csv", "s"}, "fatal: argument to --delimiter must be , ; or tab\n", 1},
        {"short_unknown", {"-x", "t.csv", "s"}, "fatal: unknown option -x (tolvek-import -h lists the options)\n", 1},
        {"short_without_argument", {"t.csv", "s", "-d"}, "fatal: option -d needs an argument\n", 1},
        {"ignore_unknown", {"--ignore=x,size", "t.csv", "s"}, "fatal: t.csv has no column size (--ignore)\n", 1},
        {"ignore_class", {"--ignore", "3", "t.csv", "s"}, "fatal: --ignore 3 leaves out the class column\n", 1},
        {"ignore_all_attributes", {"--ignore", "x,colour", "t.csv", "s"}, "fatal: t.csv has one column left: the class needs attributes beside it\n", 1},
        {"ignore_one", {"--ignore=1", "t.csv", "s"}, "s: 2 classes, 1 attributes, 2 examples in s.data\n", 0},
        {"equals_and_double_dash",
         {"--class=colour", "--", "t.csv", "s"},
         "s: 2 classes, 2 attributes, 2 examples in s.data\n",
         0},
        {"missing_table", {"none.csv", "s"}, "fatal: can't open table none.csv\n", 1},
        {"directory_table", {"d.csv", "s"}, "fatal: can't open table d.csv\n", 1},
        {"unknown_class", {"--class", "size", "t.csv", "s"}, "fatal: t.csv has no column size\n", 1},
        {"class_number_too_large", {"--class", "4", "t.csv", "s"}, "fatal: t.csv has no column 4\n", 1},
        {"unwritable_stem",
         {"t.csv", "no/such/dir/s"},
         "fatal: can't open no/such/dir/s.names for writing: No such file or directory\n",
         1},
        {"upper_case_extension", {"T.CSV", "s"}, "s: 2 classes, 2 attributes, 2 examples in s.data\n", 0},
    };
    std::string dir = fresh_dir("import_cli");
    write_text(dir + "/t.csv", "x,colour,c\n1,red,yes\n2,blue,no\n");
    write_text(dir + "/T.CSV", "x,colour,c\n1,red,yes\n2,blue,no\n");
    std::filesystem::create_directory(dir + "/d.csv");
    for (const cli_case &c : cases) {
        SCOPED_TRACE(c.name);
        program_result r = import(c.args, dir);
        // What was asked for goes to standard output; a diagnostic, alone, to standard error.
        EXPECT_EQ(r.out, c.status == 0 ? c.out : "");
        EXPECT_EQ(r.err, c.status == 0 ? "" : c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(exists(dir + "/s.names"), c.out.rfind("s: ", 0) == 0);
        std::filesystem::remove(dir + "/s.names");
        std::filesystem::remove(dir + "/s.data");
    }
}

TEST(ImportMalformed, TablesMatchTable) {
    struct bad_case {
        const char *name;
        args_t options;
        const char *file;
        std::string text;
        std::string out;  // the whole output; every case ends with status 1 and writes nothing
    };
    const std::string nothing = ": nothing written\n";
    const bad_case cases[] = {
        {"empty", {}, "x.csv", "", "x.csv:1: the table is empty\nfatal: x.csv has 1 error" + nothing},
        {"blank_lines",
         {},
         "x.csv",
         "\n  \r\n\t\n",
         "x.csv:1: the table is empty\nfatal: x.csv has 1 error" + nothing},
        {"empty_no_header",
         {"--no-header"},
         "x.csv",
         "",
         "x.csv:1: the table is empty\nfatal: x.csv has 1 error" + nothing},
        {"header_only",
         {},
         "x.csv",
         "a,b,c\n",
         "x.csv:1: the table has a header but no rows\nfatal: x.csv has 1 error" + nothing},
        {"header_after_blank_lines",
         {},
         "x.csv",
         "\n\na,b\n",
         "x.csv:3: the table has a header but no rows\nfatal: x.csv has 1 error" + nothing},
        {"ragged",
         {},
         "x.csv",
         "a,b\n1,2\n1\n3,4,5\n",
         "x.csv:3: row has 1 fields, the header has 2\nx.csv:4: row has 3 fields, the header has 2\n"
         "fatal: x.csv has 2 errors" +
             nothing},
        {"ragged_only",
         {},
         "x.csv",
         "a,b\n1\n",
         "x.csv:2: row has 1 fields, the header has 2\nfatal: x.csv has 1 error" + nothing},
        {"ragged_no_header",
         {"--no-header"},
         "x.csv",
         "1,2\n1,2,3\n",
         "x.csv:2: row has 3 fields, the first row has 2\nfatal: x.csv has 1 error" + nothing},
        {"unterminated_quote",
         {},
         "x.csv",
         "a,b\n1,\"open\n2,3\n",
         "x.csv:2: quoted field 2 is not closed\nfatal: x.csv has 1 error" + nothing},
        {"unterminated_quote_in_header",
         {},
         "x.csv",
         "\"a,b\n",
         "x.csv:1: quoted field 1 is not closed\nfatal: x.csv has 1 error" + nothing},
        {"text_after_quote",
         {},
         "x.csv",
         "a,b\n1,\"two\" three\n4,5\n",
         "x.csv:2: text after the closing quote of field 2\nfatal: x.csv has 1 error" + nothing},
        {"nul_byte",
         {},
         "x.csv",
         std::string("a,b\n1,x\0y\n", 10),
         "x.csv:2: NUL character in field 2: the table is not text\nfatal: x.csv has 1 error" + nothing},
        {"one_column",
         {},
         "x.csv",
         "c\nyes\nno\n",
         "fatal: x.csv has one column: the class needs attributes beside it\n"},
        {"no_class_anywhere",
         {},
         "x.csv",
         "a,c\n1,\n2,?\n",
         "warning: 2 rows without a class left out\nfatal: no row of x.csv has a class\n"},
        {"arff_sparse",
         {},
         "x.arff",
         "@relation r\n@attribute a numeric\n@attribute c {x,y}\n@data\n{0 1, 1 x}\n",
         "x.arff:5: sparse rows ({index value, ...}) are not supported: write every value\n"
         "fatal: x.arff has 1 error" +
             nothing},
        {"arff_no_data",
         {},
         "x.arff",
         "@relation r\n@attribute a numeric\n",
         "x.arff:2: the file has no @data line\nfatal: x.arff has 1 error" + nothing},
        {"arff_header_only",
         {},
         "x.arff",
         "@relation r\n@attribute c {x,y}\n@data\n",
         "x.arff:3: no rows after @data\nfatal: x.arff has 1 error" + nothing},
        {"arff_empty",
         {},
         "x.arff",
         "",
         "x.arff:1: the file has no @data line\nfatal: x.arff has 1 error" + nothing},
        {"arff_numeric_class",
         {},
         "x.arff",
         "@relation r\n@attribute a {p,q}\n@attribute price real\n@data\np,1.5\n",
         "fatal: the class attribute price is numeric: the learner needs classes\n"},
    };
    std::string dir = fresh_dir("import_malformed");
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        write_text(dir + "/" + c.file, c.text);
        args_t args = c.options;
        args.push_back(c.file);
        args.push_back("s");
        // The files of an earlier import stay as they were.
        write_text(dir + "/s.names", "earlier names\n");
        write_text(dir + "/s.data", "earlier data\n");
        program_result r = import(args, dir);
        EXPECT_EQ(r.err, c.out);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(dir + "/s.names"), "earlier names\n");
        EXPECT_EQ(read_file(dir + "/s.data"), "earlier data\n");
        EXPECT_EQ(files_in(dir), std::string("s.data s.names ") + c.file) << "no temporary file is left";
        std::filesystem::remove(dir + "/" + c.file);
    }
}

// Past the error limit the table is read to its end, the rest of its errors counted but not
// shown, and the run ends as it does with fewer: nothing written.
TEST(ImportMalformed, ManyErrorsEndWithNothingWritten) {
    std::string csv = "a,b\n", want;
    for (int line = 2; line <= 30; line++) {
        csv += "1\n";
        if (line <= 21) want += "x.csv:" + std::to_string(line) + ": row has 1 fields, the header has 2\n";
    }
    std::string dir = fresh_dir("import_error_limit");
    write_text(dir + "/x.csv", csv);
    program_result r = import({"x.csv", "s"}, dir);
    EXPECT_EQ(r.err, want + "fatal: x.csv has 29 errors (the first 20 shown): nothing written\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists(dir + "/s.names"));
}

// What Halvik -N prints for the stem, after its argument banner.
std::string printed_names(const std::string &dir, const std::string &stem) {
    // The names are read back through the learner instead of from the .names file, so quoting that
    // the learner cannot parse fails here even if the file looks right.
    program_result r = run_program(PROGRAM, {"-N", stem}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    // The first number counts the program name as well: with -N and the stem that makes 3.
    std::string banner = "###3###\n###-N###\n###" + stem + "###\n";
    EXPECT_EQ(r.out.substr(0, banner.size()), banner);
    // The check above does not stop the function when it fails. If the output is shorter than the
    // banner, substr would throw for a start beyond the end; the smaller of the two sizes gives an
    // empty string instead.
    return r.out.substr(std::min(banner.size(), r.out.size()));
}

TEST(ImportRoundTrip, LearnerSeesTheCsvNames) {
    std::string dir = fresh_dir("import_csv_names");
    // Quoted names and values with commas, quotes and a line break; a number column with
    // missing cells in all four spellings; numbers as nominal values and as classes (so the
    // value 1 is named like a class); a reserved word; a header name used twice.
    write_text(dir + "/shop.csv",
               "\xEF\xBB\xBF\"price, in EUR\",colour,colour,label,grade\r\n"
               "+1.50,\"dark \"\"red\"\"\",A,set,1\r\n"
               "?,blue,\"two\nlines\",x,2\r\n"
               "NA,3,1,x,1\r\n"
               "2e3,,A,NaN,2\r\n"
               "-.5,blue,'1',x,1\r\n");
    program_result r = import({"shop.csv", "shop"}, dir);
    // The warnings on standard error, the line saying what was written on standard output.
    EXPECT_EQ(r.err + r.out,
              "warning: attribute 'colour' is also used as attribute; written as 'colour_1'\n"
              "warning: value 'two\\nlines' of attribute 'colour_1' holds a single quote or a line break; "
              "written as 'two lines'\n"
              "warning: value '1' of attribute 'colour_1' is also used as class; written as '1_1'\n"
              "warning: value ''1'' of attribute 'colour_1' holds a single quote or a line break; written as "
              "'_1_'\n"
              "warning: value 'set' of attribute 'label' is a reserved word; written as 'set_1'\n"
              "shop: 2 classes, 4 attributes, 5 examples in shop.data\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(printed_names(dir, "shop"),
              "'1','2'.\n"
              "'price, in EUR':\tcontinuous.\n"
              "colour:\t'dark \"red\"', blue, '3'.\n"
              "colour_1:\tA, 'two lines', '1_1', _1_.\n"
              "label:\tset_1, x.\n");
    EXPECT_EQ(read_file(dir + "/shop.data"),
              "1.50, 'dark \"red\"', A, set_1, '1'.\n"
              "?, blue, 'two lines', x, '2'.\n"
              "?, '3', '1_1', x, '1'.\n"
              "2e3, ?, A, ?, '2'.\n"
              "-0.5, blue, _1_, x, '1'.\n");
}

TEST(ImportRoundTrip, LearnerSeesTheArffNames) {
    std::string dir = fresh_dir("import_arff_names");
    write_text(dir + "/weather.arff",
               "% the weather problem, made up\n"
               "@RELATION weather\n"
               "@ATTRIBUTE outlook {sunny, overcast, 'rain y'}\n"
               "@attribute temperature real\n"
               "@attribute \"hu mid\" INTEGER\n"
               "@attribute windy {TRUE, FALSE}\n"
               "@attribute note string\n"
               "@attribute play {yes, no}\n"
               "@data\n"
               "sunny,85,85,FALSE,'it\\'s hot',no\n"
               "overcast, 83., ?, TRUE, \"x, y\", yes  % a comment\n"
               "'rain y',-.5,96,FALSE,?,yes\n");
    program_result r = import({"--class", "windy", "weather.arff", "w"}, dir);
    EXPECT_EQ(r.err + r.out,
              "warning: value 'it's hot' of attribute 'note' holds a single quote or a line break; "
              "written as 'it_s hot'\n"
              "w: 2 classes, 5 attributes, 3 examples in w.data\n");
    EXPECT_EQ(printed_names(dir, "w"),
              "TRUE,FALSE.\n"
              "outlook:\tsunny, overcast, 'rain y'.\n"
              "temperature:\tcontinuous.\n"
              "'hu mid':\tcontinuous.\n"
              "note:\t'it_s hot', 'x, y'.\n"
              "play:\tyes, no.\n");
    EXPECT_EQ(read_file(dir + "/w.data"),
              "sunny, 85, 85, 'it_s hot', no, FALSE.\n"
              "overcast, 83, ?, 'x, y', yes, TRUE.\n"
              "'rain y', -0.5, 96, ?, yes, FALSE.\n");
}

TEST(ImportRoundTrip, ClassByNameOrNumberWithoutHeader) {
    std::string dir = fresh_dir("import_class_choice");
    write_text(dir + "/bare.csv", "1,red,yes\n2,blue,no\n3,red,no\n");
    // Without a header the second column is called a2, so the generated name and the plain number
    // must choose the same class. The second round writes over the files of the first.
    for (const char *cls : {"a2", "2"}) {
        SCOPED_TRACE(cls);
        program_result r = import({"--no-header", "--class", cls, "bare.csv", "b"}, dir);
        EXPECT_EQ(r.out, "b: 2 classes, 2 attributes, 3 examples in b.data\n");
        // Generated names keep the column's number in the table: with a2 taken as the class, the
        // rest are a1 and a3, not a1 and a2.
        EXPECT_EQ(printed_names(dir, "b"), "red,blue.\na1:\tcontinuous.\na3:\tyes, no.\n");
        EXPECT_EQ(read_file(dir + "/b.data"), "1, yes, red.\n2, no, blue.\n3, no, red.\n");
    }
}

// A data file of the bundled examples as CSV with a header: comments and line ends dropped,
// the final "." taken off, fields kept as written (an empty set field is an empty cell).
std::string example_as_csv(const std::string &path, const std::string &header) {
    std::ifstream in(path);
    std::string csv = header + "\n", line;
    while (std::getline(in, line)) {
        // Skipping empty lines also makes the calls of back() and pop_back() below valid, as they
        // need at least one character.
        if (line.empty() || line[0] == '%') continue;
        EXPECT_EQ(line.back(), '.') << line;
        line.pop_back();
        std::string field;
        // The index runs one step past the last character so that the final field, which has no
        // comma after it, is handled by the same code. For "a,,b" the fields end at 1, 2 and 4:
        // "a", an empty cell, and "b" followed by the line end. Every comma separates, even one
        // inside quotes, so the input must not have such fields.
        for (size_t i = 0, start = 0; i <= line.size(); i++) {
            if (i < line.size() && line[i] != ',') continue;
            field = line.substr(start, i - start);
            csv += field;
            csv += i < line.size() ? "," : "\n";
            start = i + 1;
        }
    }
    return csv;
}

TEST(ImportRoundTrip, OrchardLearnsTheSameHypothesis) {
    std::string reference = fresh_dir("import_orchard_reference");
    copy_example("orchard", reference);
    std::string dir = fresh_dir("import_orchard");
    std::string examples = std::string(EXAMPLES_DIR) + "/orchard/";
    // Without --class the last column is the class, so fruit has to stay at the end. The other
    // names matter as well, because the copied grammar and the compared output refer to attributes
    // by name.
    const std::string header = "colour,weight,shape,marks,fruit";
    write_text(dir + "/train.csv", example_as_csv(examples + "orchard.data", header));
    write_text(dir + "/test.csv", example_as_csv(examples + "orchard.test", header));
    program_result r = import({"train.csv", "orchard"}, dir);
    EXPECT_EQ(r.out, "orchard: 3 classes, 4 attributes, 90 examples in orchard.data\n");
    // The test rows go through the importer under a stem of their own; with the stem orchard they
    // would overwrite the training files just written. Only the resulting .data file is used,
    // renamed to the .test file that the learner looks for.
    r = import({"test.csv", "test_part"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    std::filesystem::rename(dir + "/test_part.data", dir + "/orchard.test");
    // The importer writes no grammar, so the example's own is copied to give both directories the
    // same one.
    std::filesystem::copy_file(examples + "orchard.gram", dir + "/orchard.gram");

    // The first run uses orchard.gram, found through the stem. In the second, -gnone names
    // none.gram, and when that cannot be opened the learner builds its default grammar from the
    // names, which here are the imported ones.
    for (const args_t &args : {args_t{"orchard"}, args_t{"-gnone", "orchard"}}) {
        SCOPED_TRACE(args[0]);
        program_result want = run_program(PROGRAM, args, reference);
        program_result got = run_program(PROGRAM, args, dir);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(without_times(got.out), without_times(want.out));
        // Compared inside the loop because both runs use the same stem, so the second one's
        // hypothesis takes the place of the first.
        EXPECT_EQ(read_file(dir + "/orchard.hyp"), read_file(reference + "/orchard.hyp"));
    }
}

TEST(ImportSplit, StratifiedRepeatableAndReadByTheLearner) {
    std::string dir = fresh_dir("import_split");
    std::string csv = "size,kind\n";
    for (int i = 0; i < 40; i++)
        csv += std::to_string(i) + (i % 4 == 0 ? ",rare\n" : i % 2 ? ",odd\n" : ",even\n");
    write_text(dir + "/t.csv", csv);  // 20 odd, 10 even, 10 rare
    program_result r = import({"--test-fraction", "0.25", "--seed", "7", "t.csv", "s"}, dir);
    EXPECT_EQ(r.out, "s: 3 classes, 1 attributes, 29 examples in s.data, 11 in s.test\n");
    std::string data = read_file(dir + "/s.data"), test = read_file(dir + "/s.test");
    auto count = [](const std::string &text, const std::string &cls) {
        size_t n = 0;
        for (size_t at = 0; (at = text.find(", " + cls + ".\n", at)) != std::string::npos; at++) n++;
        return n;
    };
    // A quarter of each class: 5 of 20, and 2.5 rounded up to 3 of 10 twice.
    EXPECT_EQ(count(test, "odd"), 5u);
    EXPECT_EQ(count(test, "even"), 3u);
    EXPECT_EQ(count(test, "rare"), 3u);
    EXPECT_EQ(count(data, "odd") + count(test, "odd"), 20u);
    // The same seed gives the same files, another seed another choice.
    import({"--test-fraction", "0.25", "--seed", "7", "t.csv", "again"}, dir);
    EXPECT_EQ(read_file(dir + "/again.test"), test);
    EXPECT_EQ(read_file(dir + "/again.data"), data);
    import({"--test-fraction", "0.25", "--seed", "8", "t.csv", "other"}, dir);
    EXPECT_NE(read_file(dir + "/other.test"), test);

    program_result run = run_program(PROGRAM, {"s"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("(29 datapoints)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(11 datapoints)"), std::string::npos) << run.out;

    // Imported again without a split, the stem keeps its old test file: the learner would
    // take it for test data of the new table, so the import says so.
    r = import({"t.csv", "s"}, dir);
    EXPECT_EQ(r.out + r.err,
              "s: 3 classes, 1 attributes, 40 examples in s.data\n"
              "warning: s.test is there from before: the learner will take it for test data\n");
}

}  // namespace

namespace {

// ---- tables as other programs write them (tests/driver/tables/, made by make_tables.sh)

std::string table_fixture(const std::string &name) {
    return read_file(std::string(EXAMPLES_DIR) + "/../tests/driver/tables/" + name);
}

// Hypothesis of a learner run on stem in dir: the lines from "Final hypothesis is:" to the
// summary rule.
std::string hypothesis_of(const std::string &dir, const std::string &stem) {
    program_result r = run_program(PROGRAM, {stem}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    size_t from = r.out.find("Final hypothesis is:\n"), to = r.out.find("=====", from);
    EXPECT_NE(from, std::string::npos) << r.out;
    return from == std::string::npos ? "" : r.out.substr(from, to - from);
}

// R's write.csv (row names first, under an empty header; NA), scikit-learn's bundled files (a
// line of counts, then rows without a header) and pandas' to_csv with and without its index:
// each comes in with its own columns only, and the learner learns on it.
TEST(ImportRealTables, RScikitLearnAndPandasFiles) {
    struct real_case {
        const char *file;
        args_t options;
        const char *said;       // standard output
        bool row_names;         // a line on standard error says the first column went
        const char *first_rule; // how the learner's hypothesis starts, after its title
    };
    const real_case cases[] = {
        {"r_iris.csv", {}, "s: 3 classes, 4 attributes, 150 examples in s.data\n", true,
         "setosa :- Petal.Length<=1.9 (50/0).\n"},
        {"r_airquality.csv", {"--class=Month"}, "s: 5 classes, 5 attributes, 153 examples in s.data\n", true, ""},
        {"r_esoph.csv", {"--class", "agegp"}, "s: 6 classes, 4 attributes, 88 examples in s.data\n", true, ""},
        {"r_warpbreaks.csv", {"--class=tension"}, "s: 3 classes, 2 attributes, 54 examples in s.data\n", true, ""},
        {"sklearn_iris.csv", {"--skip=1", "--no-header"}, "s: 3 classes, 4 attributes, 150 examples in s.data\n",
         false, "'0' :- a3<=1.9 (50/0).\n"},
        {"sklearn_wine.csv", {"--skip", "1", "--no-header"},
         "s: 3 classes, 13 attributes, 178 examples in s.data\n", false, ""},
        {"pandas_iris.csv", {}, "s: 3 classes, 4 attributes, 150 examples in s.data\n", false,
         "setosa :- petal length (cm)<=1.9 (50/0).\n"},
        {"pandas_iris_index.csv", {}, "s: 3 classes, 4 attributes, 150 examples in s.data\n", true,
         "setosa :- petal length (cm)<=1.9 (50/0).\n"},
    };
    std::map<std::string, std::string> dirs, hypotheses;
    for (const real_case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string dir = fresh_dir(std::string("import_real_") + c.file);
        write_text(dir + "/" + c.file, table_fixture(c.file));
        args_t args = c.options;
        args.push_back(c.file);
        args.push_back("s");
        program_result r = import(args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.said);
        EXPECT_EQ(r.err, c.row_names ? std::string(c.file) +
                                           ": the first column has no header: taken for row names and left out\n"
                                     : "");
        // No attribute stands for the row names (the writer would call the nameless column a1).
        if (c.row_names) EXPECT_EQ(read_file(dir + "/s.names").find("a1"), std::string::npos);
        std::string hyp = hypothesis_of(dir, "s");
        std::string start = "Final hypothesis is:\n" + std::string(c.first_rule);
        EXPECT_EQ(hyp.substr(0, start.size()), start);
        dirs[c.file] = dir;
        hypotheses[c.file] = hyp;
    }
    // R's missing numbers are read as missing: Ozone has 37 NA and Solar.R 7.
    std::string data = read_file(dirs["r_airquality.csv"] + "/s.data");
    EXPECT_EQ(std::count(data.begin(), data.end(), '?'), 37 + 7);
    // pandas' index is left out and its empty fields are missing: the same hypothesis with and
    // without the index, and the 15 NaN of sepal width as "?".
    EXPECT_EQ(hypotheses["pandas_iris.csv"], hypotheses["pandas_iris_index.csv"]);
    EXPECT_EQ(read_file(dirs["pandas_iris.csv"] + "/s.data"), read_file(dirs["pandas_iris_index.csv"] + "/s.data"));
    data = read_file(dirs["pandas_iris.csv"] + "/s.data");
    EXPECT_EQ(std::count(data.begin(), data.end(), '?'), 15);
    // Without --skip, a line of counts is taken for the header and every row disagrees with it:
    // the usual ending, whatever the number of errors.
    std::string bad = fresh_dir("import_real_counts_line");
    write_text(bad + "/wine.csv", table_fixture("sklearn_wine.csv"));
    program_result r = import({"wine.csv", "s"}, bad);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.rfind("fatal:")), "fatal: wine.csv has 178 errors (the first 20 shown): nothing written\n");
    EXPECT_FALSE(exists(bad + "/s.names"));
}

// The delimiter, from an option, a .tsv name or the header itself; standard input; lines passed
// over; columns left out; and the spellings of a missing number that pandas and numpy write.
TEST(ImportFormats, DelimitersInputsAndMissingNumbers) {
    struct format_case {
        const char *name;
        const char *file;  // written with text; "-" gives text on standard input
        std::string text;
        args_t options;
        const char *data;  // s.data as written
    };
    const std::string rows = "x,c\n1.5,yes\n2,no\n";
    const format_case cases[] = {
        {"comma", "t.csv", rows, {}, "1.5, yes.\n2, no.\n"},
        {"semicolon_detected", "t.csv", "x;c\n1.5;yes\n2;no\n", {}, "1.5, yes.\n2, no.\n"},
        {"semicolon_with_commas_inside", "t.csv", "x;\"c, d\"\n1,5;yes\n2;no\n", {}, "'1,5', yes.\n'2', no.\n"},
        {"tab_detected", "t.csv", "x\tc\n1.5\tyes\n2\tno\n", {}, "1.5, yes.\n2, no.\n"},
        {"tsv_name", "t.tsv", "x\tc\n1.5\tyes, really\n2\tno\n", {}, "1.5, 'yes, really'.\n2, no.\n"},
        {"delimiter_option", "t.csv", "x;c,d\n1;a,b\n", {"--delimiter=;"}, "1, 'a,b'.\n"},
        {"delimiter_tab_word", "t.csv", "x\tc d\n1\tyes\n", {"-d", "tab"}, "1, yes.\n"},
        {"standard_input", "-", rows, {}, "1.5, yes.\n2, no.\n"},
        {"skip", "t.csv", "# made by hand\n3,2\n" + rows, {"--skip=2"}, "1.5, yes.\n2, no.\n"},
        {"ignore_by_name_and_number", "t.csv", "id,x,note,c\n7,1,a,yes\n8,2,b,no\n", {"--ignore=id,3"},
         "1, yes.\n2, no.\n"},
        {"missing_spellings", "t.csv", "x,c\n1,yes\nnan,no\nNAN,yes\n-nan,no\nna,yes\n,no\n?,yes\n", {},
         "1, yes.\n?, no.\n?, yes.\n?, no.\n?, yes.\n?, no.\n?, yes.\n"},
        {"quoted_na_is_a_text", "t.csv", "x,c\n\"NA\",yes\nb,no\n", {}, "NA, yes.\nb, no.\n"},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_dir(std::string("import_format_") + c.name);
        args_t args = c.options;
        args.push_back(c.file);
        args.push_back("s");
        bool from_stdin = std::string(c.file) == "-";
        if (!from_stdin) write_text(dir + "/" + c.file, c.text);
        program_result r = run_program(IMPORT_PROGRAM, args, dir, from_stdin ? c.text : "");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir + "/s.data"), c.data);
    }
    // An error on standard input names it, and so does the row-names line.
    std::string dir = fresh_dir("import_format_stdin_error");
    program_result r = run_program(IMPORT_PROGRAM, {"-", "s"}, dir, "x,c\n1\n");
    EXPECT_EQ(r.err, "standard input:2: row has 1 fields, the header has 2\n"
                     "fatal: standard input has 1 error: nothing written\n");
    r = run_program(IMPORT_PROGRAM, {"-", "s"}, dir, ",x,c\n1,2,yes\n");
    EXPECT_EQ(r.err, "standard input: the first column has no header: taken for row names and left out\n");
    EXPECT_EQ(read_file(dir + "/s.data"), "2, yes.\n");
    // A FIFO cannot go back: it is read as standard input is.
    ASSERT_EQ(mkfifo((dir + "/pipe.csv").c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(dir + "/pipe.csv") << "x;c\n1.5;yes\n"; });
    r = run_program(IMPORT_PROGRAM, {"pipe.csv", "p"}, dir);
    // Should the program not have opened the FIFO, a reader of our own lets the writer finish.
    int unblock = open((dir + "/pipe.csv").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (unblock >= 0) close(unblock);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/p.data"), "1.5, yes.\n");
}

}  // namespace
