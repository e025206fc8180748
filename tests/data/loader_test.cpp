// The data loader: line syntax, checks and type inference, bag numbering, and writing back.
#include "data/loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/bags.h"
#include "data/names.h"
#include "support/fixture.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

void reset_run() {
    set_default_settings();
    reset_names();
    reset_bags();
    Error_count = 0;
}

// Everything write_dataset gives for the dataset.
std::string dataset_text(const vec_t *dataset) {
    FILE *f = std::tmpfile();
    write_dataset(f, dataset, MIP);
    return stream_text(f);
}

class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_run(); }
    void TearDown() override {
        free_dataset(data);
        free_dataset(test);
        reset_run();
    }
    // Loads the names (unless null) and then the data file <stem>.data; returns what the
    // loading wrote to Out.
    std::string load(const std::string &stem, const char *names, const std::string &lines) {
        OutCapture out;
        if (names != nullptr) {
            EXPECT_EQ(load_names(write_fixture(stem + ".names", names).c_str()), 1);
        }
        free_dataset(data);
        data = load_data(write_fixture(stem + ".data", lines).c_str(), MIP);
        EXPECT_NE(data, nullptr);
        return without_temp_dir(out.text());
    }
    const aval_t *value(int example, int attr) const {
        return example_value(vref(example_t, data, example), attr);
    }
    const example_t *example(int i) const { return vref(example_t, data, i); }
    vec_t *data = nullptr;
    vec_t *test = nullptr;
};

std::vector<std::string> value_names(int attr) {
    std::vector<std::string> out;
    const vec_t *v = attr_def(attr)->values;
    for (int i = 0; i < vmax(v); i++) out.push_back(static_cast<symbol_t *const *>(v->data)[i]->name);
    return out;
}

std::vector<std::string> class_names() {
    std::vector<std::string> out;
    for (int i = 0; i < loaded_class_count(); i++)
        out.push_back(vref(atom_t, loaded_classes(), i)->sym->name);
    return out;
}

const char *const Golf_names = "yes, no.\na: continuous.\nb: red, blue.\n";

TEST_F(LoaderTest, ReadsValuesWeightsAndMissingValues) {
    EXPECT_EQ(load("golf", Golf_names, "1.5, red, yes.\n2, ?, no : 3.5.\n"), "");
    ASSERT_EQ(vmax(data), 2);
    EXPECT_EQ(value(0, 0)->kind, AV_NUMBER);
    EXPECT_EQ(value(0, 0)->u.num, 1.5);
    EXPECT_EQ(value(0, 1)->kind, AV_SYMBOL);
    EXPECT_STREQ(value(0, 1)->u.sym->name, "red");
    EXPECT_STREQ(example(0)->cls.sym->name, "yes");
    EXPECT_EQ(example(0)->weight, 1.0);
    EXPECT_EQ(value(1, 1)->kind, AV_MISSING);
    EXPECT_STREQ(example(1)->cls.sym->name, "no");
    EXPECT_EQ(example(1)->weight, 3.5);
    EXPECT_EQ(example(0)->natex_index, 0);
    EXPECT_EQ(example(1)->natex_index, 1);
    EXPECT_EQ(dataset_text(data), "1.5,red,yes.\n2,?,no.\n");
    // The examples own their values: nothing points into the loader's scratch record.
    EXPECT_NE(example(0)->inst, example(1)->inst);
    EXPECT_EQ(example(0)->inst->alloc, 2);
}

