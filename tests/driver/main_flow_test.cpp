// The main flow, run as the real program on small problems written for each test: which files a
// stem names, where the training data come from, the load line, -G and -N, the forbidden-bag
// file, the fatal ends and the exit statuses; then golden runs on the bundled examples.
// Everything after loading (learning and its report) is not looked at here, except that a plain
// run ends with status 0.
#include "driver/main_flow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/run_program.h"

using args_t = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Suffix removal in process.

struct stem_case {
    const char *stem;
    const char *want;
    int short_suffix;
};

static const stem_case Stem_cases[] = {
    {"golf", "golf", 0},
    {"golf.names", "golf", 0},
    {"golf.NAMES", "golf", 0},
    {"golf.data", "golf", 0},
    {"golf.DATA", "golf", 0},
    {"golf.nam", "golf", 1},
    {"golf.NAM", "golf", 1},
    {"golf.dat", "golf", 1},
    {"golf.DAT", "golf", 1},
    {"golf.Names", "golf.Names", 0},  // only the all-lower and all-upper spellings
    {"golf.test", "golf.test", 0},
    {"golf.gram", "golf.gram", 0},
    // a cut never leaves the stem empty: one character must stay in front of the suffix
    {".names", ".names", 0},
    {".data", ".data", 0},
    {".nam", ".nam", 0},
    {".DAT", ".DAT", 0},
    {"x.names", "x", 0},
    {"x.data", "x", 0},
    {"x.nam", "x", 1},
    // each test looks at what the earlier ones left, in the order names, data, nam, dat
    {"golf.data.names", "golf", 0},
    {"golf.nam.data", "golf", 1},
    {"golf.dat.nam", "golf", 1},
    {"golf.names.data", "golf.names", 0},
    {"golf.data.data", "golf.data", 0},
    {"", "", 0},
};

