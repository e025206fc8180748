// Names file: every declaration form, every positioned error, the printout byte for byte,
// value registration (shared numbering, balanced value trees), classes, value counts and
// statistics, and the misused-symbol stop.
#include "data/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/scanner.h"
#include "data/example.h"
#include "data/value_ranks.h"
#include "support/fixture.h"
#include "support/out_capture.h"

// Writes small names files, loads them with load_names and checks the tables that result: classes,
// attributes with their types and value lists, diagnostics, and the text print_names gives back.
// The tables, Error_count and the type and indx of a symbol are global, so SetUp empties them
// before each test, and a test that needs a fresh start in between calls reset_names itself. load
// feeds the reader from text, while make_dataset builds examples by hand for the counting, ranking
// and statistics tests. The fixture owns that dataset and the value vectors of its examples, which
// TearDown frees.
class NamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Error_count = 0;
        reset_names();
    }
    void TearDown() override {
        close_scanner();
        reset_names();
        // dataset holds copies of these same structs, so each inst is freed through examples
        // alone. The vector also keeps the examples of an earlier make_dataset call, so their
        // value vectors live until the test ends.
        for (example_t &e : examples) free_vec(e.inst);
        // A test that never calls make_dataset arrives here with a null dataset, which free_vec
        // has to accept.
        free_vec(dataset);
    }

    // Writes text as a names file and loads it; returns the path.
    std::string load(const std::string &file, const std::string &text, int want_result = 1) {
        // A wrong result is recorded without leaving the function, so the path still comes back
        // and the caller can compare diagnostics that contain it.
        std::string path = write_fixture(file, text);
        EXPECT_EQ(load_names(path.c_str()), want_result);
        return path;
    }

    // A dataset built by hand: one row of values per example (NAN for a missing value).
    vec_t *make_dataset(const std::vector<std::vector<double>> &rows) {
        // The old pointer is overwritten, not freed: a test that builds a second dataset must free
        // the first one itself before calling again.
        dataset = new_vec(sizeof(example_t), 1);
        for (const std::vector<double> &row : rows) {
            example_t e = {};
            e.inst = new_vec(sizeof(aval_t), 1);
            for (double x : row) {
                aval_t v = {};
                // The cell starts zeroed, so a missing one still has 0 in u.num.
                // CountAttrValuesByType relies on this when it makes a cell a known 0 by changing
                // its kind alone.
                v.kind = std::isnan(x) ? AV_MISSING : AV_NUMBER;
                if (!std::isnan(x)) v.u.num = x;
                vpush(e.inst, &v);
            }
            e.weight = 1.0;
            // The copy in examples and the one in dataset point to the same inst, so a cell
            // changed through examples changes in the dataset too.
            examples.push_back(e);
            vpush(dataset, &e);
        }
        return dataset;
    }

    vec_t *dataset = nullptr;
    std::vector<example_t> examples;
};

static std::string printed_names() {
    OutCapture out;
    print_names();
    return out.text();
}

// Joins the value names of an attribute with single blanks, in the order they were registered. An
// attribute without values gives an empty string, which is how the tests check that nothing was
// added.
static std::string values_of(int attr) {
    std::string s;
    const vec_t *v = attr_def(attr)->values;
    for (int i = 0; i < vmax(v); i++) s += (i ? " " : "") + std::string((*vref(symbol_t *, v, i))->name);
    return s;
}

