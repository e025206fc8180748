// launch_test.cpp -- the argument list, display line, argument vector, transcript and the
// conversions behind the dialog's controls.
#include "launch.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "support/fixture.h"

// Checks the launcher's logic without opening a dialog: the state is turned into an element list,
// a display line and an argument vector, and a transcript collects run headers and the learner's
// output. The fixture owns a state, and its helpers rebuild the list on each call, copy the texts
// out and free the C structures. The tests without a fixture cover the conversions behind lists,
// sliders and dialog units, and a growing text buffer that starts out zeroed and must be freed by
// its user.
class StateTest : public ::testing::Test {
  protected:
    launcher_state_t s;
    // The state must be initialised before set_state_text stores the stem in it. The tests start
    // from the defaults plus this one name, which is why "x.names" ends the expected lists.
    void SetUp() override {
        init_launcher_state(&s);
        set_state_text(&s.file_stem, "x.names");
    }
    void TearDown() override { free_launcher_state(&s); }

    // Each call builds a new list from the current state, so a test can change a field and call
    // again to see the effect.
    std::vector<std::string> elements() {
        launch_args_t args;
        build_launch_args(&s, "OUT", &args);
        std::vector<std::string> texts;
        for (int i = 0; i < args.count; i++) texts.push_back(args.elements[i].text);
        free_launch_args(&args);
        return texts;
    }
    std::vector<std::string> argv() {
        launch_args_t args;
        build_launch_args(&s, "OUT", &args);
        launch_argv_t a = make_launch_argv(&args);
        // Freeing the list this early is deliberate: the words are read from the vector
        // afterwards, so the test also holds make_launch_argv to copying them.
        free_launch_args(&args);
        // The vector ends with a null pointer that argc leaves out, so argv + argc is the end of
        // the words copied below.
        EXPECT_EQ(a.argv[a.argc], nullptr);
        std::vector<std::string> words(a.argv, a.argv + a.argc);
        free_launch_argv(&a);
        return words;
    }
    std::string display() {
        launch_args_t args;
        build_launch_args(&s, "OUT", &args);
        char *line = launch_display_line(&args);
        // The text is copied before the line is released with free; the line and the list are
        // separate allocations.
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
    // The lambdas capture nothing and so convert to this pointer type; they reach the fixture's
    // state through the parameter.
    void (*change)(launcher_state_t *s);
    V want;
};

// Expected lists are written out whole, so an element that is extra, absent or out of place fails
// the row. The first two elements, the program name and the -o output name, stand in each row, and
// the quoted stem comes last.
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
         // The slider's default position is turned back into a factor, which shows that the two
         // functions agree: 25 of 100 gives 0.5, and no -S element follows.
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
         s->mip = 0;
         s->random_seed = 0;
         // Choice 0 does not drop the class order element, it names it -aGIVEN; only -m and -R
         // disappear in this row.
         s->class_order_choice = 0;
     },
     {"Halvik", "-oOUT", "-aGIVEN", "-ins", "\"x.names\""}},
    // Every step at once pins the order of the whole list.
    {"every_step",
     [](launcher_state_t *s) {
         s->reorder = 1;
         s->trace_choice = 3;
         s->attribute_comparison = 1;
         s->noisy = 0;
         s->kesso_entropy = 1;
         // The number of folds is used as it stands and gives -k10, unlike a position in the value
         // list, where 10 would give 30.
         s->cross_validation_choice = 10;
         s->class_order_choice = 4;
         // Position 7 in the value list is 20, hence -O20; in the same way the coverage choice 6
         // below gives -F10.
         s->optimisation_choice = 7;
         s->print_grammar = 1;
         s->print_names = 1;
         s->simplify_value = simplify_from_slider(3, 0, 100);
         s->hazard_percent = hazard_from_slider(40, 0, 100);
         s->min_coverage_choice = 6;
         s->boost_choice = 1;
         s->improve_choice = 1;
         set_state_text(&s->extra_parameters, "-L2 -A1");
     },
     {"Halvik",       "-oOUT", "-m",   "-r",        "-R",   "-v3",      "-C",
      "-c",           "-y",    "-k10", "-aentropy", "-O20", "-G",       "-N",
      "-S0.060000.1", "-H40",  "-F10", "-B1",       "-in",  " -L2 -A1", "\"x.names\""}},
    {"empty_stem",
     [](launcher_state_t *s) { set_state_text(&s->file_stem, ""); },
     {"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", "\"\""}},
};

