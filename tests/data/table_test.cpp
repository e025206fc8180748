// Tables brought in from CSV and ARFF: the cell texts the readers keep, the numbers and types,
// the texts the writer chooses (and the renamings it warns about), and the stratified split.
// Whatever the writer produces must read back through the learner's own readers without an
// error and as the same classes, attributes and values: every export case checks that.
#include "data/table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/bags.h"
#include "data/loader.h"
#include "data/names.h"
#include "data/table_arff.h"
#include "data/table_csv.h"
#include "data/table_export.h"
#include "data/table_split.h"
#include "support/fixture.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

using rows_t = std::vector<std::vector<std::string>>;

// Names, bags, settings and Error_count are state of the whole process, so a second read in the
// same process would start with what the first left. SetUp and TearDown call this, and so do the
// loops over case tables, where one test reads many files.
void reset_run() {
    set_default_settings();
    reset_names();
    reset_bags();
    Error_count = 0;
}

// The column names, then every row; a missing cell is shown as <missing>.
rows_t table_text(const table_t *t) {
    // Row 0 is set aside for the column names, so data row r of the table is row r + 1 here, and a
    // table without rows still gives one row.
    rows_t rows(1);
    for (int c = 0; c < table_columns(t); c++) rows[0].push_back(table_column(t, c)->name);
    for (int r = 0; r < table_rows(t); r++) {
        rows.emplace_back();
        for (int c = 0; c < table_columns(t); c++) {
            const char *cell = table_cell(t, r, c);
            // A null cell is how the table marks a missing value. It must be replaced before it
            // reaches std::string, which cannot be built from a null pointer.
            rows.back().push_back(cell != nullptr ? cell : "<missing>");
        }
    }
    return rows;
}

class TableTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_run(); }
    void TearDown() override {
        // A test that never reads a file leaves table at nullptr, and the first read of a test
        // passes the same nullptr, so free_table has to accept it.
        free_table(table);
        reset_run();
    }
    // The test's own folder under the temporary folder, made if need be: the tests run side by
    // side, each in a process of its own, and would otherwise write each other's files.
    std::string own_folder() {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string folder = std::string(info->test_suite_name()) + "." + info->name() + "/";
        // The result is ignored on purpose: own_folder is called several times in one test, and
        // from the second call on mkdir fails because the folder is there. The returned path stays
        // relative to the temporary folder, since write_fixture takes the name in that form.
        mkdir((::testing::TempDir() + folder).c_str(), 0700);
        return folder;
    }
    // What the reader reported, with the file names as the test gave them.
    std::string reported(const std::string &text) {
        // A message names the file with its full path. First the temporary folder goes, then each
        // occurrence of the test's folder, so "TableTest.SomeCase/ragged.csv:3: ..." becomes
        // "ragged.csv:3: ...". The loop ends because the folder name is never empty and each erase
        // shortens the text.
        std::string shown = without_temp_dir(text), folder = own_folder();
        for (size_t at; (at = shown.find(folder)) != std::string::npos;) shown.erase(at, folder.size());
        return shown;
    }
    // Reads text as the CSV file name; returns what the reader reported.
    std::string read_csv(const std::string &name, const std::string &text, int header = 1) {
        // The capture has to exist before the reader runs, and its text is taken before it goes
        // out of scope.
        OutCapture out;
        // Tests that loop over cases read several files into the same member, so the table of the
        // last read is released here and TearDown releases just the final one.
        free_table(table);
        path = write_fixture(own_folder() + name, text);
        csv_format_t format = {.header = header, .skip = 0, .delimiter = 0};
        table = read_csv_table(path.c_str(), &format);
        // Broken input must still give a table: the reader reports the bad records and returns
        // what it could keep. The malformed cases depend on this when they count the rows
        // afterwards.
        EXPECT_NE(table, nullptr);
        return reported(out.text());
    }
    std::string read_arff(const std::string &name, const std::string &text) {
        OutCapture out;
        free_table(table);
        path = write_fixture(own_folder() + name, text);
        table = read_arff_table(path.c_str());
        // As with CSV, a table is expected even when the header itself is wrong, for instance
        // without any @data line.
        EXPECT_NE(table, nullptr);
        return reported(out.text());
    }
    std::string path;
    table_t *table = nullptr;
};

