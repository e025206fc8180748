// options.cpp -- the option parser, the echo of every option, the usage text, the checks made
// after the options, the parameter block and the choice of the file stem.
// The parser is deliberately minimal: an argument is always glued to its letter (-v2, -aentropy),
// so a separate element is never an argument and ends the options as the file stem would.
#include "driver/options.h"

#include <sys/stat.h>

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "driver/output_file.h"

static int Usage_shown = 0;  // 1 once print_usage has written the usage table

static const char PROGRAM_NAME[] = "tolvek";
static const char VERSION_TEXT[] = "V1 Release 2.4";

// ORDER USAGE: one entry a line, each written with "\n" after it.
// Scripts and the tests match the usage table as it stands: its French line, its spellings
// (antecedants, litteral, instanceZ), its tabs and its blanks.
static const char *const Usage_lines[] = {
    "syntax: tolvek [options] filestem",
    "  learn a ruleset from examples",
    "",
    "options are:",
    " -m       goes MiP !",
    " -H#      hazard : pourcentage de hazard dans le choix des premisses",
    " -v#      set trace level to #, which must be 0, 1, 2, or 3",
    " -n       expect noisy data (default)",
    " -c       expect clean data",
    " -kN      estimate error rate by N-fold cross-validation",
    " -l       estimate error rate via leave-one-out method",
    "           (ie N-fold cross-validation where N is training set size)",
    " -aORD    arrange classes in order ORD where ORD must be either",
    "              +freq---order by increasing frequency (the default)",
    "              -freq---order by decreasing frequency",
    "              mdl---order by description length of ruleset",
    "              given---order classes as listed in .names file",
    "\t\t\t\tentropy---no order - best choice for each rule",
    " -g str  use grammar file str.gram (rather than stem.gram)",
    " -s      read data file from stdin",
    "",
    "other options:",
    " -M #    use subsamples of size # in choosing tests",
    " -O #    perform # optimization passes",
    " -G      print completed grammar and exit",
    " -N      print names file and exit",
    " -R      randomize operation",
    " -D #    set max decompression",
    " -I#     discretize continuous attributes into # equal-frequency segments",
    " -!ns    allow/disallow negative tests in nominal/set valued attributes",
    "         ('negative' tests are != for nominals, !~ for sets)",
    " -S #    simplify hypothesis more (>1) or less (<1)",
    " -L #    set loss ratio to # (ratio=false-pos-cost/false-neg-cost),",
    "         where a 'positive' example is an instance of the minority class",
    " -F #    force rules to cover at least # examples",
    " -B #    boost # times (zero means don't boost)",
    " -oXYZ   forces outputs to go to XYZ file",
    " -r \t   allows rule-reordering",
    " -C\t   allows attribute-attribute comparison",
    " -ins    allows numerical or symbolical (with symbolic sets) improvements",
    " -f #\t   force refinement, but limit each rule to # antecedants",
    " -y\t   use kesso's entropy : (n+1)/(p*p+1)",
    " -X str  will load list of natex get rid of (only MIP)",
    " -V\t   use kesso's voting classification for cross-validation",
    " -zXYZ   will output covered instanceZ in file XYZ",
    " -A #\t   add best redundant litteral # times",
    " -E #    Specify MIP error",
    "",
    "default: ",
    "  tolvek -v0 -H0 -n -a+freq -O2 -D64 -!n -S0.5 -L1.0 -F2 -M+infty <filestem>",
    "",
};
// END ORDER USAGE
static_assert(std::size(Usage_lines) == 51);

int get_option(option_cursor_t *cursor, int argc, char **argv) {
    if (cursor->index == 0) cursor->index = 1;
    if (cursor->index >= argc) return -1;
    const char *element = argv[cursor->index];
    // "-" alone and one-character stems have no third character: their argument is empty
    // rather than whatever lies past the terminator.
    cursor->arg = element[0] != '\0' && element[1] != '\0' ? element + 2 : "";
    if (element[0] != '-') return -1;
    cursor->index++;
    // Unsigned, so a letter such as 0xFF cannot pass for the end of the options (-1).
    return static_cast<unsigned char>(element[1]);
}