// One line against a names file with every attribute type; the line as written back, the
// messages and the weight.
struct line_case {
    const char *name;
    const char *line;
    const char *written;
    const char *messages;
    double weight;
};
const line_case Line_cases[] = {
    {"every_kind", "1, red, x y z, whatever junk, yes.", "1,red,x y z,?,yes.\n", "", 1},
    {"empty_set_is_not_missing", "1, red, , a b, yes.", "1,red,,?,yes.\n", "", 1},
    {"missing_set", "1, red, ?, q, yes.", "1,red,?,?,yes.\n", "", 1},
    {"numbers_as_symbols", "?, 3, 4 5.50, q, no.", "?,'3','4' '5.5',?,no.\n", "", 1},
    {"quoted_and_exponent", "1e3, 'two words', x, q, no : 2.", "1000,'two words',x,?,no.\n", "", 2},
    {"spans_lines", "1,\nred,\ns,\nq,\nyes\n:\n0.5\n.", "1,red,s,?,yes.\n", "", 0.5},
    {"symbol_where_number_belongs", "x, red, s, q, yes.", "0,red,s,?,yes.\n",
     "t.data:1: value of field 0 should be continuous\n", 1},
    {"weight_not_numeric", "1, red, s, q, yes : w.", "1,red,s,?,yes.\n", "t.data:1: weight must be numeric\n",
     0},
    {"class_number_stays_number", "1, red, s, q, 7.", "1,red,s,?,7.\n", "", 1},
    // Once read as inf, and a rule could test num >= inf.
    {"number_too_large", "1e309, red, s, q, yes.", "?,red,s,?,yes.\n",
     "warning: t.data:1: value of field 0 is too large: taken as unknown\n", 1},
    {"negative_number_too_large", "-1e400, red, s, q, yes.", "?,red,s,?,yes.\n",
     "warning: t.data:1: value of field 0 is too large: taken as unknown\n", 1},
};

TEST_F(LoaderTest, LineSyntaxOfEveryFieldKind) {
    const char *names = "yes, no.\nnum: continuous.\ncol: symbolic.\ntags: set.\njunk: ignore.\n";
    for (const line_case &c : Line_cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        EXPECT_EQ(load("t", names, c.line), c.messages);
        ASSERT_EQ(vmax(data), 1);
        EXPECT_EQ(dataset_text(data), c.written);
        EXPECT_EQ(example(0)->weight, c.weight);
        EXPECT_EQ(class_names(), (std::vector<std::string>{"yes", "no"}));  // a number is no class
    }
}

TEST_F(LoaderTest, SetMembersAreRegisteredAndEmptySetHasNoMembers) {
    load("sets", "yes.\ntags: set.\n", "x y z, yes.\n, yes.\ny w, yes.\n");
    ASSERT_EQ(vmax(data), 3);
    EXPECT_EQ(value(0, 0)->kind, AV_SET);
    EXPECT_EQ(vmax(value(0, 0)->u.set), 3);
    EXPECT_EQ(value(1, 0)->kind, AV_SET);
    EXPECT_EQ(vmax(value(1, 0)->u.set), 0);
    EXPECT_EQ(value_names(0), (std::vector<std::string>{"x", "y", "z", "w"}));
}

TEST_F(LoaderTest, MissingPeriodSkipsToTheNextPeriod) {
    std::string out = load("p", Golf_names, "1.5, red, yes\n2, ?, no : 3.5.\n3, blue, yes.\n");
    EXPECT_EQ(out,
              "p.data:2: example doesn't end with period ...scanning for period\n"
              "error: scanned to line 2\n");
    EXPECT_EQ(Error_count, 2);
    // The line without its period stays; the next example is lost in the skipping.
    EXPECT_EQ(dataset_text(data), "1.5,red,yes.\n3,blue,yes.\n");
}

TEST_F(LoaderTest, LineBreaksHaveNoMeaning) {
    load("lb", Golf_names, "1, red, yes. 2, blue,\nno.");
    EXPECT_EQ(dataset_text(data), "1,red,yes.\n2,blue,no.\n");
}

TEST_F(LoaderTest, ValuesAndClassesSeenInDataAreRegistered) {
    load("reg", Golf_names, "1, green, maybe.\n2, red, yes.\n3, green, maybe.\n");
    EXPECT_EQ(value_names(1), (std::vector<std::string>{"red", "blue", "green"}));
    EXPECT_EQ(class_names(), (std::vector<std::string>{"yes", "no", "maybe"}));
    EXPECT_EQ(example(0)->cls.sym->type, SYM_CLASS);
    EXPECT_EQ(example(0)->cls.sym->indx, 2);
}

// Every line brings a new class and then every class comes again, in reverse: each is appended
// once, in order of first sight, numbered by its position. A class the names file lists twice
// is found at its last position and not appended again.
TEST_F(LoaderTest, ClassesFirstSeenInDataAreAppendedOnceInOrder) {
    const int n = 5000;
    std::string lines;
    for (int i = 0; i < n; i++) lines += "1, red, k" + std::to_string(i) + ".\n";
    for (int i = n - 1; i >= 0; i--) lines += "1, red, k" + std::to_string(i) + ".\n";
    lines += "1, red, yes.\n1, red, no.\n";
    EXPECT_EQ(load("many", "yes, no, yes.\na: continuous.\nb: red, blue.\n", lines), "");
    EXPECT_EQ(vmax(data), 2 * n + 2);
    std::vector<std::string> want = {"yes", "no", "yes"};
    for (int i = 0; i < n; i++) want.push_back("k" + std::to_string(i));
    EXPECT_EQ(class_names(), want);
    for (int i = 3; i < loaded_class_count(); i++) ASSERT_EQ(vref(atom_t, loaded_classes(), i)->sym->indx, i);
    EXPECT_EQ(intern_symbol("yes")->indx, 2);
}