TEST(TableNumbers, NumberTextMatchesTable) {
    struct number_case {
        const char *text;
        const char *written;  // null: not a number
    };
    // The written form changes only what the learner's syntax needs: a leading plus goes, a bare
    // point gets a zero before it, and a point with no digits after it is dropped, so "+2.e3"
    // becomes "2e3". Other digits stay, as in "007" and "1E+05". "1e999" has the form of a number
    // but is too large for a double, so it is refused, as are hexadecimal, "inf", "nan" and
    // surrounding blanks.
    const number_case cases[] = {
        {"12", "12"},     {"-4", "-4"},     {"0.25", "0.25"},   {"1E+05", "1E+05"}, {"2e-2", "2e-2"},
        {"007", "007"},   {"+2", "2"},      {".5", "0.5"},      {"-.5", "-0.5"},    {"3.", "3"},
        {"+2.e3", "2e3"}, {"-0", "-0"},     {"", nullptr},      {"+", nullptr},     {"-", nullptr},
        {".", nullptr},   {"1e", nullptr},  {"e5", nullptr},    {"1.2.3", nullptr}, {"0x10", nullptr},
        {"inf", nullptr}, {"nan", nullptr}, {"1e999", nullptr}, {"1 2", nullptr},   {" 1", nullptr},
        {"1,5", nullptr}, {"--1", nullptr}, {"1e+", nullptr},   {"12a", nullptr},
    };
    for (const number_case &c : cases) {
        SCOPED_TRACE(c.text);
        char out[NUMBER_TEXT_MAX];
        int is_number = number_text(c.text, out, sizeof out);
        // The comparison is with a bool, so number_text must return exactly 1 for a number;
        // another nonzero value would fail here.
        EXPECT_EQ(is_number, c.written != nullptr);
        // With no buffer the function only answers whether the text is a number, and that answer
        // must not differ from the one given with a buffer.
        EXPECT_EQ(number_text(c.text, nullptr, 0), is_number);
        // out is not initialised and is looked at only for a number; for other texts the test
        // demands nothing of its content.
        if (is_number) EXPECT_STREQ(out, c.written);
    }
}

TEST_F(TableTest, CsvFieldsFollowTheRfc) {
    // Quoted commas, doubled quotes and line breaks (LF and CRLF inside the quotes), CRLF
    // record ends, blanks around unquoted fields dropped and inside quotes kept, an empty
    // line skipped, the four missing markers, and a quoted "?" or "NA" kept as text.
    EXPECT_EQ(read_csv("rfc.csv",
                       "name, \"a, b\" ,c\r\n"
                       "\"say \"\"hi\"\"\", x y ,\" pad \"\r\n"
                       "\r\n"
                       "\"two\nlines\",\"crlf\r\nin\",\"\"\r\n"
                       "?,NA,NaN\n"
                       "\"?\",\"NA\",last"),
              "");
    // The CRLF inside quotes comes back as a single LF. Quoting protects "?" and "NA" from being
    // read as missing, but the quoted empty field at the end of the second row is missing all the
    // same.
    EXPECT_EQ(table_text(table), (rows_t{{"name", "a, b", "c"},
                                         {"say \"hi\"", "x y", " pad "},
                                         {"two\nlines", "crlf\nin", "<missing>"},
                                         {"<missing>", "<missing>", "<missing>"},
                                         {"?", "NA", "last"}}));
    // Each row is known by the line it starts on, past the line breaks inside quotes.
    EXPECT_EQ(table_row_line(table, 0), 2);
    EXPECT_EQ(table_row_line(table, 1), 4);
    EXPECT_EQ(table_row_line(table, 2), 7);
}