TEST_F(NamesTest, EveryDeclarationFormIsRead) {
    OutCapture out;
    load("forms.names",
         "% a comment before the classes\n"
         "yes, no.\n"
         "age: continuous.\n"
         "colour: red, green, blue.\n"
         "size: symbolic.\n"
         "tags: set.\n"
         "id: ignore.\n"
         "shade: suppressed <g1> red, green.\n"
         "level: 3, 4.50, high.\n"
         "weight: <7> continuous.\n");
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(names_complete(), 1);

    ASSERT_EQ(loaded_class_count(), 2);
    symbol_t *yes = vref(atom_t, loaded_classes(), 0)->sym, *no = vref(atom_t, loaded_classes(), 1)->sym;
    EXPECT_STREQ(yes->name, "yes");
    EXPECT_EQ(yes->type, SYM_CLASS);
    EXPECT_EQ(yes->indx, 0);
    EXPECT_EQ(no->indx, 1);

    ASSERT_EQ(attr_count(), 8);
    struct want_attr {
        const char *name;
        int type, discrete, suppressed;
        const char *values;
    };
    const want_attr want[] = {
        {"age", ATTR_CONTINUOUS, 1, 0, ""},
        {"colour", ATTR_SYMBOLIC, 1, 0, "red green blue"},
        {"size", ATTR_SYMBOLIC, 1, 0, ""},
        {"tags", ATTR_SET, 0, 0, ""},
        {"id", ATTR_IGNORE, 0, 0, ""},
        {"shade", ATTR_SYMBOLIC, 1, 1, "red green"},
        {"level", ATTR_SYMBOLIC, 1, 0, "3 4.5 high"},
        {"weight", ATTR_CONTINUOUS, 1, 0, ""},
    };
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(attr_name(i), want[i].name);
        EXPECT_EQ(attr_def(i)->type, want[i].type);
        EXPECT_EQ(attr_is_discrete(i), want[i].discrete);
        EXPECT_EQ(attr_is_suppressed(i), want[i].suppressed);
        EXPECT_EQ(values_of(i), want[i].values);
        EXPECT_EQ(attr_def(i)->symbol->type, SYM_ATTRIBUTE);
        EXPECT_EQ(attr_def(i)->symbol->indx, i);
    }
    EXPECT_TRUE(attr_is_continuous(0) && attr_is_symbolic(1) && attr_is_set(3) && attr_is_ignore(4));
    EXPECT_STREQ(attr_group(5)->name, "g1");
    EXPECT_EQ(attr_group(7), nullptr);  // a number between "<" and ">" gives no group
    EXPECT_EQ(attr_group(0), nullptr);

    // red is one value symbol shared by colour and shade, with its own position in each.
    symbol_t *red = intern_symbol("red");
    EXPECT_EQ(red->type, SYM_VALUE);
    EXPECT_EQ(red->indx, 0);
    EXPECT_EQ(intern_symbol("blue")->indx, 2);
    EXPECT_EQ(intern_symbol("high")->indx, 5);
    EXPECT_EQ(value_count(), 6);  // red green blue 3 4.5 high
    EXPECT_EQ(attr_value_position(1, intern_symbol("blue")), 2);
    EXPECT_EQ(attr_value_position(5, red), 0);
    EXPECT_EQ(attr_value_position(5, intern_symbol("blue")), -1);
    EXPECT_EQ(intern_symbol("?")->type, SYM_MISSING);
}

// One faulty names file with the exact messages it must cause and the tables that must be left
// after reading went on past the fault.
struct error_case {
    const char *name;
    const char *text;
    const char *diagnostics;  // "@" stands for the file's path
    const char *printed;      // print_names afterwards
};

// A wrong separator is reported and then passed over as if it were the right one, so "a ; b" still
// yields both values. Positions in messages count from 0: in "yes, 2, no" the number is class 1,
// and it is dropped. An attribute whose name cannot be used is kept under a made-up name, 'a<1>'
// for the number at position 1 or 'a<yes>' for the clashing name yes, so the attributes after it
// keep their numbers.
static const error_case Error_cases[] = {
    {"class_is_number", "yes, 2, no.\na: continuous.\n", "@:1: class 1 is not a symbol\n",
     "yes,no.\na:\tcontinuous.\n"},
    {"attribute_name_is_number", "yes.\nx: set.\n5: continuous.\n", "@:3: attribute name 1 is not a symbol\n",
     "yes.\nx:\tset.\n'a<1>':\tcontinuous.\n"},
    {"attribute_named_like_class", "yes, no.\nyes: continuous.\n",
     "@:2: attribute 0 also used as class or operator name\n", "yes,no.\n'a<yes>':\tcontinuous.\n"},
    {"attribute_declared_twice", "c.\nx: continuous.\nx: set.\n",
     "@:3: attribute 1 also used as class or operator name\n", "c.\nx:\tcontinuous.\n'a<x>':\tset.\n"},
    {"missing_colon", "c.\nx = continuous.\n", "@:2: expected the token ':' but saw '='\n",
     "c.\nx:\tcontinuous.\n"},
    {"missing_comma_in_values", "c.\nx: a ; b.\n", "@:2: expected the token ',' but saw ';'\n",
     "c.\nx:\ta, b.\n"},
    {"missing_comma_in_classes", "c ; d.\nx: set.\n", "@:1: expected the token ',' but saw ';'\n",
     "c,d.\nx:\tset.\n"},
    {"missing_greater", "c.\nx: <g = continuous.\n", "@:2: expected the token '>' but saw '='\n",
     "c.\nx:\tcontinuous.\n"},
    {"missing_period_after_type", "c.\nx: continuous,\ny: set.\n",
     "@:2: expected the token '.' but saw ','\n", "c.\nx:\tcontinuous.\ny:\tset.\n"},
    {"end_inside_value_list", "c.\nx: red, green", "@:2: premature end of file\n", "c.\nx:\tred, green.\n"},
    {"end_inside_class_line", "yes, no", "@:1: premature end of file\n", "yes,no.\n"},
    {"end_after_colon", "c.\nx:", "@:2: premature end of file\n@:2: premature end of file\n",
     "c.\nx:\t'.', dummy_value.\n"},
};

// SetUp runs once for the whole table, so each case empties the tables and the error counter
// itself. Otherwise the names of one case would clash with those of the next.
TEST_F(NamesTest, ErrorsArePositionedAndReadingGoesOn) {
    for (const error_case &c : Error_cases) {
        SCOPED_TRACE(c.name);
        reset_names();
        Error_count = 0;
        std::string path;
        {
            // The capture ends with this block, before printed_names opens one of its own, so
            // diagnostics and printout are compared separately.
            OutCapture out;
            path = load(std::string("err_") + c.name + ".names", c.text);
            EXPECT_EQ(out.text(), at_path(c.diagnostics, path));
        }
        EXPECT_EQ(printed_names(), c.printed);
        EXPECT_GT(Error_count, 0);
    }
}