TEST_F(LoaderTest, FractionalValuesClearDiscrete) {
    load("disc", "yes.\nn: continuous.\nm: continuous.\n", "1, 1.5, yes.\n2.000001, 2, yes.\n");
    EXPECT_EQ(attr_is_discrete(0), 1);
    EXPECT_EQ(attr_is_discrete(1), 0);
}

// A directory and a file whose reading fails (this process's memory at address 0) are files
// that cannot be opened, not empty ones.
TEST_F(LoaderTest, FileThatCannotBeOpenedGivesNoDataAndNoMessage) {
    const std::string paths[] = {::testing::TempDir() + "no_such_file.data", ::testing::TempDir(),
                                 "/proc/self/mem"};
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        OutCapture out;
        EXPECT_EQ(load_data(path.c_str(), MIP), nullptr);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(Error_count, 0);
    }
}

// A set or ignore field cut off by the end of the file ends there instead of taking supplied
// periods as members until the error limit stops the run.
TEST_F(LoaderTest, FieldCutOffByEndOfFileEnds) {
    const char *const premature =
        "x.data:1: premature end of file\n"
        "x.data:1: expected the token ',' but saw '.'\n"
        "x.data:1: premature end of file\n"
        "x.data:1: premature end of file\n";
    EXPECT_EQ(load("x", "yes.\ns: set.\n", "x y"), premature);
    EXPECT_EQ(Error_count, 4);
    ASSERT_EQ(vmax(data), 1);
    EXPECT_EQ(vmax(value(0, 0)->u.set), 2);
    reset_run();
    EXPECT_EQ(load("x", "yes.\ni: ignore.\n", "x y"), premature);
    EXPECT_EQ(Error_count, 4);
    // A set field that the end of the file, or an early period, leaves without members gets
    // none: the period is no value, and a member that is no value stops the symbol searches.
    for (const char *lines : {"red, a, yes.\nblue", "red, a, yes.\nblue.\n"}) {
        SCOPED_TRACE(lines);
        reset_run();
        OutCapture quiet;
        load("cut", "yes.\nc: red, blue.\ns: set.\n", lines);
        ASSERT_EQ(vmax(data), 2);
        EXPECT_EQ(vmax(value(1, 1)->u.set), 0);
    }
}

// Registration passes over values already registered in this load, but a value symbol that
// has become something else since (here a class) must still be reported.
using LoaderDeathTest = LoaderTest;
TEST_F(LoaderDeathTest, ValueTurnedClassIsStillReported) {
    std::string names = write_fixture("misuse.names", "yes, no.\nb: symbolic.\n");
    std::string lines = write_fixture("misuse.data", "red, yes.\nred, red.\nred, no.\n");
    EXPECT_EXIT(
        {
            Out = stderr;
            load_names(names.c_str());
            data = load_data(lines.c_str(), MIP);
        },
        ::testing::ExitedWithCode(1),
        "symbol 'red' is used as type 'attribute value' and also as type 'class'");
}

TEST_F(LoaderDeathTest, ValueGivenAsClassIsReported) {
    // Before, the symbol silently became a class while a set still held it as a member, and
    // the symbol searches stopped on it.
    std::string names = write_fixture("value_class.names", "yes, no.\nm: set.\n");
    std::string lines = write_fixture("value_class.data", "spotted waxy, yes.\nwaxy, spotted.\n");
    EXPECT_EXIT(
        {
            Out = stderr;
            load_names(names.c_str());
            data = load_data(lines.c_str(), MIP);
        },
        ::testing::ExitedWithCode(1),
        "symbol 'spotted' is used as type 'attribute value' and also as type 'class'");
}

// ---------------------------------------------------------------------------------------------
// Without a names file