TEST_F(TableTest, CsvByteOrderMarkAndCarriageReturnLines) {
    // The byte order mark must not become part of the first column's name, a lone CR ends a
    // record, and the CR at the end of the text must not add an empty row.
    EXPECT_EQ(read_csv("bom.csv", "\xEF\xBB\xBFx,y\rone,two\r"), "");
    EXPECT_EQ(table_text(table), (rows_t{{"x", "y"}, {"one", "two"}}));
    EXPECT_EQ(table_row_line(table, 0), 2);
}

TEST_F(TableTest, CsvWithoutHeaderNamesColumnsByPlace) {
    // With header 0 the first line is data and stays a row. The made-up names count from 1, not
    // from 0.
    EXPECT_EQ(read_csv("bare.csv", "1,red,yes\n2,blue,no\n", 0), "");
    EXPECT_EQ(table_text(table), (rows_t{{"a1", "a2", "a3"}, {"1", "red", "yes"}, {"2", "blue", "no"}}));
}

TEST_F(TableTest, CsvBrokenRecordsAreReportedAndLeftOut) {
    // A bad record costs only itself: reading goes on at the next line, so "4,5" after two bad
    // lines is kept. Each bad record adds one to Error_count, hence the 2 below.
    EXPECT_EQ(read_csv("ragged.csv", "a,b\n1,2\n1,2,3\n\"x\"y,2\n4,5\n"),
              "ragged.csv:3: row has 3 fields, the header has 2\n"
              "ragged.csv:4: text after the closing quote of field 1\n");
    EXPECT_EQ(table_text(table), (rows_t{{"a", "b"}, {"1", "2"}, {"4", "5"}}));
    EXPECT_EQ(Error_count, 2);
}

TEST_F(TableTest, ColumnTypesFromTheKnownCells) {
    // One known cell that is not a number makes a column nominal, as x does in "mixed". Missing
    // cells do not count either way, so "num" stays numeric despite its "?", and "empty" meets
    // three of the missing markers and no value.
    read_csv("types.csv", "num,mixed,empty,class\n1,1,?,a\n?,x,,b\n2.5e1,2,NA,a\n");
    table_decide_types(table);
    EXPECT_EQ(table_column(table, 0)->type, COLUMN_NUMERIC);
    EXPECT_EQ(table_column(table, 1)->type, COLUMN_NOMINAL);
    EXPECT_EQ(table_column(table, 2)->type, COLUMN_NUMERIC);  // nothing known, nothing against
    EXPECT_EQ(table_column(table, 3)->type, COLUMN_NOMINAL);
}

TEST_F(TableTest, ArffTypesQuotingAndComments) {
    EXPECT_EQ(read_arff("types.arff",
                        "% a comment\n"
                        "@RELATION 'the weather'\n"
                        "\n"
                        "@Attribute outlook {sunny, 'over cast', \"rain\"}\n"
                        "@attribute temp REAL  % in F\n"
                        "@attribute 'hu mid' Integer\n"
                        "@attribute n numeric\n"
                        "@attribute note string\n"
                        "@attribute play {yes,no}\n"
                        "@DATA\n"
                        "sunny, 85, 85, -.5, 'it\\'s hot', no\n"
                        "% between rows\n"
                        "'over cast',83.,?,1e3,\"a, b\",yes\r\n"
                        "rain,?,96,0,light rain,yes\n"),
              "");
    // The reader keeps the cell text as it was written: "83." and "-.5" are not tidied here. That
    // happens only on export, through the rules tested in NumberTextMatchesTable.
    EXPECT_EQ(table_text(table), (rows_t{{"outlook", "temp", "hu mid", "n", "note", "play"},
                                         {"sunny", "85", "85", "-.5", "it's hot", "no"},
                                         {"over cast", "83.", "<missing>", "1e3", "a, b", "yes"},
                                         {"rain", "<missing>", "96", "0", "light rain", "yes"}}));
    // real, integer and numeric, in upper or lower case, all give a numeric column, while a string
    // attribute becomes nominal like one with a value list.
    const int types[] = {COLUMN_NOMINAL, COLUMN_NUMERIC, COLUMN_NUMERIC,
                         COLUMN_NUMERIC, COLUMN_NOMINAL, COLUMN_NOMINAL};
    for (int c = 0; c < 6; c++) EXPECT_EQ(table_column(table, c)->type, types[c]) << c;
    // An assertion that stops the test, because the next line would otherwise take the size of a
    // null list.
    ASSERT_NE(table_column(table, 0)->declared, nullptr);
    EXPECT_EQ(vmax(table_column(table, 0)->declared), 3);
    EXPECT_EQ(table_column(table, 4)->declared, nullptr);  // string: values come from the rows
}