void StateTest::expect_args_table() {
    for (const args_case &c : Args_cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before the stem is set and the change is applied, since it would undo
        // the row's own settings. The stem survives a reset and has to be put back by hand.
        reset_launcher_state(&s);
        set_state_text(&s.file_stem, "x.names");
        c.change(&s);
        EXPECT_EQ(elements(), c.want);
    }
}

TEST_F(StateTest, ArgumentListMatchesTable) { expect_args_table(); }

// Puts LC_NUMERIC in a locale whose decimal mark is a comma while it lives, when the system
// has one (or the build made one in TEST_LOCALE_DIR), as the toolkit does at start-up for a
// French or German user.
struct CommaLocale {
    // The current name has to be copied, because the buffer behind setlocale's result may be
    // reused by the calls in the constructor.
    std::string saved = setlocale(LC_NUMERIC, nullptr);
    const char *path = std::getenv("LOCPATH");
    bool had_path = path != nullptr;
    std::string saved_path = had_path ? path : "";
    bool active = false;
    CommaLocale() {
#ifdef TEST_LOCALE_DIR
        // This must come before setlocale, which on glibc looks in LOCPATH for the locales the
        // build made.
        setenv("LOCPATH", TEST_LOCALE_DIR, 1);
#endif
        // The loop stops at the first locale that both loads and uses a comma. If none does,
        // active stays false and the test that uses it is skipped.
        for (const char *name : {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.utf8", "de_DE.utf8"})
            if (setlocale(LC_NUMERIC, name) != nullptr && localeconv()->decimal_point[0] == ',') {
                active = true;
                return;
            }
    }
    // Runs on a skipped test as well, so later tests in the same process get their decimal point
    // and environment back.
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
TEST_F(StateTest, ArgumentListIgnoresADecimalCommaLocale) {
    // The object has to stay alive until the table is done; a temporary would restore the locale
    // before the first row.
    CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma";
    expect_args_table();
}

// Slider positions: the -S element appears unless the tenths digit of the factor is 5.
TEST_F(StateTest, SimplifySliderPositions) {
    struct slider_case {
        int pos;
        const char *want;  // the -S element, or "" for none
    };
    // The range is cut at the tenths digit, not rounded: position 29 is 0.58 and still counts as
    // the default, while 24 is 0.48 and is shown.
    const slider_case cases[] = {
        {0, "-S0.000000.1"},  {24, "-S0.480000.1"},  {25, ""}, {29, ""}, {30, "-S0.600000.1"},
        {50, "-S1.000000.1"}, {100, "-S2.000000.1"},
    };
    for (const slider_case &c : cases) {
        SCOPED_TRACE(c.pos);
        s.simplify_value = simplify_from_slider(c.pos, SLIDER_MIN, SLIDER_MAX);
        std::string found;
        // The search is tied to position 0, so only an element that begins with -S matches; found
        // stays empty when there is none.
        for (const std::string &e : elements())
            if (e.rfind("-S", 0) == 0) found = e;
        EXPECT_EQ(found, c.want);
    }
}

TEST_F(StateTest, HazardAboveZeroOnly) {
    s.hazard_percent = hazard_from_slider(0, 0, 100);
    for (const std::string &e : elements()) EXPECT_NE(e.substr(0, 2), "-H");
    s.hazard_percent = hazard_from_slider(1, 0, 100);
    // Index 5 is the first place after the five default elements that end with -a+freq. Position 1
    // of 100 is already enough to add the element.
    EXPECT_EQ(elements()[5], "-H1");
}

TEST_F(StateTest, DisplayLineShowsEveryElementFollowedByBlank) {
    EXPECT_EQ(display(), "Halvik -oOUT -m -R -a+freq -ins \"x.names\" ");
    set_state_text(&s.extra_parameters, "-v2");
    // The extra element keeps its leading blank, so two blanks stand before it.
    EXPECT_EQ(display(), "Halvik -oOUT -m -R -a+freq -ins  -v2 \"x.names\" ");
}

// A stem or extra text longer than any fixed element buffer arrives whole.
TEST_F(StateTest, LongTextsAreNotCut) {
    std::string stem = "/data/" + std::string(600, 'd') + "/x.names";
    std::string extra = "-L" + std::string(900, '7');
    set_state_text(&s.file_stem, stem.c_str());
    set_state_text(&s.extra_parameters, extra.c_str());
    EXPECT_EQ(argv(), (V{"Halvik", "-oOUT", "-m", "-R", "-a+freq", "-ins", extra, stem}));
}

TEST_F(StateTest, ArgumentVectorSplitsExtraAndKeepsStemWhole) {
    struct argv_case {
        const char *extra, *stem;
        V want_tail;  // the arguments after "-ins"
    };
    // The quoted row gives three arguments: the quotes around "my gram" keep its blank, the empty
    // pair inside c""d vanishes, and the empty pair standing alone survives as an empty argument.
    // The stem is not split, so "my dir/x.names" remains one argument.
    const argv_case cases[] = {
        {"", "my dir/x.names", {"my dir/x.names"}},
        {"", "", {""}},
        {"-v2", "x", {"-v2", "x"}},
        {"  -L2\t -A1  ", "x", {"-L2", "-A1", "x"}},
        {"-g\"my gram\" c\"\"d \"\"", "x", {"-gmy gram", "cd", "", "x"}},
        {"\"unclosed quote", "x", {"unclosed quote", "x"}},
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

TEST_F(StateTest, ResetRestoresDefaultsButKeepsTranscriptAndStem) {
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
    // 0.5 has an exact binary form, so plain equality is enough. The list above could not show
    // this, as it leaves out -S for 0.58 just as for 0.5.
    EXPECT_EQ(s.simplify_value, 0.5);
    EXPECT_STREQ(s.extra_parameters, "");
    EXPECT_STREQ(text_chars(&s.output_text), "earlier run\n");
    EXPECT_STREQ(s.file_stem, "x.names");
    // A quarter of the range matches the factor of 0.5 on a scale that ends at 2.
    EXPECT_EQ(simplify_slider_default(0, 100), 25);
    EXPECT_EQ(hazard_slider_default(0, 100), 0);
}

TEST_F(StateTest, QuitLengthLimits) {
    // A text of exactly the limit is still accepted and gives 0; one more character makes the
    // function return the limit that was passed.
    std::string text(OUTPUT_TEXT_LIMIT, 'a');
    text_append(&s.output_text, text.c_str());
    EXPECT_EQ(quit_length_problem(&s), 0);
    text_append(&s.output_text, "b");
    EXPECT_EQ(quit_length_problem(&s), OUTPUT_TEXT_LIMIT);
    // The transcript is emptied first so that the extra parameters are the one text over its limit
    // when the next result is checked.
    text_clear(&s.output_text);
    set_state_text(&s.extra_parameters, std::string(EXTRA_PARAMETERS_LIMIT + 1, 'x').c_str());
    EXPECT_EQ(quit_length_problem(&s), EXTRA_PARAMETERS_LIMIT);
    // Characters, not bytes: 1000 two-byte letters fit.
    std::string accents;
    // Each letter takes two bytes in UTF-8, so the text has twice as many bytes as the limit, and
    // a count of bytes would report a problem.
    for (int i = 0; i < EXTRA_PARAMETERS_LIMIT; i++) accents += "\xc3\xa9";
    set_state_text(&s.extra_parameters, accents.c_str());
    EXPECT_EQ(quit_length_problem(&s), 0);
}

TEST(LaunchMapping, ListValues) {
    // The position is the index into this array: 0 to 5 stand for themselves, 6 to 8 give 10, 20
    // and 30, and the later positions tried here stay at 30.
    const int want[] = {0, 1, 2, 3, 4, 5, 10, 20, 30, 30, 30};
    for (int i = 0; i < static_cast<int>(std::size(want)); i++) EXPECT_EQ(list_value(i), want[i]) << i;
}

TEST(LaunchMapping, SliderConversions) {
    EXPECT_EQ(simplify_from_slider(100, 0, 100), 2.0);
    EXPECT_EQ(simplify_from_slider(25, 0, 100), 0.5);
    // The lower end of the range is subtracted first: 15 lies halfway between 10 and 20, and half
    // of the full factor 2 is 1.
    EXPECT_EQ(simplify_from_slider(15, 10, 20), 1.0);
    EXPECT_EQ(hazard_from_slider(100, 0, 100), 100);
    EXPECT_EQ(hazard_from_slider(3, 0, 7), 42);  // integer division truncates
    // A quarter of the way from 10 to 30 is 5, added to the lower end.
    EXPECT_EQ(simplify_slider_default(10, 30), 15);
}

TEST(LaunchMapping, DialogUnits) {
    // 52 letters 312 pixels wide give a 6-pixel base; a 13-pixel font height.
    EXPECT_EQ(dialog_base_x(312), 6);
    EXPECT_EQ(dialog_base_x(337), 6);  // 6.48 a letter: the sum is cut to whole letter pairs
    // 338 pixels over 52 letters is exactly 6.5 a letter, which rounds up.
    EXPECT_EQ(dialog_base_x(338), 7);
    // A horizontal unit is a quarter of the base width: 370 * 6 / 4 = 555.
    EXPECT_EQ(dlu_to_px_x(370, 6), 555);
    EXPECT_EQ(dlu_to_px_x(1, 6), 2);  // 1.5 rounds away from zero
    // A vertical unit is an eighth of the font height: 334 * 13 / 8 = 542.75, rounded to 543,
    // while 5 * 13 / 8 = 8.125 becomes 8 below.
    EXPECT_EQ(dlu_to_px_y(334, 13), 543);
    EXPECT_EQ(dlu_to_px_y(5, 13), 8);
    EXPECT_EQ(dlu_to_px_y(0, 13), 0);
}

// --- transcript -------------------------------------------------------------------------------

TEST(Transcript, HeaderBannerAndDisplayLine) {
    // A zeroed text_t is a valid empty text, so no init call is needed before appending.
    text_t t = {};
    append_run_header(&t, "Halvik -oOUT \"x\" ");
    EXPECT_STREQ(text_chars(&t),
                 "---------------------- calling Halvik -------------------\n"
                 "Halvik -oOUT \"x\" \n"
                 "---------------------------------------------------------\n");
    text_free(&t);
}

TEST(Transcript, OutputLinesControlCharactersAndLongLines) {
    // The explicit length 4 keeps the zero byte and what follows it; built from the pointer alone,
    // the string would end after "x".
    std::string content = std::string("a\tb\r\n") + std::string("x\0y\n", 4) + "caf\xc3\xa9\n" +
                          std::string(5000, 'z') + "\n" + "\x1b[0m\n" + "last";
    std::string path = write_fixture("launch_output.out", content);
    text_t t = {};
    text_append(&t, "kept\n");
    // Returns 1 once the file has been read. The "kept" line stands first in the expected text, so
    // output is added to the transcript and does not replace it.
    ASSERT_EQ(append_output_file(&t, path.c_str()), 1);
    // Control bytes become blanks, and so does the newline that ends a line, before a newline is
    // added: "a\tb\r\n" turns into "a b", two blanks and a newline. The 5000 letters are cut into
    // 2048, 2048 and 904, and only the last piece has the blank, as it alone held the newline.
    // "last" has no newline in the file and so gets no blank. The bytes of the accented letter
    // pass unchanged.
    std::string want =
        "kept\n"
        "a b  \n"
        "x y \n"
        "caf\xc3\xa9 \n" +
        std::string(2048, 'z') + "\n" + std::string(2048, 'z') + "\n" + std::string(904, 'z') + " \n" +
        " [0m \n" + "last\n";
    EXPECT_EQ(std::string(text_chars(&t)), want);
    text_free(&t);
}

TEST(Transcript, MissingAndEmptyFiles) {
    text_t t = {};
    // A file that cannot be opened gives 0 and adds nothing, whereas an empty file counts as read
    // and gives 1; the text is still empty after both.
    EXPECT_EQ(append_output_file(&t, "/nonexistent/launch/halvik.out"), 0);
    std::string path = write_fixture("launch_empty.out", "");
    EXPECT_EQ(append_output_file(&t, path.c_str()), 1);
    EXPECT_STREQ(text_chars(&t), "");
    text_free(&t);
}

TEST(Transcript, GrowsAndClears) {
    text_t t = {};
    EXPECT_STREQ(text_chars(&t), "");
    std::string want;
    // The pieces add up to 28890 bytes, so the buffer has to grow while keeping what it already
    // holds.
    for (int i = 0; i < 3000; i++) {
        std::string piece = "line " + std::to_string(i) + "\n";
        text_append(&t, piece.c_str());
        want += piece;
    }
    EXPECT_EQ(std::string(text_chars(&t)), want);
    // The length counts bytes without the closing zero.
    EXPECT_EQ(t.len, static_cast<int>(want.size()));
    // Clearing leaves a text that can be appended to again, with nothing of the old content behind
    // the new.
    text_clear(&t);
    EXPECT_STREQ(text_chars(&t), "");
    text_append(&t, "again");
    EXPECT_STREQ(text_chars(&t), "again");
    text_free(&t);
}