// A number in a value list becomes a symbol named by its printed form, so the spelling in the file
// is lost: 4.50 turns into 4.5 and -1e3 into -1000.
TEST_F(NamesTest, ValueListNumbersBecomeTheirGTexts) {
    OutCapture out;
    load("numbers.names", "c.\nx: 3, 4.50, -1e3, 0.1.\n");
    EXPECT_EQ(values_of(0), "3 4.5 -1000 0.1");
    EXPECT_EQ(out.text(), "");
}

TEST_F(NamesTest, PrintNamesWritesNamesFileSyntax) {
    // Before any load there are no tables, and the printout says so. Tables that exist but are
    // empty print as nothing, which MissingOrEmptyFileLeavesEmptyTables checks.
    EXPECT_EQ(printed_names(), "<attributes undefined>");
    load("print.names",
         "yes, 'not yet'.\n"
         "age: continuous.\n"
         "colour: red.\n"
         "size: symbolic.\n"
         "'two words': set.\n"
         "id: ignore.\n"
         "shade: suppressed <g> 'x-1', 'a b', _b2.\n");
    // These two entries cannot come from the names file, because an unknown type has no spelling
    // there and a number in the class line is an error. Adding them by hand covers their branches
    // of the printout.
    add_attribute(intern_symbol("later"), ATTR_UNKNOWN);
    add_class(number_atom(2.5));
    // A symbolic attribute with fewer than two values is filled up to two with dummy names: one
    // for colour, which has only red, and two for size, which has none. The suppressed mark and
    // the group of shade are not printed. Quotes appear where a name holds a blank or a hyphen,
    // but not for the underscore in _b2.
    EXPECT_EQ(printed_names(),
              "yes,'not yet',2.5.\n"
              "age:\tcontinuous.\n"
              "colour:\tred, dummy_value.\n"
              "size:\tdummy_value1, dummy_value2.\n"
              "'two words':\tset.\n"
              "id:\t ???\n"
              "shade:\t'x-1', 'a b', _b2.\n"
              "later:\tunknown.\n");
}