TEST_F(TableTest, ArffMalformedInputMatchesTable) {
    struct arff_case {
        const char *name, *text, *messages;
        int rows;  // rows kept
    };
    const char *head = "@relation r\n@attribute a numeric\n@attribute c {x,y}\n@data\n";
    // A row with an error is dropped and the rows around it are kept: in "undeclared" only "2,y"
    // remains. Unlike in CSV, a quote cannot run past the end of its line, so in "open_quote" the
    // second line is still read as a row of its own.
    const arff_case cases[] = {
        {"sparse", "{0 1, 1 x}\n",
         "t.arff:5: sparse rows ({index value, ...}) are not supported: write every value\n", 0},
        {"count", "1,x\n1,x,3\n2\n",
         "t.arff:6: row has 3 values, 2 attributes are declared\n"
         "t.arff:7: row has 1 values, 2 attributes are declared\n",
         1},
        {"undeclared", "1,z\n2,y\n", "t.arff:5: value z of attribute c is not one of its declared values\n",
         1},
        {"not_a_number", "one,x\n", "t.arff:5: value one of numeric attribute a is not a number\n", 0},
        {"open_quote", "1,'x\n2,y\n", "t.arff:5: quoted text is not closed\n", 1},
        {"after_quote", "1,'x'y\n", "t.arff:5: text after value 2 of the row\n", 0},
        {"no_rows", "% nothing\n", "t.arff:4: no rows after @data\n", 0},
    };
    for (const arff_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        EXPECT_EQ(read_arff("t.arff", std::string(head) + c.text), c.messages);
        EXPECT_EQ(table_rows(table), c.rows);
    }
    struct header_case {
        const char *name, *text, *messages;
    };
    // Values in a list must be parted by commas, so {a b} ends in the same message as a list
    // without its brace: after a, neither a comma nor } follows.
    const header_case headers[] = {
        {"date", "@attribute d date 'yyyy'\n@data\n",
         "h.arff:1: attribute d is of type date, which the learner cannot use\n"},
        {"unknown_type", "@attribute d numbers\n", "h.arff:1: attribute d has the unknown type numbers\n"},
        {"no_type", "@attribute d\n", "h.arff:1: @attribute d needs a type\n"},
        {"open_list", "@attribute d {a, b\n",
         "h.arff:1: the value list of attribute d is not closed with }\n"},
        {"two_word_value", "@attribute d {a b}\n",
         "h.arff:1: the value list of attribute d is not closed with }\n"},
        {"after_type", "@attribute d real x\n", "h.arff:1: text after the type of attribute d\n"},
        {"keyword", "@atribute d real\n", "h.arff:1: unknown keyword @atribute\n"},
        {"stray", "@relation r\nd real\n",
         "h.arff:2: the header has a line that is not @relation, @attribute or @data\n"},
        {"no_data", "@attribute d real\n", "h.arff:1: the file has no @data line\n"},
        {"data_first", "@data\n1\n", "h.arff:1: @data before any @attribute\n"},
        {"nul", "", "h.arff:3: NUL character: the table is not text\n"},
    };
    for (const header_case &c : headers) {
        SCOPED_TRACE(c.name);
        reset_run();
        std::string text = c.text;
        // The case table holds C strings, which end at the first NUL, so this text is built here
        // with its length given: 18 characters for the attribute line, 6 for @data, and 3 for "1",
        // NUL and the line break make 27.
        if (std::string(c.name) == "nul") text = std::string("@attribute d real\n@data\n1\0\n", 27);
        EXPECT_EQ(read_arff("h.arff", text), c.messages);
        EXPECT_GT(Error_count, 0);
    }
}

