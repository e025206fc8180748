// launch_args_test.cpp -- the argument list, its display line and the argument vector, built
// from the dialog's fields in every locale.
#include "launch_args.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

// Checks how a launcher state turns into the learner's command line in three forms: the element
// list, the display line and the argument vector. The fixture holds one state, and each helper
// rebuilds the list from it with the output name "OUT", copies the result into C++ strings and
// frees the C structures. One table of changes and expected lists runs twice, once in the
// process's own locale and once under a decimal comma. The other cases cover slider positions,
// long texts, quotes in the extra parameters and what a reset keeps.
class LaunchArgsTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so changes to this state do not carry
    // over. It has no initialiser here, so SetUp must initialise it before anything else touches
    // it.
    launcher_state_t s;
    void SetUp() override {
        init_launcher_state(&s);
        set_state_text(&s.file_stem, "x.names");
    }
    void TearDown() override { free_launcher_state(&s); }

    // The texts are copied into strings before the list is freed, so the result stays valid while
    // a test changes the state and builds again.
    std::vector<std::string> elements() {
        launch_args_t args;
        build_launch_args(&s, "OUT", &args);
        std::vector<std::string> texts;
        for (int i = 0; i < args.count; i++) texts.push_back(args.elements[i].text);
        free_launch_args(&args);
        return texts;
    }
    // The list is freed before the vector is read, so the vector must own its words. A
    // make_launch_argv that only pointed into the list would leave dangling pointers here.
    std::vector<std::string> argv() {
        launch_args_t args;
        build_launch_args(&s, "OUT", &args);
        launch_argv_t a = make_launch_argv(&args);
        free_launch_args(&args);
        // The slot after the last argument must be null, as the exec family of calls expects; argc
        // does not count it.
        EXPECT_EQ(a.argv[a.argc], nullptr);
        std::vector<std::string> words(a.argv, a.argv + a.argc);
        free_launch_argv(&a);
        return words;
    }
    // The display line is a heap block of its own, released with free and not by free_launch_args,
    // so both releases are needed.
    std::string display() {
        launch_args_t args;
        build_launch_args(&s, "OUT", &args);
        char *line = launch_display_line(&args);
        std::string text = line;
        free_launch_args(&args);
        std::free(line);
        return text;
    }
    // Every row of Args_cases, each from the defaults.
    void expect_args_table();
};

using V = std::vector<std::string>;

// Each case changes the defaults through one setter and lists the whole argument list.
struct args_case {
    const char *name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // state to change comes in as the argument.
    void (*change)(launcher_state_t *s);
    V want;
};