TEST_F(LoaderTest, AttributesAreCreatedFromTheFirstLine) {
    EXPECT_EQ(load("u", nullptr, "5, red, yes.\n6, ?, no : 2.\n"), "");
    ASSERT_EQ(attr_count(), 2);
    EXPECT_STREQ(attr_name(0), "a1");
    EXPECT_STREQ(attr_name(1), "a2");
    EXPECT_EQ(attr_def(0)->type, ATTR_CONTINUOUS);
    EXPECT_EQ(attr_def(1)->type, ATTR_SYMBOLIC);
    // Declared as attributes with their numbers, so that a grammar file can name them.
    EXPECT_EQ(attr_def(1)->symbol->type, SYM_ATTRIBUTE);
    EXPECT_EQ(attr_def(1)->symbol->indx, 1);
    EXPECT_EQ(names_complete(), 1);
    // The first line's values count like every later one.
    EXPECT_EQ(value_names(1), (std::vector<std::string>{"red"}));
    EXPECT_EQ(value(0, 1)->u.sym->type, SYM_VALUE);
    EXPECT_EQ(class_names(), (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(example(1)->weight, 2.0);
    EXPECT_EQ(dataset_text(data), "5,red,yes.\n6,?,no.\n");
}

TEST_F(LoaderTest, FirstLineFractionClearsDiscreteOfInferredAttribute) {
    load("ud", nullptr, "1.5, 2, yes.\n3, 4, yes.\n");
    EXPECT_EQ(attr_is_discrete(0), 0);
    EXPECT_EQ(attr_is_discrete(1), 1);
}

// While a type is unknown lines are read untyped, and a value of another kind than its
// attribute's is an error that keeps the example (without that value). Once every type is
// known the typed reader takes a number in a symbolic field as a symbol, without error.
TEST_F(LoaderTest, WrongTypeWhileUntypedThenTypedReading) {
    std::string out = load("w", nullptr, "5, red, ?, yes.\n6, 7, x, no.\n7, 8, z, no.\n");
    EXPECT_EQ(out, "w.data:2: field 1 is wrong type (2, should be 1)\n");
    EXPECT_EQ(dataset_text(data), "5,red,?,yes.\n6,?,x,no.\n7,'8',z,no.\n");
    EXPECT_EQ(attr_def(2)->type, ATTR_SYMBOLIC);
    EXPECT_EQ(value_names(1), (std::vector<std::string>{"red", "8"}));
}

TEST_F(LoaderTest, NumberTooLargeWithoutNamesIsUnknown) {
    EXPECT_EQ(load("big", nullptr, "1, 2, a.\n3,\n1e999, b.\n"),
              "warning: big.data:3: value of field 1 is too large: taken as unknown\n");
    EXPECT_EQ(dataset_text(data), "1,2,a.\n3,?,b.\n");
}

TEST_F(LoaderTest, LateTypeInference) {
    load("late", nullptr, "1, ?, yes.\n2, ?, no.\n3, x y, no.\n4, z, yes.\n");
    EXPECT_EQ(attr_def(1)->type, ATTR_SET);
    EXPECT_EQ(attr_def(1)->discrete, 0);
    EXPECT_EQ(dataset_text(data), "1,?,yes.\n2,?,no.\n3,x y,no.\n4,z,yes.\n");
    EXPECT_EQ(value(3, 1)->kind, AV_SET);
}

TEST_F(LoaderTest, WrongFieldCountDropsTheExample) {
    std::string out = load("fc", nullptr, "1, ?, yes.\n1, red, x, yes.\n2, yes.\n3, blue, no.\n");
    EXPECT_EQ(out, "fc.data:2: too many fields in example\nfc.data:3: too few fields in example\n");
    EXPECT_EQ(dataset_text(data), "1,?,yes.\n3,blue,no.\n");
    // The dropped lines registered nothing.
    EXPECT_EQ(value_names(1), (std::vector<std::string>{"blue"}));
}

// Guards a line that is only a class while there are no attributes: it created none, left
// Names null, and the field count was then read through the null vector.
TEST_F(LoaderTest, ClassOnlyLineWithoutAttributesIsDropped) {
    struct {
        const char *names;
        const char *lines;
        const char *out;
        const char *kept;
    } cases[] = {
        {nullptr, "yes.\n1, red, no.\n", "co.data:1: too few fields in example\n", "1,red,no.\n"},
        {"yes, no.\n", "no.\nyes.\n",
         "co.data:1: too few fields in example\nco.data:2: too few fields in example\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        reset_run();
        EXPECT_EQ(load("co", c.names, c.lines), c.out);
        EXPECT_EQ(dataset_text(data), c.kept);
    }
}

TEST_F(LoaderTest, UntypedClassMustBeSymbolic) {
    std::string out = load("cs", nullptr, "1, ?, 2.\n1, ?, ?.\n");
    EXPECT_EQ(out, "cs.data:1: class must be symbolic\ncs.data:2: class must be symbolic\n");
    ASSERT_EQ(vmax(data), 2);
    EXPECT_STREQ(example(0)->cls.sym->name, "?");
    EXPECT_STREQ(example(1)->cls.sym->name, "?");
}

// ---------------------------------------------------------------------------------------------
// Bag numbers

TEST_F(LoaderTest, BagNumbersInMultipleInstanceMode) {
    MIP = 1;
    std::string out = load("mip", Golf_names,
                           "7, 1.5, red, yes.\n7.9, 2, blue, yes.\n3, 1, red, yes.\n"
                           "x, 1, red, no.\n-2, 1, red, no.\n1e12, 1, red, no.\n");
    EXPECT_EQ(out,
              "mip.data:4: value of first MIP-field should be continuous\n"
              "mip.data:5: bag number -2 out of range\n"
              "mip.data:6: bag number 1e+12 out of range\n");
    ASSERT_EQ(vmax(data), 6);
    // The bags are numbered 0, 1, ... in the order of the file's numbers, which bag_number
    // gives back, as every output does.
    std::vector<int> bags, numbers;
    for (int i = 0; i < vmax(data); i++) bags.push_back(example(i)->natex_index);
    for (int b : bags) numbers.push_back(bag_number(b));
    EXPECT_EQ(bags, (std::vector<int>{2, 2, 1, 0, 0, 0}));
    EXPECT_EQ(numbers, (std::vector<int>{7, 7, 3, 0, 0, 0}));
    EXPECT_EQ(max_natex(), 2);
    EXPECT_EQ(max_bag_number(), 7);
    EXPECT_EQ(dataset_text(data).substr(0, 29), "7,1.5,red,yes.\n7,2,blue,yes.\n");
}

TEST_F(LoaderTest, BagThatMixesClassesTakesItsFirstInstancesClass) {
    // One warning per bag, at its first line that disagrees, after that line's own error;
    // lines whose bag number is out of range all go to bag 0, which can mix classes too.
    MIP = 1;
    std::string out =
        load("mix", Golf_names,
             "7, 1, red, yes.\n3, 2, blue, no.\n7, x, blue, no.\n7, 3, red, no.\n3, 1, red, no.\n"
             "-1, 1, red, yes.\nx, 2, red, no.\n");
    EXPECT_EQ(out,
              "mix.data:3: value of field 0 should be continuous\n"
              "warning: mix.data:3: bag 7 mixes classes; its first instance's class yes stands for it\n"
              "mix.data:6: bag number -1 out of range\n"
              "mix.data:7: value of first MIP-field should be continuous\n"
              "warning: mix.data:7: bag 0 mixes classes; its first instance's class yes stands for it\n");
    EXPECT_EQ(dataset_text(data),
              "7,1,red,yes.\n3,2,blue,no.\n7,0,blue,yes.\n7,3,red,yes.\n3,1,red,no.\n"
              "0,1,red,yes.\n0,2,red,yes.\n");
    // A test file's bags are its own: its bag 7 may be of another class than the training file's.
    OutCapture quiet;
    test = load_data(write_fixture("mix.test", "7, 1, red, no.\n7, 2, red, no.\n").c_str(), MIP);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(dataset_text(test), "7,1,red,no.\n7,2,red,no.\n");
}

TEST_F(LoaderTest, FarApartBagNumbersTakeOneWordEach) {
    // A file may number its bags as it likes: per-bag arrays hold one word per bag that
    // occurs, and a test file's bags come after the training file's, whatever their numbers.
    MIP = 1;
    load("far", Golf_names, "2000000000, 1, red, yes.\n5, 2, blue, no.\n2000000000, 3, red, yes.\n");
    test = load_data(write_fixture("far.test", "9, 1, red, yes.\n2000000000, 1, red, no.\n").c_str(), MIP);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(max_natex(), 3);
    EXPECT_EQ(max_bag_number(), 2000000000);
    std::vector<int> train_bags, test_bags;
    for (int i = 0; i < vmax(data); i++) train_bags.push_back(example(i)->natex_index);
    for (int i = 0; i < vmax(test); i++) test_bags.push_back(vref(example_t, test, i)->natex_index);
    EXPECT_EQ(train_bags, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(test_bags, (std::vector<int>{2, 3}));
    EXPECT_EQ(bag_number(1), 2000000000);
    EXPECT_EQ(bag_number(2), 9);
    state_array_t s = ALLOC_STATE_ARRAY(data);
    EXPECT_EQ(s.size, 4);
    FREE_STATE_ARRAY(s);
    EXPECT_EQ(dataset_text(test), "9,1,red,yes.\n2000000000,1,red,no.\n");
}

TEST_F(LoaderTest, TwoFilesNumberTheirExamplesOnwards) {
    std::string train, tests;
    for (int i = 0; i < 10; i++) train += std::to_string(i) + ", red, yes.\n";
    for (int i = 0; i < 4; i++) tests += std::to_string(i) + ", green, maybe.\n";
    load("two", Golf_names, train);
    test = load_data(write_fixture("two.test", tests).c_str(), MIP);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(vref(example_t, data, 9)->natex_index, 9);
    EXPECT_EQ(vref(example_t, test, 0)->natex_index, 10);
    EXPECT_EQ(max_natex(), 13);
    state_array_t s = ALLOC_STATE_ARRAY(data);
    EXPECT_EQ(s.size, 14);
    FREE_STATE_ARRAY(s);
    // The test file's values and classes are registered too.
    EXPECT_EQ(value_names(1), (std::vector<std::string>{"red", "blue", "green"}));
    EXPECT_EQ(class_names(), (std::vector<std::string>{"yes", "no", "maybe"}));
}

// Forbidden instances are dropped before checking: they register nothing, but their bag
// numbers still count as numbers read.
TEST_F(LoaderTest, ForbiddenBagsAreLeftOut) {
    MIP = 1;
    FILE *f = std::fopen(write_fixture("fb.ntx", "+ 3\n").c_str(), "r");
    ASSERT_NE(f, nullptr);
    {
        OutCapture quiet;
        read_forbidden_file(f);
    }
    load("fb", Golf_names, "3, 1, green, maybe.\n9, 1, red, yes.\n3, 2, red, no.\n5, 2, blue, no.\n");
    EXPECT_EQ(dataset_text(data), "9,1,red,yes.\n5,2,blue,no.\n");
    EXPECT_EQ(max_bag_number(), 9);
    EXPECT_EQ(max_natex(), 1);  // two bags left
    EXPECT_EQ(value_names(1), (std::vector<std::string>{"red", "blue"}));
    EXPECT_EQ(class_names(), (std::vector<std::string>{"yes", "no"}));
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(LoaderTest, WrittenDatasetLoadsBackToTheSameText) {
    MIP = 1;
    const char *names = "yes, no.\nnum: continuous.\ncol: symbolic.\ntags: set.\n";
    load("rt", names,
         "4, -2.5, red, a b c, yes.\n4, ?, 'two words', , yes.\n0, 1e-3, 12, ?, yes : 3.\n"
         "2, 1, 'x-1', 'p q' r, no.\n");
    std::string first = dataset_text(data);
    EXPECT_EQ(first,
              "4,-2.5,red,a b c,yes.\n4,?,'two words',,yes.\n0,0.001,'12',?,yes.\n"
              "2,1,'x-1','p q' r,no.\n");
    reset_run();
    MIP = 1;
    load("rt2", names, first);
    EXPECT_EQ(dataset_text(data), first);
    EXPECT_EQ(Error_count, 0);
}

TEST_F(LoaderTest, WriteValueOfEveryKind) {
    FILE *f = std::tmpfile();
    aval_t v = {};
    write_value(f, &v);
    v.kind = 7;
    write_value(f, &v);
    v.kind = AV_NUMBER;
    v.u.num = 0.1 + 0.2;
    write_value(f, &v);
    std::rewind(f);
    char buf[64] = {};
    EXPECT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "????0.3");
    std::fclose(f);
    EXPECT_EQ(dataset_text(nullptr), "<null dataset>\n");
}

}  // namespace

// Read on threads, a file of many pieces gives the examples, their values, classes and bag
// numbers, the values and classes registered, and every report with its line and in its
// order, that reading it one character at a time gives: each odd line set among thousands of
// plain ones, first, last and inside (where the pieces meet at one thread count or another).
// The threads read first, while the odd texts have no symbol yet.
TEST_F(LoaderTest, ReadingOnThreadsGivesWhatOneThreadGives) {
    struct odd_case {
        const char *name;
        int bags;
        bool names;  // without a names file the first line makes the attributes
        std::string line;
        int lines = 12000;     // plain ones
        char line_end = '\n';  // of the plain ones
    } cases[] = {
        {"new value and class", 0, true, "3, green, maybe.\n"},
        {"number class", 0, true, "3, red, 7.\n"},
        {"illegal character", 0, true,
         "3, red, y\x01"
         "es.\n"},
        {"missing close quote", 0, true, "3, 'red, yes.\n"},
        {"long token", 0, true, "3, " + std::string(600, 'q') + ", yes.\n"},
        {"line longer than a block", 0, true,
         "3, " + std::string(300000, 'q') + ", yes.\n% " + std::string(300000, 'c') + "\n"},
        {"weights and periods", 0, true, "12, red, yes : 2.\n4, blue, no:3.\n"},
        {"across lines and two on one", 0, true, "3,\nred,\nyes.\n1, red, yes. 2, blue, no.\n"},
        {"comments", 0, true, "% a comment\n1, red, yes. % and after\n"},
        {"kinds", 0, true, "1e999, red, yes.\nabc, red, yes.\n1, 5, yes.\n1, :, yes.\n1, red, ?.\n"},
        {"weight and period missing", 0, true, "1, red, yes : w.\n1, red, yes\n2, blue, no.\n"},
        {"line ends", 0, true, "1, red, yes.\r\n2,\tblue ,no .\f\n"},
        {"cut off at the end", 0, true, "1, red"},
        {"no names", 0, false, "3, green, maybe.\n1e999, red, yes.\n"},
        {"bags", 1, true, "x, 1, red, yes.\n-3, 1, red, yes.\n5, 1, red, no.\n"},
        // More than a megabyte without a newline: read one character at a time from there.
        {"lines ended by CR alone", 0, true, "3, green, maybe.\r4,\rblue, no.\r", 90000, '\r'},
    };
    // Past the error limit the loading goes on, its errors counted and not written, as in the
    // programs that read everything first: a file of many errors is compared to its end.
    Stop_at_error_limit = 0;
    for (const odd_case &c : cases) {
        SCOPED_TRACE(c.name);
        const int every = 2999;
        std::string text;
        for (int i = 0; i < c.lines; i++) {
            if (i % every == 0) text += c.line;
            char line[64];
            const char *cls = i % 3 == 0 ? "no" : "yes";
            std::snprintf(line, sizeof line, "%s%d.%d, %s, %s%s.\n",
                          c.bags ? (std::to_string(i / 4) + ", ").c_str() : "", i % 100, i % 7,
                          i % 5 == 0 ? "?"
                          : i % 2    ? "red"
                                     : "blue",
                          cls, i % 11 ? "" : " : 2");
            text += line;
            text.back() = c.line_end;
        }
        text += c.line;
        auto loaded = [&](int threads) {
            reset_run();
            MIP = c.bags;
            OutCapture out;
            if (c.names) load_names(write_fixture("threads.names", Golf_names).c_str());
            free_dataset(data);
            data = load_data(write_fixture("threads.data", text).c_str(), MIP, threads);
            std::string got = without_temp_dir(out.text()) + "errors " + std::to_string(Error_count) + "\n";
            if (data == nullptr) return got + "no data";
            got += dataset_text(data);
            for (int i = 0; i < vmax(data); i++) got += std::to_string(example(i)->natex_index) + " ";
            for (int a = 0; a < attr_count(); a++)
                for (const std::string &v : value_names(a)) got += v + " ";
            for (int i = 0; i < loaded_class_count(); i++) {
                const atom_t *k = vref(atom_t, loaded_classes(), i);
                got += k->sym != nullptr ? k->sym->name : std::to_string(k->num);
            }
            return got;
        };
        std::string threaded = loaded(8);
        std::string serial = loaded(1);
        EXPECT_EQ(threaded, serial);
        EXPECT_EQ(loaded(3), serial);
    }
    Stop_at_error_limit = 1;
}