TEST(ShortenStem, CutsOneKnownSuffixInPlace) {
    for (const stem_case &c : Stem_cases) {
        SCOPED_TRACE(c.stem);
        std::string text = c.stem;
        std::vector<char> stem(text.begin(), text.end());
        stem.push_back('\0');
        EXPECT_EQ(shorten_stem(stem.data()), c.short_suffix);
        EXPECT_STREQ(stem.data(), c.want);
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers for whole-program runs.

// Directories made by fixture_dir, removed when the test program ends.
static std::vector<std::string> Made_dirs;

struct remove_made_dirs : ::testing::Environment {
    void TearDown() override {
        for (const std::string &dir : Made_dirs) std::filesystem::remove_all(dir);
    }
};
[[maybe_unused]] static ::testing::Environment *const Cleanup =
    ::testing::AddGlobalTestEnvironment(new remove_made_dirs);

// A fresh, empty directory for one test (the process id keeps concurrent builds apart); the
// result is its name under the temp dir.
static std::string fixture_dir(const std::string &name) {
    std::string rel = "flow_" + std::to_string(getpid()) + "_" + name;
    std::string dir = ::testing::TempDir() + rel;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Made_dirs.push_back(dir);
    return rel;
}

// Writes text to the file `file` of the fixture directory `rel`; returns its full path.
static std::string put(const std::string &rel, const std::string &file, const std::string &text) {
    return write_fixture(rel + "/" + file, text);
}

static std::string dir_path(const std::string &rel) { return ::testing::TempDir() + rel; }

// The loading time replaced by T, so the load line compares exactly.
static std::string without_time(const std::string &out) {
    static const std::regex seconds(" in [0-9]+\\.[0-9][0-9] sec\n");
    return std::regex_replace(out, seconds, " in T sec\n");
}

// Standard output without the argument banner (the ###...### lines the parser writes first)
// and without the loading time.
static std::string body(const std::string &out) {
    static const std::regex banner("^(###[^\n]*###\n)+");
    return without_time(std::regex_replace(out, banner, "", std::regex_constants::format_first_only));
}

// Runs the learner in the fixture directory rel.
static program_result run_in(const std::string &rel, const args_t &args, const std::string &stdin_text = "") {
    return run_program(PROGRAM, args, dir_path(rel), stdin_text);
}

static const char PARAMETER_BLOCK[] =
    "option: trace level set to 1\n"
    "// parameter settings:\n"
    "//   no discretization\n"
    "//   disallow != tests in rules\n"
    "//   disallow !~ tests in rules\n"
    "//   ordering classes by increasing frequency\n"
    "//   expect noisy data\n"
    "//   optimize 2 time(s)\n"
    "//   max decompression is 64 bits\n"
    "//   rules cover 2 examples\n";

// The golf problem in both spellings, so every run shows which set of files it read: the
// long suffixes give 3 training and 2 test examples of play/stay, the short ones 4 and 1 of
// go/wait.
static const char GOLF_NAMES[] = "play, stay.\noutlook: sunny, rain.\ntemp: continuous.\n";
static const char GOLF_DATA[] = "sunny, 20, play.\nrain, 12.5, stay.\nsunny, 31, stay.\n";
static const char GOLF_TEST[] = "rain, 18, play.\nsunny, 25, stay.\n";
static const char GOLF_NAMES_LISTING[] = "play,stay.\noutlook:\tsunny, rain.\ntemp:\tcontinuous.\n";
static const char GOLF_GRAMMAR[] =  // the default grammar of golf
    "body --> body_conds.\n"
    "body_conds --> .\n"
    "body_conds --> cond,body_conds.\n"
    "cond --> cond_outlook.\n"
    "cond --> cond_temp.\n"
    "cond_outlook --> outlook='*'.\n"
    "cond_temp --> temp<='*'.\n"
    "cond_temp --> temp>='*'.\n";

static std::string golf_dir(const std::string &name) {
    std::string rel = fixture_dir(name);
    put(rel, "golf.names", GOLF_NAMES);
    put(rel, "golf.data", GOLF_DATA);
    put(rel, "golf.test", GOLF_TEST);
    return rel;
}

// ---------------------------------------------------------------------------------------------
// File names from the stem.

TEST(MainFlow, EveryStemSpellingReadsItsSetOfFiles) {
    std::string rel = golf_dir("suffixes");
    put(rel, "golf.nam", "go, wait.\nsky: clear, cloudy, grey.\n");
    put(rel, "golf.dat", "clear, go.\ncloudy, wait.\ngrey, wait.\nclear, go.\n");
    put(rel, "golf.tes", "grey, go.\n");
    const std::string long_read = std::string("// timing loading...\n") +
                                  "// loaded 3+2 examples 2 features 2 values in T sec\n" +
                                  GOLF_NAMES_LISTING;
    const std::string short_read =
        "// timing loading...\n"
        "// loaded 4+1 examples 1 features 3 values in T sec\n"
        "go,wait.\nsky:\tclear, cloudy, grey.\n";
    const struct {
        const char *stem;
        const std::string &want;
    } cases[] = {
        {"golf", long_read},      {"golf.names", long_read}, {"golf.NAMES", long_read},
        {"golf.data", long_read}, {"golf.DATA", long_read},  {"golf.nam", short_read},
        {"golf.NAM", short_read}, {"golf.dat", short_read},  {"golf.DAT", short_read},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stem);
        program_result r = run_in(rel, {"-v1", "-N", c.stem});
        EXPECT_EQ(body(r.out), PARAMETER_BLOCK + c.want);
        EXPECT_EQ(r.status, 0);
    }
}

// Cut to nothing, the stem would name the files .names and .data, which do not exist here.
TEST(MainFlow, SixCharacterStemIsNotShortened) {
    std::string rel = fixture_dir("dotnames");
    put(rel, ".names.names", "a, b.\nx: continuous.\n");
    put(rel, ".names.data", "1, a.\n2, b.\n");
    program_result r = run_in(rel, {"-N", ".names"});
    EXPECT_EQ(body(r.out), "a,b.\nx:\tcontinuous.\n");
    EXPECT_EQ(r.status, 0);
}

// -g names the grammar stem as given: it is not shortened with the file stem, and a missing
// file it names is reported, even when the text equals the file stem.
TEST(MainFlow, GrammarStemFollowsOptionG) {
    std::string rel = golf_dir("grammar_stem");
    put(rel, "golf.gram", "body --> cond_temp .\n");
    put(rel, "shape.data.gram", "body --> cond_outlook .\n");
    const std::string defaults = GOLF_GRAMMAR;
    const struct {
        args_t args;
        std::string want;
    } cases[] = {
        {{"-G", "golf.data"}, "body --> cond_temp.\ncond_temp --> temp<='*'.\ncond_temp --> temp>='*'.\n"},
        {{"-gshape.data", "-G", "golf.data"},
         "option: use grammar file 'shape.data.gram'\n"
         "body --> cond_outlook.\ncond_outlook --> outlook='*'.\n"},
        {{"-gnone", "-G", "golf"},
         "option: use grammar file 'none.gram'\n"
         "warning: can't open grammar file none.gram--using defaults\n" +
             defaults},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        program_result r = run_in(rel, c.args);
        EXPECT_EQ(body(r.out), c.want);
        EXPECT_EQ(r.status, 0);
    }

    std::string plain = golf_dir("grammar_missing");  // no golf.gram at all
    program_result r = run_in(plain, {"-G", "golf"});
    EXPECT_EQ(body(r.out), defaults);  // silent without -g
    r = run_in(plain, {"-ggolf", "-G", "golf"});
    EXPECT_EQ(body(r.out),
              "option: use grammar file 'golf.gram'\n"
              "warning: can't open grammar file golf.gram--using defaults\n" +
                  defaults);
}

// ---------------------------------------------------------------------------------------------
// Where the data come from.

TEST(MainFlow, OptionSReadsTrainingDataFromStandardInput) {
    std::string rel = golf_dir("stdin");  // golf.data exists but must not be read
    program_result r =
        run_in(rel, {"-s", "-v1", "-N", "golf"}, "sunny, 20, play.\nrain, x, stay.\ncloudy, 3, go.\n");
    EXPECT_EQ(body(r.out), std::string("option: read data from stdin\n") + PARAMETER_BLOCK +
                               "// timing loading...\n"
                               "standard input:2: value of field 1 should be continuous\n"
                               "// loaded 3+2 examples 2 features 3 values in T sec\n"
                               "play,stay,go.\n"
                               "outlook:\tsunny, rain, cloudy.\n"
                               "temp:\tcontinuous.\n");
    EXPECT_EQ(r.status, 0);

    // An empty standard input is a dataset of no examples, not a missing one.
    r = run_in(rel, {"-s", "-v1", "-N", "golf"});
    EXPECT_NE(body(r.out).find("// loaded 0+2 examples"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// Cross-validation takes its test folds from the training data: golf.test stays unread, so its
// class "fog" and value "mist" never reach the names.
TEST(MainFlow, CrossValidationDoesNotReadTheTestFile) {
    std::string rel = golf_dir("cross_validation");
    put(rel, "golf.test", "mist, 18, fog.\n");
    for (const char *option : {"-k3", "-l"}) {
        SCOPED_TRACE(option);
        program_result r = run_in(rel, {option, "-v1", "-N", "golf"});
        std::string out = body(r.out);
        EXPECT_NE(
            out.find("// loaded 3 examples 2 features 2 values in T sec\n" + std::string(GOLF_NAMES_LISTING)),
            std::string::npos)
            << out;
        EXPECT_EQ(r.status, 0);
    }
    program_result r = run_in(rel, {"-v1", "-N", "golf"});  // the file is there to be read
    EXPECT_NE(body(r.out).find("// loaded 3+1 examples 2 features 3 values in T sec\n"
                               "play,stay,fog.\n"),
              std::string::npos)
        << r.out;
}

// Names, data and test file each missing in turn; only the data are required.
TEST(MainFlow, MissingFiles) {
    const struct {
        const char *dir;
        std::vector<std::pair<const char *, std::string>> files;
        args_t args;
        const char *stdin_text;
        std::string want;  // standard output without the banner; empty: not compared
        int status;
    } cases[] = {
        {"no_names",
         {{"golf.data", "sunny, 20, play.\nrain, 12.5, stay.\n"}},
         {"-v1", "-N", "golf"},
         "",
         std::string(PARAMETER_BLOCK) + "// timing loading...\n"
                                        "warning: can't open names file golf.names\n"
                                        "// loaded 2 examples 2 features 2 values in T sec\n"
                                        "play,stay.\n"
                                        "a1:\tsunny, rain.\n"
                                        "a2:\tcontinuous.\n",
         0},
        {"no_data",
         {{"golf.names", GOLF_NAMES}, {"golf.test", GOLF_TEST}},
         {"-N", "golf"},
         "",
         "fatal: no training data!\n",
         1},
        // -s needs no data file
        {"no_data_but_stdin",
         {{"golf.names", GOLF_NAMES}, {"golf.test", GOLF_TEST}},
         {"-s", "-N", "golf.nam"},
         "clear, go.\n",
         "",
         0},
        {"nothing",
         {},
         {"golf.dat"},
         "",
         "warning: can't open names file golf.nam\nfatal: no training data!\n",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + c.args[0]);
        std::string rel = fixture_dir(c.dir);
        for (const auto &[file, text] : c.files) put(rel, file, text);
        program_result r = run_in(rel, c.args, c.stdin_text);
        if (!c.want.empty()) EXPECT_EQ(body(r.out), c.want);
        EXPECT_EQ(r.status, c.status);
    }
}

// A directory in place of a file, or a file whose reading fails, is a file that cannot be
// opened, with that file's consequence: never an empty file. /proc/self/mem fails with an I/O
// error when read from its start.
TEST(MainFlow, DirectoriesAndUnreadableFilesAreFilesThatCannotBeOpened) {
    const std::string no_names =
        "warning: can't open names file golf.names\n"
        "play,stay.\na1:\tsunny, rain.\na2:\tcontinuous.\n";
    const struct {
        const char *file;  // replaced by a directory or the failing file
        args_t args;
        std::string want;
        int status;
    } cases[] = {
        {"golf.names", {"-N", "golf"}, no_names, 0},
        {"golf.data", {"-N", "golf"}, "fatal: no training data!\n", 1},
        {"golf.test",
         {"-v1", "-N", "golf"},
         std::string(PARAMETER_BLOCK) +
             "// timing loading...\n// loaded 3 examples 2 features 2 values in T sec\n" + GOLF_NAMES_LISTING,
         0},
        {"golf.gram", {"-G", "golf"}, GOLF_GRAMMAR, 0},
        {"golf.gram",
         {"-ggolf", "-G", "golf"},
         std::string("option: use grammar file 'golf.gram'\n"
                     "warning: can't open grammar file golf.gram--using defaults\n") +
             GOLF_GRAMMAR,
         0},
        {"skip", {"-Xskip", "-N", "golf"}, "fatal: can't open forbidden natex file\n", 1},
    };
    for (const char *kind : {"directory", "read_error"}) {
        int k = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(kind) + " " + c.args[0] + " " + c.file);
            std::string rel = golf_dir(std::string("unreadable_") + kind + std::to_string(k++));
            std::string path = dir_path(rel) + "/" + c.file;
            std::filesystem::remove(path);
            if (std::string(kind) == "directory")
                std::filesystem::create_directory(path);
            else
                std::filesystem::create_symlink("/proc/self/mem", path);
            program_result r = run_in(rel, c.args);
            EXPECT_EQ(body(r.out), c.want);
            EXPECT_EQ(r.status, c.status);
        }
    }

    // Standard input: a directory, a failing file, and a stream that fails after one line.
    std::string rel = golf_dir("unreadable_stdin");
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const char line[] = "sunny, 20, play.\n";
    ASSERT_EQ(write(sockets[0], line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    // Closed with a byte it never read, the writing end resets the connection: the reader gets
    // the line, then an error where the end of the stream would be.
    ASSERT_EQ(write(sockets[1], "x", 1), 1);
    close(sockets[0]);
    const int inputs[] = {open(dir_path(rel).c_str(), O_RDONLY), open("/proc/self/mem", O_RDONLY),
                          sockets[1]};
    for (int fd : inputs) {
        SCOPED_TRACE(fd);
        ASSERT_GE(fd, 0);
        program_result r = run_program_fd(PROGRAM, {"-s", "-N", "golf"}, dir_path(rel), fd);
        close(fd);
        EXPECT_EQ(body(r.out), "option: read data from stdin\nfatal: no training data!\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(MainFlow, GrammarThatCannotBeCompletedIsFatal) {
    std::string rel = golf_dir("bad_grammar");
    put(rel, "golf.gram", "body --> cond, nowhere .\n");
    program_result r = run_in(rel, {"-G", "golf"});
    EXPECT_EQ(body(r.out),
              "error: undefined nonterminal nowhere\n"
              "error: grammar is incomplete\n"
              "fatal: error in loading grammar\n");
    EXPECT_EQ(r.status, 1);

    put(rel, "golf.gram", "body --> cond_wind .\n");
    r = run_in(rel, {"golf"});  // the run proper is never reached
    EXPECT_EQ(body(r.out),
              "error: undefined nonterminal cond_wind (wind not an attribute)\n"
              "error: grammar is incomplete\n"
              "fatal: error in loading grammar\n");
    EXPECT_EQ(r.status, 1);
}

// ---------------------------------------------------------------------------------------------
// The forbidden-bag file.

TEST(MainFlow, ForbiddenBagFile) {
    // Read before anything else: the names warning of this empty directory never comes.
    std::string rel = fixture_dir("forbid_missing");
    program_result r = run_in(rel, {"-Xskip", "-N", "golf"});
    EXPECT_EQ(body(r.out), "fatal: can't open forbidden natex file\n");
    EXPECT_EQ(r.status, 1);

    // Single-instance mode: bags are example numbers, so + 1 drops the second training line.
    rel = golf_dir("forbid_single");
    put(rel, "skip", "+ 1\n- 2\n");
    r = run_in(rel, {"-Xskip", "-v1", "-N", "golf"});
    EXPECT_EQ(body(r.out), std::string(PARAMETER_BLOCK) +
                               "// timing loading...\n"
                               "forbid=1\n"
                               "// Forbidden natex file read successfully\n"
                               "// loaded 2+2 examples 2 features 2 values in T sec\n" +
                               GOLF_NAMES_LISTING);
    EXPECT_EQ(r.status, 0);

    // Bags of a multiple-instance problem: bag 9's instances register neither value nor class.
    rel = fixture_dir("forbid_bags");
    put(rel, "pair.names", "yes, no.\ncolour: symbolic.\n");
    put(rel, "pair.data", "7, red, yes.\n9, blue, maybe.\n7, green, yes.\n9, blue, maybe.\n4, red, no.\n");
    put(rel, "skip", "+ 9\n");
    r = run_in(rel, {"-m", "-Xskip", "-v1", "-N", "pair"});
    EXPECT_EQ(body(r.out), std::string("Handling MIP problem\n") + PARAMETER_BLOCK +
                               "// timing loading...\n"
                               "forbid=9\n"
                               "// Forbidden natex file read successfully\n"
                               "// loaded 3 examples 1 features 2 values in T sec\n"
                               "yes,no.\n"
                               "colour:\tred, green.\n");
    EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------------------------------------
// Print-and-stop options, ends and statuses.

TEST(MainFlow, PrintOptionsStopAfterLoadingWithoutOutputFiles) {
    std::string rel = golf_dir("print");
    const std::string grammar = GOLF_GRAMMAR;
    const struct {
        args_t args;
        std::string out;  // whole standard output
    } cases[] = {
        {{"-G", "golf"}, "###3###\n###-G###\n###golf###\n" + grammar},
        {{"-N", "golf"}, std::string("###3###\n###-N###\n###golf###\n") + GOLF_NAMES_LISTING},
        {{"-N", "-G", "golf"}, "###4###\n###-N###\n###-G###\n###golf###\n" + grammar},  // -G wins
        // the names printed are those of the data too, the test file included
        {{"-!n", "-N", "golf"},
         "###4###\n###-!n###\n###-N###\n###golf###\n"
         "option: will allow inequality tests for nominal attributes\n"
         "option: will not allow inequality tests for set-valued attributes\n" +
             std::string(GOLF_NAMES_LISTING)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        program_result r = run_in(rel, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    put(rel, "golf.test", "cloudy, 18, play.\n");
    program_result r = run_in(rel, {"-N", "golf"});
    EXPECT_EQ(body(r.out), "play,stay.\noutlook:\tsunny, rain, cloudy.\ntemp:\tcontinuous.\n");
    EXPECT_FALSE(std::filesystem::exists(dir_path(rel) + "/golf.hyp"));
    EXPECT_FALSE(std::filesystem::exists(dir_path(rel) + "/golf.ntx"));
}

TEST(MainFlow, RunEndsWithStatusZero) {
    std::string rel = golf_dir("plain_run");
    for (const args_t &args : {args_t{"golf"}, args_t{"-R", "golf.data"}, args_t{"-k2", "golf"}}) {
        SCOPED_TRACE(args[0]);
        program_result r = run_in(rel, args);
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

// With -o the printout goes into the file and stdout gets the closing notice, on a normal end
// and on a fatal one alike.
TEST(MainFlow, ReplacementFileIsClosedAtEveryEnd) {
    std::string rel = golf_dir("redirect");
    std::string path = dir_path(rel) + "/result.txt";
    const struct {
        const char *stem;
        std::string file;  // what result.txt holds afterwards
        int status;
    } cases[] = {
        {"golf", GOLF_NAMES_LISTING, 0},
        {"nogolf", "warning: can't open names file nogolf.names\nfatal: no training data!\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stem);
        program_result r = run_in(rel, {"-oresult.txt", "-N", c.stem});
        EXPECT_EQ(without_stream_id(body(r.out)),
                  "!!!! redirecting stdout to ID !!!!\nreplacement file closed\n");
        EXPECT_EQ(read_file(path), c.file);
        EXPECT_EQ(r.status, c.status);
    }
}

// Twenty counted errors are tolerated; the twenty-first ends the whole run with status 1, after
// its own message, and the replacement file is closed on the way out.
TEST(MainFlow, TwentyFirstErrorEndsTheRun) {
    std::string rel = golf_dir("error_limit");
    std::string bad_lines, want;
    for (int line = 1; line <= 21; line++) {
        bad_lines += "sunny, warm, play.\n";
        want += "standard input:" + std::to_string(line) + ": value of field 1 should be continuous\n";
    }
    program_result r = run_in(rel, {"-s", "-oresult.txt", "-N", "golf"}, bad_lines);
    EXPECT_EQ(without_stream_id(body(r.out)),
              "option: read data from stdin\n!!!! redirecting stdout to ID !!!!\nreplacement file closed\n");
    EXPECT_EQ(read_file(dir_path(rel) + "/result.txt"), want + "error limit exceeded, goodbye\n");
    EXPECT_EQ(r.status, 1);

    bad_lines.erase(bad_lines.rfind("sunny"));  // twenty errors: the run goes on to -N
    r = run_in(rel, {"-s", "-N", "golf"}, bad_lines);
    EXPECT_EQ(body(r.out), "option: read data from stdin\n" +
                               want.substr(0, want.rfind("standard input:21")) + GOLF_NAMES_LISTING);
    EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------------------------------------
// Golden runs on the bundled examples. The expected files are checked in under
// tests/driver/golden/; to regenerate them on purpose, run this test with
// HALVIK_REGENERATE_GOLDEN=1 in the environment and review the diff.

static const std::string Golden_dir = std::string(EXAMPLES_DIR) + "/../tests/driver/golden/";

struct golden_case {
    const char *file;     // expected output, in Golden_dir
    const char *example;  // folder under examples/
    args_t args;
};

static const golden_case Golden_cases[] = {
    {"orchard_names.out", "orchard", {"-N", "orchard"}},
    {"orchard_grammar.out", "orchard", {"-v1", "-G", "orchard"}},
    {"orchard_default_grammar.out", "orchard", {"-!ns", "-gnone", "-G", "orchard"}},
    {"molecules_names.out", "molecules", {"-m", "-N", "molecules"}},
    {"molecules_grammar.out", "molecules", {"-m", "-v1", "-G", "molecules"}},
};

TEST(MainFlowGolden, ExamplesPrintTheirNamesAndGrammar) {
    const bool regenerate = std::getenv("HALVIK_REGENERATE_GOLDEN") != nullptr;
    for (const golden_case &c : Golden_cases) {
        SCOPED_TRACE(c.file);
        program_result r = run_program(PROGRAM, c.args, std::string(EXAMPLES_DIR) + "/" + c.example);
        EXPECT_EQ(r.status, 0);
        std::string got = without_time(r.out);
        std::string path = Golden_dir + c.file;
        if (regenerate) {
            FILE *f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr) << path;
            std::fwrite(got.data(), 1, got.size(), f);
            std::fclose(f);
            continue;
        }
        std::string want = read_file(path);
        ASSERT_FALSE(want.empty()) << "no expected file " << path;
        EXPECT_EQ(got, want);
    }
}