// ---- export

class ExportTest : public TableTest {
  protected:
    // Imports the CSV text with the class in column class_col (-1: the last); returns the
    // warnings, and keeps the names and data texts.
    std::string import(const std::string &csv, int class_col = -1) {
        EXPECT_EQ(read_csv("in.csv", csv), "");
        if (class_col < 0) class_col = table_columns(table) - 1;
        // Set before table_decide_types, which has to leave a type that is already decided alone.
        // Otherwise a class column with the labels 1 and 2 would be taken as numeric.
        table_column(table, class_col)->type = COLUMN_NOMINAL;
        table_decide_types(table);
        // Opened only after read_csv has finished with its own capture, so the returned text holds
        // the warnings of planning and writing and nothing from the import.
        OutCapture out;
        table_plan_t *plan = plan_table(table, class_col);
        FILE *f = std::tmpfile();
        write_names_file(f, table, plan);
        names = stream_text(f);
        f = std::tmpfile();
        write_data_file(f, table, plan, nullptr, 0);
        data = stream_text(f);
        // Needs names and data filled in and the plan still alive, so it stands between the
        // writing and free_table_plan. A failed assertion in there leaves only check_read_back;
        // import goes on and still frees the plan.
        check_read_back(plan, class_col);
        free_table_plan(plan);
        return out.text();
    }
    // The learner's readers take the files without a word, as the plan's texts.
    void check_read_back(const table_plan_t *plan, int class_col) {
        OutCapture quiet;
        // The names come first because the data rows are read against the classes and attributes
        // they declare.
        ASSERT_EQ(load_names(write_fixture(own_folder() + "back.names", names).c_str()), 1);
        vec_t *ds = load_data(write_fixture(own_folder() + "back.data", data).c_str(), MIP);
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(Error_count, 0) << quiet.text();
        EXPECT_EQ(vmax(ds), table_rows(table));
        free_dataset(ds);
        const vec_t *classes = *vref(vec_t *, plan->values, class_col);
        // Sizes are asserted before the loops here and below, since the loops index both lists by
        // the same number. Comparing place by place also fixes the order of the classes, not just
        // their set.
        ASSERT_EQ(loaded_class_count(), vmax(classes));
        for (int i = 0; i < vmax(classes); i++)
            EXPECT_STREQ(vref(atom_t, loaded_classes(), i)->sym->name, *vref(char *, classes, i));
        ASSERT_EQ(attr_count(), table_columns(table) - 1);
        // c runs over the table's columns and a over the learner's attributes, which leave out the
        // class. With three columns and the class in column 1, columns 0 and 2 are attributes 0
        // and 1.
        for (int c = 0, a = 0; c < table_columns(table); c++) {
            if (c == class_col) continue;
            EXPECT_STREQ(attr_name(a), *vref(char *, plan->names, c));
            const vec_t *values = *vref(vec_t *, plan->values, c);
            // A null value list in the plan marks a continuous attribute; a list, even a short
            // one, marks a symbolic one.
            EXPECT_EQ(attr_def(a)->type, values != nullptr ? ATTR_SYMBOLIC : ATTR_CONTINUOUS) << attr_name(a);
            if (values != nullptr) {
                ASSERT_EQ(vmax(attr_def(a)->values), vmax(values));
                for (int v = 0; v < vmax(values); v++)
                    EXPECT_STREQ((*vref(symbol_t *, attr_def(a)->values, v))->name, *vref(char *, values, v));
            }
            a++;
        }
    }
    std::string names, data;
};