TEST_F(NamesTest, MissingOrEmptyFileLeavesEmptyTables) {
    std::string missing = ::testing::TempDir() + "absent.names";
    {
        OutCapture out;
        EXPECT_EQ(load_names(missing.c_str()), 0);
        EXPECT_EQ(out.text(), "warning: can't open names file " + missing + "\n");
    }
    EXPECT_EQ(attr_count(), 0);
    ASSERT_NE(loaded_classes(), nullptr);  // the data loader fills them in
    EXPECT_EQ(loaded_class_count(), 0);
    EXPECT_EQ(names_complete(), 0);
    EXPECT_EQ(Error_count, 0);
    EXPECT_EQ(printed_names(), "");

    OutCapture out;
    load("only_comment.names", "% nothing here\n\n", 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(names_complete(), 0);
}

TEST_F(NamesTest, ReloadAfterResetStartsClean) {
    const char *text = "yes, no.\ncolour: red, green.\nage: continuous.\n";
    load("reload.names", text);
    add_attr_value(0, intern_symbol("mauve"));
    ASSERT_EQ(value_count(), 3);
    reset_names();
    EXPECT_EQ(intern_symbol("colour")->type, SYM_UNDEFINED);
    EXPECT_EQ(intern_symbol("mauve")->indx, -1);
    OutCapture out;
    load("reload.names", text);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(value_count(), 2);
    EXPECT_EQ(values_of(0), "red green");
    EXPECT_EQ(intern_symbol("yes")->indx, 0);
}

TEST_F(NamesTest, ValuesAreRegisteredOncePerAttribute) {
    load("reg.names", "c.\nx: symbolic.\ny: symbolic.\n");
    symbol_t *p = intern_symbol("reg_p"), *q = intern_symbol("reg_q");
    add_attr_value(0, p);
    add_attr_value(0, q);
    add_attr_value(0, p);
    add_attr_value(1, q);
    EXPECT_EQ(values_of(0), "reg_p reg_q");
    EXPECT_EQ(values_of(1), "reg_q");
    EXPECT_EQ(p->indx, 0);
    EXPECT_EQ(q->indx, 1);  // the second attribute reuses q's number
    EXPECT_EQ(value_count(), 2);
    EXPECT_EQ(attr_value_position(1, q), 0);

    OutCapture out;
    Scan_name = "reg.data";
    Scan_line = 4;
    add_attr_value(1, nullptr);
    EXPECT_EQ(out.text(), "reg.data:4: symbolic attribute y has continuous value\n");
    EXPECT_EQ(values_of(1), "reg_q");
}

// Counts the nodes on the longest path down, so an empty tree has height 0 and a single node 1.
// The recursion goes as deep as the tree is high.
static int tree_height(const value_node_t *t) {
    return t == nullptr ? 0 : 1 + std::max(tree_height(t->left), tree_height(t->right));
}

// Sorted input would make a plain search tree a list: n insertions of O(n) each.
TEST_F(NamesTest, ValueTreeStaysShallowOnSortedInput) {
    load("many.names", "c.\nup: symbolic.\ndown: symbolic.\n");
    const int n = 100000;
    std::vector<symbol_t *> syms;
    char text[32];
    for (int i = 0; i < n; i++) {
        // The zero padding makes the order of the names the order of the numbers: v0000009 sorts
        // before v0000010, while v9 would sort after v10.
        std::snprintf(text, sizeof text, "v%07d", i);
        syms.push_back(intern_symbol(text));
    }
    for (int i = 0; i < n; i++) add_attr_value(0, syms[static_cast<size_t>(i)]);
    // The same symbols in falling order, so the tree has to rebalance towards the other side as
    // well.
    for (int i = n - 1; i >= 0; i--) add_attr_value(1, syms[static_cast<size_t>(i)]);
    // This is the height limit of a red-black tree plus one: for n = 100000, 2 * log2(100001) is
    // about 33.2, cut to 33, so 34 levels are allowed. A plain search tree fed in order would have
    // 100000.
    int bound = static_cast<int>(2 * std::log2(n + 1.0)) + 1;
    EXPECT_LE(tree_height(attr_def(0)->value_tree), bound);
    EXPECT_LE(tree_height(attr_def(1)->value_tree), bound);
    for (int i = 0; i < n; i += 997) {
        EXPECT_EQ(attr_value_position(0, syms[static_cast<size_t>(i)]), i);
        // down was filled from the end, so positions are mirrored: symbol 997 is at 997 in up and
        // at 99002 in down.
        EXPECT_EQ(attr_value_position(1, syms[static_cast<size_t>(i)]), n - 1 - i);
    }
    EXPECT_EQ(vmax(attr_def(0)->values), n);
    // The count of a symbolic attribute comes from its value list, so no dataset is needed here.
    EXPECT_EQ(count_attr_values(1, nullptr), n);
}

TEST_F(NamesTest, AddClassAppendsOnlyNewAtoms) {
    load("cls.names", "a, b.\n");
    add_class(symbol_atom(intern_symbol("b")));
    add_class(symbol_atom(intern_symbol("cls_new")));
    add_class(number_atom(3));
    add_class(number_atom(3));
    add_class(symbol_atom(intern_symbol("cls_new")));
    ASSERT_EQ(loaded_class_count(), 4);
    EXPECT_EQ(intern_symbol("cls_new")->type, SYM_CLASS);
    EXPECT_EQ(intern_symbol("cls_new")->indx, 2);
    EXPECT_EQ(vref(atom_t, loaded_classes(), 3)->num, 3.0);
    // A class whose symbol a grammar made a nonterminal since is still a class already there.
    symbol_t *b = intern_symbol("b");
    b->type = SYM_NONTERMINAL;
    add_class(symbol_atom(b));
    EXPECT_EQ(loaded_class_count(), 4);
    EXPECT_EQ(b->type, SYM_NONTERMINAL);
    b->type = SYM_CLASS;
    // The names file itself does not drop repeats.
    reset_names();
    load("cls_twice.names", "a, b, a.\n");
    EXPECT_EQ(loaded_class_count(), 3);
    EXPECT_EQ(intern_symbol("a")->indx, 2);
}

// "?" written as the class of unlabelled examples becomes a class while loading; taken out
// again it is the missing-value marker once more, and the classes after it move up. A "?" that
// the names file lists is a class of the problem and stays.
TEST_F(NamesTest, MissingMarkerTakenBackFromTheClasses) {
    load("drop_q.names", "a, b.\nx: continuous.\n");
    symbol_t *q = intern_symbol("?");
    EXPECT_EQ(drop_missing_class(2), 0);
    add_class(symbol_atom(intern_symbol("c_new")));
    add_class(symbol_atom(q));
    add_class(symbol_atom(intern_symbol("d_new")));
    ASSERT_EQ(q->type, SYM_CLASS);
    EXPECT_EQ(drop_missing_class(2), 1);
    EXPECT_EQ(q->type, SYM_MISSING);
    ASSERT_EQ(loaded_class_count(), 4);
    EXPECT_EQ(vref(atom_t, loaded_classes(), 3)->sym, intern_symbol("d_new"));
    EXPECT_EQ(intern_symbol("d_new")->indx, 3);
    EXPECT_EQ(intern_symbol("c_new")->indx, 2);
    EXPECT_EQ(drop_missing_class(2), 0);

    reset_names();
    load("listed_q.names", "a, '?'.\n");
    ASSERT_EQ(q->type, SYM_CLASS);
    EXPECT_EQ(drop_missing_class(loaded_class_count()), 0);
    EXPECT_EQ(q->type, SYM_CLASS);
    EXPECT_EQ(loaded_class_count(), 2);
}

TEST_F(NamesTest, CountAttrValuesByType) {
    load("count.names", "c.\nx: continuous.\ncolour: red, green, blue.\ntags: set.\nz: continuous.\n");
    // A set attribute starts without values. This one value is what its count of 1 below comes
    // from.
    add_attr_value(2, intern_symbol("urgent"));
    vec_t *d = make_dataset({{1, 0, 0, NAN},
                             {2, 0, 0, NAN},
                             {2, 0, 0, NAN},
                             {NAN, 0, 0, NAN},
                             {-0.5, 0, 0, NAN},
                             {1, 0, 0, NAN}});
    EXPECT_EQ(count_attr_values(0, d), 3);  // -0.5, 1, 2
    EXPECT_EQ(count_attr_values(1, d), 3);  // the declared values, whatever the data
    EXPECT_EQ(count_attr_values(2, d), 1);
    EXPECT_EQ(count_attr_values(3, d), 0);  // nothing known

    // Ranked, the continuous counts come from the ranks, and equal values share one.
    example_value(&examples[3], 0)->kind = AV_NUMBER;
    example_value(&examples[3], 0)->u.num = -0.0;
    // Only the kind changes here; the 0 is already in the zeroed cell.
    example_value(&examples[1], 3)->kind = AV_NUMBER;  // z: 0 and -0 are one value
    example_value(&examples[2], 3)->kind = AV_NUMBER;
    example_value(&examples[2], 3)->u.num = -0.0;
    rank_values(d);
    EXPECT_EQ(count_attr_values(0, d), 4);  // -0.5, -0, 1, 2
    EXPECT_EQ(count_attr_values(3, d), 1);
    std::vector<int> ranks;
    for (const example_t &e : examples) ranks.push_back(example_value(&e, 0)->rank);
    // Ranks count the smaller distinct values: -0.5 is 0, -0 is 1, 1 is 2 and 2 is 3. The column
    // reads 1, 2, 2, -0, -0.5, 1, hence this list.
    EXPECT_EQ(ranks, (std::vector<int>{2, 3, 3, 1, 0, 2}));
    forget_value_ranks();
    EXPECT_EQ(value_rank_count(0), 0);
    // With the ranks forgotten, the count is taken from the cells again and must still treat 0 and
    // -0 as one value.
    EXPECT_EQ(count_attr_values(3, d), 1);
}

// The value codes: each row's code is its rank + 1 (0 for a missing value) or its symbol's, in as
// few bits as its distinct values need, across byte ends where the width is not a byte's or two,
// more than two bytes for more than 65535 distinct values; -0 and +0 share a rank that is marked;
// an example that no ranking gave a row, or an earlier ranking did, has none; a dataset of bags
// has them as single instances do.
TEST_F(NamesTest, ValueCodesGiveEachRowItsRankOrSymbol) {
    load("codes.names",
         "c.\nfew: continuous.\ncolour: red, green, blue.\nsome: continuous.\nmany: continuous.\n"
         "zeros: continuous.\nlots: continuous.\nwide: continuous.\n");
    const int n = 70000;
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < n; i++)
        rows.push_back({i % 9 == 4 ? NAN : (i % 7) * 0.5, 0, static_cast<double>(i % 200),
                        static_cast<double>((i * 7919) % 30000), i % 3 == 0 ? -0.0 : i % 3 - 1.0,
                        static_cast<double>((i * 7919) % n), static_cast<double>(i % 40000)});
    vec_t *d = make_dataset(rows);
    example_t *e = static_cast<example_t *>(d->data);
    for (int i = 0; i < n; i++) {
        e[i].natex_index = i;  // single instances, numbered as the loader numbers them
        aval_t *v = example_value(&e[i], 1);
        v->kind = i % 10 == 0 ? AV_MISSING : AV_SYMBOL;
        v->u.sym = *vref(symbol_t *, attr_def(1)->values, i % 3);
    }
    rank_values(d);
    struct column_case {
        int attr, bits, count, mixed_zero;
    } cases[] = {{0, 3, 7, -1}, {1, 2, 3, -1},      {2, 8, 200, -1},   {3, 15, 30000, -1},
                 {4, 2, 2, 0},  {5, 17, 70000, -1}, {6, 16, 40000, -1}};
    for (const column_case &c : cases) {
        SCOPED_TRACE(c.attr);
        value_column_t col;
        ASSERT_TRUE(value_column(c.attr, &col));
        EXPECT_EQ(col.bits, c.bits);
        EXPECT_EQ(col.count, c.count);
        EXPECT_EQ(col.mixed_zero, c.mixed_zero);
        EXPECT_EQ(mixed_zero_rank(c.attr), c.mixed_zero);
        for (int i = 0; i < n; i += 7) {
            int row = value_code_row(&e[i]);
            ASSERT_EQ(row, i);
            const aval_t *v = example_value(&e[i], c.attr);
            int code = column_code(&col, row);
            if (v->kind == AV_MISSING) {
                EXPECT_EQ(code, 0) << i;
            } else if (v->kind == AV_SYMBOL) {
                ASSERT_GT(code, 0) << i;
                EXPECT_EQ(col.symbol[code - 1], v->u.sym) << i;
            } else {
                EXPECT_EQ(code, v->rank + 1) << i;
                // A table of values up to 65535 ranks, the rows of the ranks above.
                EXPECT_EQ(col.value == nullptr, c.count > 65535);
                EXPECT_EQ(column_value(&col, code - 1), v->u.num) << i;
                if (code - 1 != c.mixed_zero)
                    EXPECT_EQ(std::signbit(column_value(&col, code - 1)), std::signbit(v->u.num)) << i;
            }
        }
    }
    value_column_t col;
    example_t stranger = e[5];
    stranger.row = 0;
    EXPECT_EQ(value_code_row(&stranger), -1);
    // Another ranking: the rows of the first are none of its rows.
    std::vector<example_t> first(e, e + n);
    vec_t *again = new_vec(sizeof(example_t), n);
    for (const example_t &x : first) vpush(again, &x);
    rank_values(again);
    EXPECT_EQ(value_code_row(&first[5]), -1);
    EXPECT_EQ(value_code_row(vref(example_t, again, 5)), 5);
    forget_value_ranks();
    EXPECT_EQ(value_code_row(vref(example_t, again, 5)), -1);
    // Bags, whose instances share a number, take codes as well.
    vref(example_t, again, 6)->natex_index = 5;
    rank_values(again);
    EXPECT_TRUE(value_column(0, &col));
    EXPECT_EQ(value_code_row(vref(example_t, again, 5)), 5);
    free_vec(again);
}