void print_usage() {
    std::fprintf(Out, "Program: %s --- %s\n\n", PROGRAM_NAME, VERSION_TEXT);
    if (Usage_shown) return;
    Usage_shown = 1;
    for (const char *line : Usage_lines) std::fprintf(Out, "%s\n", line);
}

// Integer argument read like atoi (blanks, sign, digits; no digits gives 0), except that a
// number outside int is held at the nearest end instead of being undefined.
static int read_int(const char *text) {
    long n = std::strtol(text, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

// Real argument read like atof; strtod gives HUGE_VAL where atof would be undefined.
static double read_real(const char *text) { return std::strtod(text, nullptr); }

// Stores an owned copy of the -X or -z text in *slot (an empty text too). A name longer
// than FILE_NAME_MAX is refused rather than cut, so the run never touches a file it was not given.
static void set_file_name(char **slot, const char *what, const char *arg) {
    if (std::strlen(arg) > static_cast<size_t>(FILE_NAME_MAX))
        fatal_error("%s file name longer than %d characters", what, FILE_NAME_MAX);
    safe_free(*slot);
    *slot = copy_text(arg);  // an empty text names the file "", which cannot be opened
}

// The -o file's temporary file beside it, while there is one.
static pending_file_t Output_file;

static int settle_output_file(int keep) {
    if (keep) return finish_pending(&Output_file);
    discard_pending(&Output_file);
    return 1;
}

// -o: Out becomes the named file. An earlier replacement file is closed first (quietly: Out
// does not pass through stdout), so that a second -o of the same name does not leave two
// streams flushing over each other into one file.
// A regular file is written through a temporary file beside it, renamed onto it when the run
// ends (a signal or a failed write leaves the earlier file whole); a device or a FIFO, or a file
// in a folder where no temporary file can be made, is written itself. A file that exists
// already may be one the run reads (-op.data): its text is held back (in the temporary file, or
// else in an unnamed one) until the main flow has checked the inputs (see
// release_replacement_file).
static void redirect_output(const char *name) {
    // Scripts and the tests match both messages as they stand, extra line end included.
    if (name[0] == '\0') fatal_error("can't redirect stdout to \"\" filename\n");
    end_replacement_file(1);  // a held-back text goes to stdout: that file was never checked
    struct stat st;
    int exists = stat(name, &st) == 0;
    if (open_pending_temp(&Output_file, name)) {
        set_replacement_file(Output_file.stream, name, exists, settle_output_file);
    } else {
        discard_pending(&Output_file);
        FILE *file = exists ? std::tmpfile() : std::fopen(name, "w");
        if (file == nullptr) fatal_error("can't open stdout replacement file\n");
        set_replacement_file(file, name, exists, nullptr);
    }
    std::fprintf(stdout, "!!!! redirecting stdout to %p !!!!\n", static_cast<void *>(Out));
}

// -a: only the first character counts; anything unknown keeps the ordering in force.
static void set_class_order(settings_t *s, const char *text) {
    switch (text[0]) {
    case '+':
        s->Class_order = ORDER_INCREASING;
        std::fprintf(Out, "option: find rules for least frequent classes first\n");
        break;
    case '-':
        s->Class_order = ORDER_DECREASING;
        std::fprintf(Out, "option: find rules for most frequent classes first\n");
        break;
    case 'e':
    case 'E':
        s->Class_order = ORDER_ENTROPY;
        std::fprintf(Out, "option: find rules for classes according to entropy\n");
        break;
    case 'g':
    case 'G':
        s->Class_order = ORDER_GIVEN;
        std::fprintf(Out, "option: use class ordering given in names file\n");
        break;
    case 'm':
    case 'M':
        s->Class_order = ORDER_MDL;
        std::fprintf(Out, "option: choose ordering of classes using MDL\n");
        break;
    default:
        // The echo lines are matched by users' scripts and the golden outputs as they stand: this one
        // names -o for -a and has a double blank.
        report_warning("bad -o argument: use '+freq', '-freq', 'entropy', 'given'  or 'mdl'");
        break;
    }
}

// -L r: the loss ratio r = FP cost / FN cost, scaled so that the two costs add up to 2.
//   r = 1 -> 1:1     r = 3 -> 1.5:0.5     r = 0 -> 0:2     r = 1e308 -> 2:2e-308
// A negative ratio makes one cost negative, -1 divides by zero, and inf or nan give nan costs:
// every later description length would be meaningless, so these stop the run here.
// FP cost is 2 * (r / (r + 1)), not 2r / (r + 1): doubling is exact, so the two agree to the
// bit, but 2r overflows to an infinite cost for a finite r above half the largest double.
static void set_loss_ratio(settings_t *s, double r) {
    if (!(r >= 0.0) || std::isinf(r)) fatal_error("argument to -L must be a non-negative number");
    s->FP_cost = 2.0 * (r / (r + 1.0));
    s->FN_cost = 2.0 / (r + 1.0);
    std::fprintf(Out, "option: ratio of cost of FP to cost of FN is %g:%g\n", s->FP_cost, s->FN_cost);
}

// Applies one option letter that sets a learning setting (its argument arg) and writes its echo
// line to Out; false for a letter of another kind.
static bool apply_learning_option(int letter, const char *arg, settings_t *s) {
    int n = 0;
    switch (letter) {
    case '!':
        // Letters only switch the flags on: a later -! can never take a permission back.
        for (const char *c = arg; *c != '\0'; c++) {
            if (*c == 'n' || *c == 'N') s->Allow_neq_nominal = 1;
            if (*c == 's' || *c == 'S') s->Allow_neq_set = 1;
        }
        std::fprintf(Out, "option: %s allow inequality tests for nominal attributes\n",
                     s->Allow_neq_nominal ? "will" : "will not");
        std::fprintf(Out, "option: %s allow inequality tests for set-valued attributes\n",
                     s->Allow_neq_set ? "will" : "will not");
        return true;
    case 'A':
        s->Redundant_literals = read_int(arg);
        // Matched as it stands by scripts and the golden outputs, "litterals" included.
        std::fprintf(Out, "option: adding %d redundant litterals\n", s->Redundant_literals);
        return true;
    case 'C':
        s->Attribute_comparison = 1;
        // Matched as it stands by scripts and the golden outputs, the blank before the colon included.
        std::fprintf(Out, "option : allow attribute comparison\n");
        return true;
    case 'D':
        s->Max_decompression = read_real(arg);
        if (std::isnan(s->Max_decompression)) fatal_error("argument to -D must be a number");
        std::fprintf(Out, "option: max decompression is %g\n", s->Max_decompression);
        return true;
    case 'E':
        s->MIP_error = read_real(arg);
        // A chance that an instance fails to explain its bag.
        if (!(s->MIP_error >= 0.0 && s->MIP_error < 1.0))
            fatal_error("argument to -E must be at least 0 and below 1");
        // Matched as it stands by scripts and the golden outputs, the blank before the colon included.
        std::fprintf(Out, "option : MIP error = %g\n", s->MIP_error);
        return true;
    case 'F':
        n = read_int(arg);
        s->Min_coverage = n >= 2 ? n : 1;
        std::fprintf(Out, "option: rules must cover %d example(s)\n", s->Min_coverage);
        return true;
    case 'H':
        s->Hazard = read_int(arg);
        if (s->Hazard < 0 || s->Hazard > 100)
            fatal_error("argument to -H must be a percentage from 0 to 100");
        std::fprintf(Out, "option: hazard = %d\n", s->Hazard);
        return true;
    case 'I':
        s->Discretize_intervals = read_int(arg);
        // Matched as it stands by scripts and the golden outputs, though it names -i for -I.
        if (s->Discretize_intervals < 0) fatal_error("argument to -i must be a positive integer or 0");
        if (s->Discretize_intervals == 0)
            std::fprintf(Out, "option: no discretization\n");
        else
            std::fprintf(Out, "option: discretize into %d intervals\n", s->Discretize_intervals);
        return true;
    case 'L':
        set_loss_ratio(s, read_real(arg));
        return true;
    case 'M':
        s->Max_sample = read_int(arg);
        if (s->Max_sample < 0) fatal_error("argument to -M must be a positive integer or 0");
        std::fprintf(Out, "option: max subsample is %d\n", s->Max_sample);
        return true;
    case 'O':
        s->Optimizations = read_int(arg);
        if (s->Optimizations < 0) fatal_error("argument to -O must be a positive integer or 0");
        std::fprintf(Out, "option: optimize %d time(s)\n", s->Optimizations);
        return true;
    case 'S':
        s->Theory_cost_factor = read_real(arg);
        if (!(s->Theory_cost_factor >= 0.0) || std::isinf(s->Theory_cost_factor))
            fatal_error("argument to -S must be a non-negative number");
        std::fprintf(Out, "option: multiply coding cost of theory by %g\n", s->Theory_cost_factor);
        return true;
    case 'V':
        s->Vote_classification = 1;
        return true;
    case 'a':
        set_class_order(s, arg);
        return true;
    case 'c':
        s->Noisy = 0;
        std::fprintf(Out, "option: data is clean\n");
        return true;
    case 'f':
        s->Force_refinement = read_int(arg);
        if (s->Force_refinement < 0) fatal_error("argument to -f must be a positive integer or 0");
        std::fprintf(Out, "Forcing refinement (max antec=%d).\n", s->Force_refinement);
        return true;
    case 'i':
        // Only the first two characters are looked at, and only those that are there.
        for (int k = 0; k < 2 && arg[k] != '\0'; k++) {
            if (arg[k] == 'n') s->Improve_numerical = 1;
            if (arg[k] == 's') s->Improve_symbolic = 1;
        }
        // Matched as it stands by scripts and the golden outputs: both blanks stay when a kind is off
        // ("allow numerical  improvements").
        std::fprintf(Out, "allow %s %s improvements\n", s->Improve_numerical ? "numerical" : "",
                     s->Improve_symbolic ? "symbolic" : "");
        return true;
    case 'j':
        // Says nothing: the threads change no output, so a run reads the same at any count.
        s->Threads = read_int(arg);
        if (s->Threads < 1) fatal_error("argument to -j must be a positive integer");
        return true;
    case 'm':
        s->MIP = 1;
        std::fprintf(Out, "Handling MIP problem\n");
        return true;
    case 'n':
        s->Noisy = 1;
        std::fprintf(Out, "option: data is noisy\n");
        return true;
    case 'r':
        s->Reorder_rules = 1;
        std::fprintf(Out, "Reordering rules.\n");
        return true;
    case 'v':
        s->Trace_level = read_int(arg);
        std::fprintf(Out, "option: trace level set to %d\n", s->Trace_level);
        return true;
    case 'y':
        s->My_entropy = 1;
        std::fprintf(Out, "Using my entropy\n");
        return true;
    default:
        return false;
    }
}

// Applies one option letter that steers the run, or ends the run on -h and on an unknown letter.
static void apply_run_option(int letter, const char *arg, run_options_t *run) {
    switch (letter) {
    case 'B':
        run->boost = read_int(arg);
        std::fprintf(Out, "option: boost %d times\n", run->boost);
        break;
    case 'G':
        run->print_grammar = 1;
        break;
    case 'N':
        run->print_names = 1;
        break;
    case 'R':
        run->random_seed = 1;
        std::fprintf(Out, "option: will set random seed from clock\n");
        break;
    case 'X':
        set_file_name(&run->forbidden_file, "forbidden natex", arg);
        break;
    case 'g':
        safe_free(run->grammar_stem);
        run->grammar_stem = copy_text(arg);
        std::fprintf(Out, "option: use grammar file '%s.gram'\n", run->grammar_stem);
        break;
    case 'k':
        run->cross_validate = 1;
        run->folds = read_int(arg);
        if (run->folds < 0) fatal_error("argument to -k must be a positive integer or 0");
        std::fprintf(Out, "option: %d-fold cross-validation\n", run->folds);
        break;
    case 'l':
        run->cross_validate = 1;
        run->folds = 0;
        std::fprintf(Out, "option: leave-one-out cross-validation\n");
        break;
    case 'o':
        redirect_output(arg);
        break;
    case 's':
        run->data_from_stdin = 1;
        std::fprintf(Out, "option: read data from stdin\n");
        break;
    case 'z':
        set_file_name(&run->covered_file, "covered instance", arg);
        break;
    case 'h':
        print_usage();
        close_replacement_file();
        end_program(0);
    default:
        // Every other character, the one after a lone "-" or "--" included.
        print_usage();
        fatal_error("option not implemented");
    }
}

// The settings in force, for a trace of the run; flushed so it shows before long work starts.
static void write_parameter_block(const settings_t *s, const run_options_t *run) {
    static const char *const Order_texts[] = {
        "ordering given in .names file", "MDL heuristic", "increasing frequency",
        "decreasing frequency",          "entropy",
    };
    static_assert(std::size(Order_texts) == ORDER_ENTROPY + 1);
    assert(s->Class_order >= ORDER_GIVEN && s->Class_order <= ORDER_ENTROPY);

    std::fprintf(Out, "// parameter settings:\n");
    if (s->Discretize_intervals == 0)
        std::fprintf(Out, "//   no discretization\n");
    else
        std::fprintf(Out, "//   discretize into %d intervals\n", s->Discretize_intervals);
    if (s->Max_sample != 0) std::fprintf(Out, "//   use subsamples of %d examples\n", s->Max_sample);
    std::fprintf(Out, "//   %s != tests in rules\n", s->Allow_neq_nominal ? "allow" : "disallow");
    std::fprintf(Out, "//   %s !~ tests in rules\n", s->Allow_neq_set ? "allow" : "disallow");
    std::fprintf(Out, "//   ordering classes by %s\n", Order_texts[s->Class_order]);
    std::fprintf(Out, "//   expect %s data\n", s->Noisy ? "noisy" : "clean");
    if (s->Noisy) {
        std::fprintf(Out, "//   optimize %d time(s)\n", s->Optimizations);
        std::fprintf(Out, "//   max decompression is %g bits\n", s->Max_decompression);
    }
    std::fprintf(Out, "//   rules cover %d examples\n", s->Min_coverage);
    if (run->boost != 0) std::fprintf(Out, "//   boost %d times\n", run->boost);
    std::fflush(Out);
}

void parse_command_line(int argc, char **argv, settings_t *settings, run_options_t *run) {
    Out = stdout;
    *settings = default_settings();
    *run = {};
    run->folds = 5;
    option_cursor_t cursor = {.index = 0, .arg = ""};

    // The argument banner goes to the process's stdout even when -o comes later.
    std::fprintf(stdout, "###%d###\n", argc);
    for (int i = 1; i < argc; i++) std::fprintf(stdout, "###%s###\n", argv[i]);

    for (int letter; (letter = get_option(&cursor, argc, argv)) != -1;)
        if (!apply_learning_option(letter, cursor.arg, settings)) apply_run_option(letter, cursor.arg, run);

    if (settings->Reorder_rules && settings->Class_order == ORDER_ENTROPY) {
        // Closed first, so this message lands on stdout.
        close_replacement_file();
        fatal_error("cannot use both options 'reorder_rules' and 'class_ordering=entropy_ordering'");
    }
    if (settings->Trace_level >= 1) write_parameter_block(settings, run);

    if (cursor.index >= argc) {
        print_usage();
        fatal_error("no file stem specified");
    }
    run->file_stem = copy_text(argv[cursor.index++]);
    // Without -g both stems are one text, so shortening the file stem shortens both.
    if (run->grammar_stem == nullptr) run->grammar_stem = run->file_stem;
    if (cursor.index < argc) report_warning("not all arguments were used: %s ...", argv[cursor.index]);
}

void free_run_options(run_options_t *run) {
    if (run->grammar_stem != run->file_stem) safe_free(run->grammar_stem);
    safe_free(run->file_stem);
    safe_free(run->forbidden_file);
    safe_free(run->covered_file);
    *run = {};
}