// Some choices are positions in a list of values and others are the value itself: optimisation
// choice 6 gives -O10 and boosting choice 8 gives -B30, but cross-validation choice 7 gives -k7,
// with 1 standing for -l.
static const args_case Args_cases[] = {
    {"all_defaults",
     [](launcher_state_t *) {},
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"x.names\""}},
    {"optimisation_10",
     [](launcher_state_t *s) { s->optimisation_choice = 6; },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-O10", "-ins", "\"x.names\""}},
    {"optimisation_2_is_the_default",
     [](launcher_state_t *s) { s->optimisation_choice = 2; },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"x.names\""}},
    {"optimisation_0",
     [](launcher_state_t *s) { s->optimisation_choice = 0; },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-O0", "-ins", "\"x.names\""}},
    {"boosting_30",
     [](launcher_state_t *s) { s->boost_choice = 8; },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-B30", "-ins", "\"x.names\""}},
    {"leave_one_out",
     [](launcher_state_t *s) { s->cross_validation_choice = 1; },
     {"Halvik", "-oOUT", "-m", "-R", "-l", "-a+freq", "-ins", "\"x.names\""}},
    {"seven_fold",
     [](launcher_state_t *s) { s->cross_validation_choice = 7; },
     {"Halvik", "-oOUT", "-m", "-R", "-k7", "-a+freq", "-ins", "\"x.names\""}},
    {"simplify_at_maximum",
     [](launcher_state_t *s) { s->simplify_value = simplify_from_slider(100, 0, 100); },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-S2.000000.1", "-ins", "\"x.names\""}},
    {"simplify_at_default_position",
     [](launcher_state_t *s) {
         // The default position is 25 of 0 to 100, which is a factor of 0.5, so no -S element is
         // expected.
         s->simplify_value = simplify_from_slider(simplify_slider_default(0, 100), 0, 100);
     },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"x.names\""}},
    {"no_improve",
     [](launcher_state_t *s) { s->improve_choice = 3; },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "\"x.names\""}},
    {"improve_symbolic",
     [](launcher_state_t *s) { s->improve_choice = 2; },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-is", "\"x.names\""}},
    {"class_order_minus_freq",
     [](launcher_state_t *s) { s->class_order_choice = 2; },
     {"Halvik", "-oOUT", "-m", "-R", "-a-freq", "-ins", "\"x.names\""}},
    {"class_order_mdl",
     [](launcher_state_t *s) { s->class_order_choice = 3; },
     {"Halvik", "-oOUT", "-m", "-R", "-amdl", "-ins", "\"x.names\""}},
    {"every_flag_clear",
     [](launcher_state_t *s) {
         // With mip and random_seed at zero both -m and -R go, but the class order keeps its
         // element: choice 0 is written out as -aGIVEN.
         s->mip = 0;
         s->random_seed = 0;
         s->class_order_choice = 0;
     },
     {"Halvik", "-oOUT", "-aGIVEN", "-ins", "\"x.names\""}},
    // Every step at once pins the order of the whole list.
    {"every_step",
     [](launcher_state_t *s) {
         s->reorder = 1;
         s->trace_choice = 3;
         s->attribute_comparison = 1;
         // This flag works the other way round from its neighbours: zero is the setting that adds
         // an element.
         s->noisy = 0;
         s->kesso_entropy = 1;
         s->cross_validation_choice = 10;
         s->class_order_choice = 4;
         s->optimisation_choice = 7;
         s->print_grammar = 1;
         s->print_names = 1;
         // Position 3 of 100 is a factor of 0.06, printed with six decimals and followed by ".1",
         // hence -S0.060000.1.
         s->simplify_value = simplify_from_slider(3, 0, 100);
         s->hazard_percent = hazard_from_slider(40, 0, 100);
         s->min_coverage_choice = 6;
         s->boost_choice = 1;
         s->improve_choice = 1;
         // The extra text stays one element here, with a blank in front and the stem after it; it
         // is split into words only in the argument vector.
         set_state_text(&s->extra_parameters, "-L2 -A1");
     },
     {"Halvik",       "-oOUT", "-m",   "-r",        "-R",   "-v3",      "-C",
      "-c",           "-y",    "-k10", "-aentropy", "-O20", "-G",       "-N",
      "-S0.060000.1", "-H40",  "-F10", "-B1",       "-in",  " -L2 -A1", "\"x.names\""}},
    {"empty_stem",
     [](launcher_state_t *s) { set_state_text(&s->file_stem, ""); },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"\""}},
    // A relative stem starting with "-" would be options to the learner ("-o..." moves its
    // output onto a file of the user's): it goes as a path below the current folder.
    {"stem_starting_with_dash",
     [](launcher_state_t *s) { set_state_text(&s->file_stem, "-oclobber.names"); },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"./-oclobber.names\""}},
    {"stem_that_is_a_dash",
     [](launcher_state_t *s) { set_state_text(&s->file_stem, "-"); },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"./-\""}},
    {"dash_inside_stem_is_left",
     [](launcher_state_t *s) { set_state_text(&s->file_stem, "x-y/-z.names"); },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"x-y/-z.names\""}},
};

void LaunchArgsTest::expect_args_table() {
    for (const args_case &c : Args_cases) {
        SCOPED_TRACE(c.name);
        reset_launcher_state(&s);
        // A reset leaves the stem alone, so it is set again for each row; otherwise the stem of
        // one row, such as the empty one, would show up in the next.
        set_state_text(&s.file_stem, "x.names");
        c.change(&s);
        EXPECT_EQ(elements(), c.want);
    }
}

TEST_F(LaunchArgsTest, ArgumentListMatchesTable) { expect_args_table(); }