// Codes of every width read back as packed, bit after bit from the lowest, the last of a
// column without a read past its end (the column as long as its codes and three bytes).
TEST(PackedCodeTest, EveryWidthReadsItsCodes) {
    for (int bits = 1; bits <= MOST_CODE_BITS; bits++) {
        SCOPED_TRACE(bits);
        const int n = 301;
        std::vector<uint32_t> want;
        for (int i = 0; i < n; i++)
            want.push_back(static_cast<uint32_t>((i * 2654435761u) >> (32 - bits)) |
                           (i == n - 1 ? (1u << bits) - 1 : 0));
        size_t total = static_cast<size_t>(n) * static_cast<size_t>(bits);
        std::vector<uint8_t> codes((total + 7) / 8 + 3, 0);
        for (size_t i = 0; i < static_cast<size_t>(n); i++)
            for (size_t b = 0; b < static_cast<size_t>(bits); b++)
                if (want[i] >> b & 1)
                    codes[(i * static_cast<size_t>(bits) + b) / 8] |=
                        static_cast<uint8_t>(1u << ((i * static_cast<size_t>(bits) + b) % 8));
        for (int i = 0; i < n; i++)
            ASSERT_EQ(packed_code(codes.data(), bits, static_cast<uint32_t>(i)),
                      static_cast<int>(want[static_cast<size_t>(i)]))
                << i;
    }
}