TEST_F(ExportTest, QuotingAndNumbersAsTheLearnerReadsThem) {
    EXPECT_EQ(import("weight,colour,odd name,grade\n"
                     "+1.50,dark red,x,1\n"
                     "-.5,3,y-z,2\n"
                     "?,_ok,,1\n"
                     "7.,,Z,2\n"),
              "");
    // Numbers keep their digits; a number in a nominal column, a blank, a "-" and a leading
    // digit or quote need quotes; a class label that is a number stays a class.
    EXPECT_EQ(names,
              "'1', '2'.\n"
              "weight: continuous.\n"
              "colour: 'dark red', '3', _ok.\n"
              "'odd name': x, 'y-z', Z.\n");
    // Both "?" and an empty cell come out as a bare ?. Quoting follows the column and not the text
    // alone: 7 is bare in the continuous weight, while 3 is quoted because colour is nominal.
    EXPECT_EQ(data,
              "1.50, 'dark red', x, '1'.\n"
              "-0.5, '3', 'y-z', '2'.\n"
              "?, _ok, ?, '1'.\n"
              "7, ?, Z, '2'.\n");
}

TEST_F(ExportTest, RenamingsMatchTable) {
    struct rename_case {
        const char *name, *csv, *warnings, *names;
    };
    // In a clash the class keeps its text, then the attribute, and the value gives way. The suffix
    // counts up until the text is free: with "yes" a class and "yes_1" already a value of v, the
    // value "yes" becomes "yes_2". Two attributes may share a value, so "red" in u and v needs no
    // change. An unreadable text is first mended and gets a suffix only if the result is taken:
    // "it's" gives "it_s", which v already has, so "it_s_1", while "two lines" is free.
    const rename_case cases[] = {
        {"value_named_like_a_class", "smoker,class\nyes,yes\nno,no\n",
         "warning: value 'yes' of attribute 'smoker' is also used as class; written as 'yes_1'\n"
         "warning: value 'no' of attribute 'smoker' is also used as class; written as 'no_1'\n",
         "yes, no.\nsmoker: yes_1, no_1.\n"},
        {"attribute_named_like_a_class", "yes,c\n1,yes\n2,no\n",
         "warning: attribute 'yes' is also used as class; written as 'yes_1'\n",
         "yes, no.\nyes_1: continuous.\n"},
        {"attribute_named_like_a_value", "red,colour,c\n1,red,k\n",
         "warning: value 'red' of attribute 'colour' is also used as attribute; written as 'red_1'\n",
         "k.\nred: continuous.\ncolour: red_1.\n"},
        // "set" first in a value list would declare a set attribute; "=" is an operator.
        {"reserved_words", "cond,kind,c\n1,set,body\n2,=,body\n",
         "warning: class 'body' is a reserved word; written as 'body_1'\n"
         "warning: attribute 'cond' is a reserved word; written as 'cond_1'\n"
         "warning: value 'set' of attribute 'kind' is a reserved word; written as 'set_1'\n"
         "warning: value '=' of attribute 'kind' is a reserved word; written as '=_1'\n",
         "body_1.\ncond_1: continuous.\nkind: set_1, '=_1'.\n"},
        {"quoted_question_mark", "v,c\n\"?\",a\n",
         "warning: value '?' of attribute 'v' is a reserved word; written as '?_1'\n", "a.\nv: '?_1'.\n"},
        // p's "A_1" is q's too by the time p's "A" is renamed: once p got "A_1" twice.
        {"renamed_value_meets_its_own_value", "A,p,q,c\n1,A,A_1,k\n2,A_1,x,k\n",
         "warning: value 'A' of attribute 'p' is also used as attribute; written as 'A_2'\n",
         "k.\nA: continuous.\np: A_2, A_1.\nq: A_1, x.\n"},
        {"same_header_twice", "x,x,c\n1,2,k\n",
         "warning: attribute 'x' is also used as attribute; written as 'x_1'\n",
         "k.\nx: continuous.\nx_1: continuous.\n"},
        {"no_header_name", "x,,c\n1,2,k\n", "warning: column 2 has no name; called a2\n",
         "k.\nx: continuous.\na2: continuous.\n"},
        {"attribute_beside_its_nonterminal", "cond_x,x,c\n1,2,k\n",
         "warning: attribute 'x' would need the nonterminal symbol 'cond_x', which is also used as "
         "attribute; "
         "written as 'x_1'\n",
         "k.\ncond_x: continuous.\nx_1: continuous.\n"},
        {"class_named_like_a_nonterminal", "x,c\n1,cond_x\n",
         "warning: attribute 'x' would need the nonterminal symbol 'cond_x', which is also used as class; "
         "written as 'x_1'\n",
         "cond_x.\nx_1: continuous.\n"},
        {"value_named_like_a_nonterminal", "x,v,c\n1,cond_x,k\n",
         "warning: value 'cond_x' of attribute 'v' is also used as nonterminal symbol; written as "
         "'cond_x_1'\n",
         "k.\nx: continuous.\nv: cond_x_1.\n"},
        {"renamed_text_taken_too", "v,c\nyes,yes\nyes_1,no\n",
         "warning: value 'yes' of attribute 'v' is also used as class; written as 'yes_2'\n",
         "yes, no.\nv: yes_2, yes_1.\n"},
        {"value_shared_by_attributes", "u,v,c\nred,red,k\n", "", "k.\nu: red.\nv: red.\n"},
        {"unreadable_texts", "v,c\n\"it's\",a\n\"two\nlines\",a\nit_s,a\n",
         "warning: value 'it's' of attribute 'v' holds a single quote or a line break; written as 'it_s_1'\n"
         "warning: value 'two\\nlines' of attribute 'v' holds a single quote or a line break; written as "
         "'two lines'\n",
         "a.\nv: it_s_1, 'two lines', it_s.\n"},
        {"empty_column", "v,c\n,a\n", "", "a.\nv: continuous.\n"},
    };
    for (const rename_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        // import also reads the files back, so each renaming is checked twice: against the
        // expected text here, and by the learner's readers accepting it.
        EXPECT_EQ(import(c.csv), c.warnings);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ExportTest, LongTextsAreCutToWhatTheScannerKeeps) {
    // The two values differ only in their last character, far past the limit, so cutting makes
    // them equal.
    std::string a(600, 'a'), b = std::string(600, 'a') + "b";
    EXPECT_EQ(import("v,c\n" + a + ",k\n" + b + ",k\n"),
              "warning: value '" + std::string(60, 'a') +
                  "...' of attribute 'v' is longer than 511 characters; "
                  "written as '" +
                  std::string(60, 'a') +
                  "...'\n"
                  "warning: value '" +
                  std::string(60, 'a') +
                  "...' of attribute 'v' is longer than 511 characters; "
                  "written as '" +
                  std::string(60, 'a') + "...'\n");
    // The first value keeps 511 characters. The second would be the same text, so it is cut
    // further, to 509, to let "_1" fit within 511. The warnings show just the first 60 characters,
    // which is why both read alike.
    EXPECT_EQ(names, "k.\nv: " + std::string(511, 'a') + ", " + std::string(509, 'a') + "_1.\n");
}

// A fuzz finding: a text of line breaks takes two characters a break in its message.
TEST_F(ExportTest, MessagesShowLineBreaksWithinTheirRoom) {
    // A message shows 60 characters of the text, and a break is shown as two, so 60 breaks take
    // 120 characters before the dots. The written form has blanks in their place and takes 60.
    std::string breaks(70, '\n'), shown, blanks(60, ' ');
    for (int i = 0; i < 60; i++) shown += "\\n";
    EXPECT_EQ(import("v,c\n\"" + breaks + "\",\"" + breaks + "\"\n"),
              "warning: class '" + shown + "...' holds a single quote or a line break; written as '" +
                  blanks +
                  "...'\n"
                  "warning: value '" +
                  shown + "...' of attribute 'v' holds a single quote or a line break; written as '" +
                  blanks + "...'\n");
    // Class and value both turn into 70 blanks, so the value also clashes with the class and gets
    // "_1". The warning does not show that suffix, as it stops after 60 characters.
    EXPECT_EQ(names, "'" + std::string(70, ' ') + "'.\nv: '" + std::string(70, ' ') + "_1'.\n");
}

TEST_F(ExportTest, ArffDeclaredValuesKeepTheirOrder) {
    // The rows bring large before small and yes before no, so an order taken from the rows would
    // differ from the declared one. The types come from the header, and table_decide_types is not
    // called.
    read_arff("order.arff",
              "@relation r\n@attribute size {small, medium, large, huge}\n@attribute c {no, yes}\n@data\n"
              "large,yes\nsmall,no\nlarge,yes\n");
    OutCapture out;
    table_plan_t *plan = plan_table(table, 1);
    FILE *f = std::tmpfile();
    write_names_file(f, table, plan);
    // A declared value that no row uses is kept; so is the class that none has.
    EXPECT_EQ(stream_text(f), "no, yes.\nsize: small, medium, large, huge.\n");
    f = std::tmpfile();
    write_data_file(f, table, plan, nullptr, 0);
    EXPECT_EQ(stream_text(f), "large, yes.\nsmall, no.\nlarge, yes.\n");
    free_table_plan(plan);
    // Taken after both files are written, so it covers the plan and the two writers: declared
    // values that fit need no warning.
    EXPECT_EQ(out.text(), "");
}

// ---- split

TEST_F(TableTest, SplitIsStratifiedAndFixedBySeed) {
    std::string csv = "x,c\n";
    for (int i = 0; i < 20; i++) csv += std::to_string(i) + (i % 4 == 0 ? ",b\n" : ",a\n");  // 15 a, 5 b
    read_csv("split.csv", csv);
    // Gives the split as one character a row, '1' for a chosen row, so that whole splits can be
    // compared as strings. The array from split_table belongs to the caller and is released here.
    auto flags = [&](double fraction, uint32_t seed) {
        int *part = split_table(table, 1, fraction, seed);
        std::string s;
        for (int r = 0; r < table_rows(table); r++) s += part[r] ? '1' : '0';
        safe_free(part);
        return s;
    };
    // Counts the chosen rows of one class. The first character of the label is enough because the
    // labels are the single letters a and b.
    auto count = [&](const std::string &s, char cls) {
        int n = 0;
        for (int r = 0; r < table_rows(table); r++)
            n += s[static_cast<size_t>(r)] == '1' && table_cell(table, r, 1)[0] == cls;
        return n;
    };
    std::string s = flags(0.3, 1);
    // 0.3 * 15 = 4.5 rounds to 5 rows of a; 0.3 * 5 = 1.5 rounds to 2 rows of b.
    EXPECT_EQ(count(s, 'a'), 5);
    EXPECT_EQ(count(s, 'b'), 2);
    // The choice itself is part of the program's behaviour: a seed gives these rows everywhere.
    EXPECT_EQ(s, "11000001000001001011");
    // The same seed in the same process must give the same rows, so a call may not depend on calls
    // before it. The counts would be equal for seed 2 as well; only comparing the rows shows that
    // the seed matters.
    EXPECT_EQ(flags(0.3, 1), s);
    EXPECT_NE(flags(0.3, 2), s);
    // Rounding is done for each class on its own, so the parts need not add up to the fraction of
    // the whole: 2 + 1 = 3 rows here, although 0.1 * 20 is 2.
    std::string small = flags(0.1, 7);
    EXPECT_EQ(count(small, 'a'), 2);  // 1.5 rounds up
    EXPECT_EQ(count(small, 'b'), 1);  // 0.5 rounds up
}

}  // namespace