// Puts LC_NUMERIC in a locale whose decimal mark is a comma while it lives, when the system
// has one (or the build made one in TEST_LOCALE_DIR), as the toolkit does at start-up for a
// French or German user.
struct CommaLocale {
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    std::string saved = setlocale(LC_NUMERIC, nullptr);
    const char *path = std::getenv("LOCPATH");
    bool had_path = path != nullptr;
    // The members are initialised in the order they are declared, so path and had_path are ready
    // here. The copy is needed because setenv may invalidate what getenv returned.
    std::string saved_path = had_path ? path : "";
    bool active = false;
    CommaLocale() {
#ifdef TEST_LOCALE_DIR
        // glibc searches LOCPATH for locales, so it has to be set before the first setlocale call
        // below.
        setenv("LOCPATH", TEST_LOCALE_DIR, 1);
#endif
        // Systems spell the UTF-8 suffix differently, so both forms are tried. A locale that loads
        // but has no comma as its decimal mark is passed over.
        for (const char *name : {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.utf8", "de_DE.utf8"})
            if (setlocale(LC_NUMERIC, name) != nullptr && localeconv()->decimal_point[0] == ',') {
                active = true;
                return;
            }
    }
    // had_path separates a variable that was unset from one set to an empty text, so each goes
    // back to what it was.
    ~CommaLocale() {
        setlocale(LC_NUMERIC, saved.c_str());
        if (had_path)
            setenv("LOCPATH", saved_path.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
};

// The learner reads its numbers with a decimal point whatever the locale: "-S0,060000.1"
// would give it 0.
TEST_F(LaunchArgsTest, ArgumentListIgnoresADecimalCommaLocale) {
    CommaLocale comma;
    // GTEST_SKIP returns from the test, and the destructor of comma still puts the locale and
    // LOCPATH back.
    if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma";
    expect_args_table();
}

// Slider positions: the -S element appears unless the tenths digit of the factor is 5.
TEST_F(LaunchArgsTest, SimplifySliderPositions) {
    struct slider_case {
        int pos;
        const char *want;  // the -S element, or "" for none
    };
    // The factor is twice the position's share of the range: 24 gives 0.48 and 30 gives 0.60,
    // which are shown, while 25 to 29 give 0.50 to 0.58 and are left out. Position 0 is shown too,
    // because zero is not the default.
    const slider_case cases[] = {
        {0, "-S0.000000.1"},  {24, "-S0.480000.1"},  {25, ""}, {29, ""}, {30, "-S0.600000.1"},
        {50, "-S1.000000.1"}, {100, "-S2.000000.1"},
    };
    for (const slider_case &c : cases) {
        SCOPED_TRACE(c.pos);
        s.simplify_value = simplify_from_slider(c.pos, SLIDER_MIN, SLIDER_MAX);
        std::string found;
        for (const std::string &e : elements())
            if (e.rfind("-S", 0) == 0) found = e;
        EXPECT_EQ(found, c.want);
    }
}

TEST_F(LaunchArgsTest, HazardAboveZeroOnly) {
    s.hazard_percent = hazard_from_slider(0, 0, 100);
    for (const std::string &e : elements()) EXPECT_NE(e.substr(0, 2), "-H");
    s.hazard_percent = hazard_from_slider(1, 0, 100);
    // The five default elements up to -a+freq take indexes 0 to 4, so the hazard element comes
    // next, ahead of -ins.
    EXPECT_EQ(elements()[5], "-H1");
}

TEST_F(LaunchArgsTest, DisplayLineShowsEveryElementFollowedByBlank) {
    EXPECT_EQ(display(), "Halvik -oOUT -m -R -a+freq -ins \"x.names\" ");
    set_state_text(&s.extra_parameters, "-v2");
    // The extra element keeps its leading blank, so two blanks stand before it.
    EXPECT_EQ(display(), "Halvik -oOUT -m -R -a+freq -ins  -v2 \"x.names\" ");
}

// A stem or extra text longer than any fixed element buffer arrives whole.
TEST_F(LaunchArgsTest, LongTextsAreNotCut) {
    std::string stem = "/data/" + std::string(600, 'd') + "/x.names";
    std::string extra = "-L" + std::string(900, '7');
    set_state_text(&s.file_stem, stem.c_str());
    set_state_text(&s.extra_parameters, extra.c_str());
    // The stem is 614 characters long and the extra text 902. The vector carries the stem without
    // the quotes seen in the list, and the extra text has no blanks, so it stays one argument.
    EXPECT_EQ(argv(), (V{"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", extra, stem}));
}

TEST_F(LaunchArgsTest, ArgumentVectorSplitsExtraAndKeepsStemWhole) {
    struct argv_case {
        const char *extra, *stem;
        V want_tail;  // the arguments after "-ins"
    };
    // Blanks and tabs separate words, and quotes are dropped but hold blanks together: c""d
    // becomes cd, and a lone "" becomes an empty argument. An unclosed quote runs to the end of
    // the text. An empty extra text adds no argument, whereas an empty stem still adds one. The
    // stem " -x" starts with a blank, not a dash, so it gets no "./".
    const argv_case cases[] = {
        {"", "my dir/x.names", {"my dir/x.names"}},
        {"", "", {""}},
        {"-v2", "x", {"-v2", "x"}},
        {"  -L2\t -A1  ", "x", {"-L2", "-A1", "x"}},
        {"-g\"my gram\" c\"\"d \"\"", "x", {"-gmy gram", "cd", "", "x"}},
        {"\"unclosed quote", "x", {"unclosed quote", "x"}},
        {"", "-Zskip.names", {"./-Zskip.names"}},
        {"", " -x", {" -x"}},
    };
    for (const argv_case &c : cases) {
        SCOPED_TRACE(c.extra);
        set_state_text(&s.extra_parameters, c.extra);
        set_state_text(&s.file_stem, c.stem);
        V want = {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins"};
        want.insert(want.end(), c.want_tail.begin(), c.want_tail.end());
        EXPECT_EQ(argv(), want);
    }
}

TEST_F(LaunchArgsTest, ResetRestoresDefaultsButKeepsTranscriptAndStem) {
    text_append(&s.output_text, "earlier run\n");
    s.mip = 0;
    s.noisy = 0;
    s.boost_choice = 4;
    s.improve_choice = 3;
    s.hazard_percent = 70;
    s.simplify_value = 1.5;
    set_state_text(&s.extra_parameters, "-v1");
    reset_launcher_state(&s);
    EXPECT_EQ(elements(), (V{"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"x.names\""}));
    // The value is compared directly because the list shows no -S for any position from 25 to 29
    // and so could not tell 0.5 from 0.58.
    EXPECT_EQ(s.simplify_value, 0.5);
    EXPECT_STREQ(s.extra_parameters, "");
    EXPECT_STREQ(text_chars(&s.output_text), "earlier run\n");
    EXPECT_STREQ(s.file_stem, "x.names");
    EXPECT_EQ(simplify_slider_default(0, 100), 25);
    EXPECT_EQ(hazard_slider_default(0, 100), 0);
}