TEST_F(NamesTest, RanksFollowTheValuesWithManyDistinctOnes) {
    // More distinct values than the ranking's table takes, in a scrambled order, beside an
    // attribute of few: both ranked as a sort of their distinct values would number them.
    load("ranks.names", "c.\nx: continuous.\ny: continuous.\n");
    std::vector<std::vector<double>> rows;
    // 7919 shares no factor with 70000, so i * 7919 % n visits every number below n once: the
    // first column has 70000 distinct values from -100 up in steps of 0.25. The second has five, 0
    // to 2 in steps of 0.5, with gaps. The largest product, about 554 million, still fits an int.
    const int n = 70000;
    for (int i = 0; i < n; i++)
        rows.push_back({static_cast<double>((i * 7919) % n) / 4 - 100, i % 7 == 3 ? NAN : (i % 5) * 0.5});
    vec_t *d = make_dataset(rows);
    rank_values(d);
    for (int attr = 0; attr < 2; attr++) {
        std::vector<double> distinct;
        for (const std::vector<double> &r : rows)
            if (!std::isnan(r[static_cast<size_t>(attr)])) distinct.push_back(r[static_cast<size_t>(attr)]);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(value_rank_count(attr), static_cast<int>(distinct.size()));
        for (int i = 0; i < n; i += 997) {
            const aval_t *v = example_value(&examples[static_cast<size_t>(i)], attr);
            // A missing cell has no rank to check. Example 997 is such a case in the second
            // attribute, as 997 % 7 is 3.
            if (v->kind != AV_NUMBER) continue;
            // The index of the first element not below the value is the number of smaller distinct
            // values, which is the definition of its rank.
            auto at = std::lower_bound(distinct.begin(), distinct.end(), v->u.num) - distinct.begin();
            EXPECT_EQ(v->rank, at) << "attribute " << attr << ", example " << i;
        }
    }
}

// Everything a ranking leaves: each attribute's count, -0/+0 rank and column (its codes, and
// the value or symbol of each code), and every value's rank, as text to compare.
static std::string ranking_snapshot(const vec_t *d, int attrs) {
    std::string s;
    char line[96];
    for (int a = 0; a < attrs; a++) {
        value_column_t col;
        bool has = value_column(a, &col);
        std::snprintf(line, sizeof line, "attr %d: ranks %d zero %d column %d\n", a, value_rank_count(a),
                      mixed_zero_rank(a), has ? col.bits : -1);
        s += line;
        if (!has) continue;
        for (int code = 1; code <= col.count; code++) {
            if (col.symbol != nullptr)
                s += std::string(col.symbol[code - 1]->name) + " ";
            else
                s += std::to_string(column_value(&col, code - 1)) + " ";
        }
        for (int row = 0; row < value_rows(); row++) s += std::to_string(column_code(&col, row)) + ",";
        s += "\n";
    }
    const example_t *e = dataset_examples(d);
    for (int i = 0; i < vmax(d); i++)
        for (int a = 0; a < attrs; a++) s += std::to_string(example_value(&e[i], a)->rank) + ",";
    return s;
}

// Ranked on threads, a dataset gets the ranks and columns one thread gives it: attributes of
// few values, of more than a table takes (sorted, more of them than the sorts run at once), of
// ties, missing values, -0 and +0, and symbols, more of them than there are threads.
TEST_F(NamesTest, RankingOnThreadsGivesWhatOneThreadGives) {
    std::string names = "c.\n";
    const int attrs = 14;
    for (int a = 0; a < attrs; a++)
        names += "x" + std::to_string(a) + (a % 4 == 3 ? ": red, green, blue.\n" : ": continuous.\n");
    load("threads.names", names);
    const int n = 80000;
    std::vector<std::vector<double>> rows;
    uint64_t state = 12345;
    auto draw = [&state](uint64_t below) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % below;
    };
    for (int i = 0; i < n; i++) {
        std::vector<double> row;
        for (int a = 0; a < attrs; a++) {
            uint64_t r = draw(100);
            double x =
                a % 2 == 0 ? static_cast<double>(draw(1u << 30)) / 7 : static_cast<double>(draw(50)) - 25;
            if (r < 5) x = NAN;
            if (r >= 5 && r < 10) x = r % 2 ? 0.0 : -0.0;
            row.push_back(x);
        }
        rows.push_back(row);
    }
    vec_t *d = make_dataset(rows);
    for (int i = 0; i < n; i++)
        for (int a = 3; a < attrs; a += 4) {
            aval_t *v = example_value(&examples[static_cast<size_t>(i)], a);
            v->kind =
                std::isnan(rows[static_cast<size_t>(i)][static_cast<size_t>(a)]) ? AV_MISSING : AV_SYMBOL;
            v->u.sym = *vref(symbol_t *, attr_def(a)->values, i % 3);
        }
    rank_values(d, 1);
    std::string serial = ranking_snapshot(d, attrs);
    EXPECT_NE(serial.find("zero"), std::string::npos);
    for (int threads : {2, 5, 16}) {
        SCOPED_TRACE(threads);
        rank_values(d, threads);
        EXPECT_EQ(ranking_snapshot(d, attrs), serial);
    }
    forget_value_ranks();
}

TEST_F(NamesTest, AttrStatsOfTheLastDataset) {
    load("stats.names", "c.\nx: continuous.\ncolour: red.\ny: continuous.\n");
    attr_def(1)->mean = 42;  // not continuous: left alone
    // The known values of x are 1, 3 and 2, so the mean is 2 and the sample deviation sqrt((1 + 1
    // + 0) / 2) = 1. y is constant over four examples and so has a true deviation of 0, unlike the
    // single value further down.
    attr_stats(make_dataset({{1, 0, 10}, {NAN, 0, 10}, {3, 0, 10}, {2, 0, 10}}));
    attr_def_t *x = attr_def(0), *y = attr_def(2);
    EXPECT_DOUBLE_EQ(x->mean, 2);
    EXPECT_DOUBLE_EQ(x->stdev, 1);
    EXPECT_EQ(x->min_value, 1);
    EXPECT_EQ(x->max_value, 3);
    EXPECT_DOUBLE_EQ(y->stdev, 0);
    EXPECT_EQ(attr_def(1)->mean, 42);

    // No known value: mean 0, stdev 1, and the range stays that of the earlier dataset.
    free_vec(dataset);
    attr_stats(make_dataset({{NAN, 0, 7}}));
    EXPECT_EQ(x->mean, 0);
    EXPECT_EQ(x->stdev, 1);
    EXPECT_EQ(x->min_value, 1);
    EXPECT_EQ(x->max_value, 3);
    // One known value: the sample deviation is undefined, and must not become NaN.
    EXPECT_EQ(y->mean, 7);
    EXPECT_EQ(y->stdev, 1);
    EXPECT_EQ(y->min_value, 7);
    EXPECT_EQ(y->max_value, 7);
}

// Every continuous attribute gets exactly the doubles of the two-pass formula taken over its
// own column in example order, whatever the other columns hold: continuous columns on both
// sides of a nominal one, gaps in different places, and one column with a single known value.
TEST_F(NamesTest, AttrStatsMatchTheTwoPassFormulaBitForBit) {
    load("columns.names", "c.\nu: continuous.\ncolour: red.\nv: continuous.\nw: continuous.\n");
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 300; i++) {
        // Sums of these fractions depend on their order, so a reordered sum would show.
        double u = (i * 37 % 101) / 7.3, v = -1e6 + (i * 53 % 97) * 0.1, w = 2.5;
        // Each column has its own gaps: u lacks every ninth example, v those with i % 4 == 1, and
        // w is known only at i == 17.
        rows.push_back({i % 9 == 0 ? NAN : u, 0, i % 4 == 1 ? NAN : v, i == 17 ? w : NAN});
    }
    attr_stats(make_dataset(rows));
    for (int attr : {0, 2, 3}) {
        SCOPED_TRACE(attr);
        std::vector<double> xs;
        for (const std::vector<double> &row : rows)
            if (!std::isnan(row[static_cast<size_t>(attr)])) xs.push_back(row[static_cast<size_t>(attr)]);
        double sum = 0, squares = 0;
        for (double x : xs) sum += x;
        double mean = sum / static_cast<double>(xs.size());
        for (double x : xs) squares += (x - mean) * (x - mean);
        // The divisor is one less than the number of values, so the single value of w would give 0
        // / 0; it is given the deviation 1 instead.
        double stdev = xs.size() < 2 ? 1 : std::sqrt(squares / static_cast<double>(xs.size() - 1));
        const attr_def_t *a = attr_def(attr);
        // EXPECT_EQ and not EXPECT_DOUBLE_EQ, which would accept a difference in the last bits and
        // so hide a changed order of summation.
        EXPECT_EQ(a->mean, mean);
        EXPECT_EQ(a->stdev, stdev);
        EXPECT_EQ(a->min_value, *std::min_element(xs.begin(), xs.end()));
        EXPECT_EQ(a->max_value, *std::max_element(xs.begin(), xs.end()));
    }
}

// What print_names writes is a names file that reads back as the same tables.
TEST_F(NamesTest, PrintedNamesReadBackTheSame) {
    // The symbolic attribute has three values, so no dummy names are added to the printout, and
    // the quoted names must survive the second reading.
    load("round.names", "yes, 'no way'.\nage: continuous.\n'x-1': 'a b', c, 7.\ntags: set.\n");
    std::string first = printed_names();
    reset_names();
    load("round2.names", first);
    EXPECT_EQ(printed_names(), first);
}

static jmp_buf Fatal_jump;
// Stands in for the end of the program: control returns to the latest setjmp on Fatal_jump, which
// then yields 1. longjmp runs no destructors, so the frames it leaves must not hold objects that
// need them.
[[noreturn]] static void jump_back(int) { std::longjmp(Fatal_jump, 1); }

// Each misused symbol is reported once; the report ends the run, so this catches the end.
TEST_F(NamesTest, MisusedSymbolsAreReportedOnceAndLimited) {
    load("misuse.names", "c.\nx: symbolic.\n");
    // The fatal path closes a replacement Out, so the messages are caught on standard output.
    FILE *saved = Out;
    Out = stdout;
    testing::internal::CaptureStdout();
    Exit_hook = jump_back;
    std::string want;
    for (int i = 0; i <= 50; i++) {
        std::string name = "misused_" + std::to_string(i);
        symbol_t *s = intern_symbol(name.c_str());
        s->type = SYM_OPERATOR;
        if (setjmp(Fatal_jump) == 0) {
            add_attr_value(0, s);
            ADD_FAILURE() << "no stop for " << name;
        }
        want += i < 50 ? "fatal: symbol '" + name +
                             "' is used as type 'attribute value' and also as type 'operator'\n"
                       : "fatal: too many over-used symbols\n";
    }
    if (setjmp(Fatal_jump) == 0) add_attr_value(0, intern_symbol("misused_3"));  // already reported
    Exit_hook = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
    Out = saved;
    EXPECT_EQ(misused_symbol_count(), 51);
    EXPECT_EQ(values_of(0), "");
}

using NamesDeathTest = NamesTest;

TEST_F(NamesDeathTest, ValueThatNamesSomethingElseEndsTheRun) {
    struct conflict_case {
        const char *text, *message;
    };
    // The messages are regular expressions, hence the escaped question mark.
    const conflict_case cases[] = {
        {"yes, no.\ncolour: red, yes.\n",
         "symbol 'yes' is used as type 'attribute value' and also as type 'class'"},
        {"c.\nx: x.\n", "symbol 'x' is used as type 'attribute value' and also as type 'attribute'"},
        {"c.\nx: a, ?.\n",
         "symbol '\\?' is used as type 'attribute value' and also as type 'missing value marker'"},
    };
    for (const conflict_case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = write_fixture("conflict.names", c.text);
        // The statement runs in a child process, so neither the end of the run nor the change of
        // Out reaches this one. The messages go to stderr because that is the stream EXPECT_EXIT
        // matches.
        EXPECT_EXIT(
            {
                Out = stderr;
                load_names(path.c_str());
            },
            ::testing::ExitedWithCode(1), std::string("fatal: ") + c.message);
    }
}
