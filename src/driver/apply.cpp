// apply.cpp -- tolvek-apply's command line, its reading of the three inputs, its lines and its
// summary.
// Every decision is the learner's: the deciding rule is the first that covers the example
// (deciding_rule), in multiple-instance mode the first that covers one instance of the bag,
// taken as the learner's bag counts take it; the error line is the learner's own function. The
// confidence uses only the hypothesis file, never the classes of the data it scores, so that
// cases without a class can be ranked and a ROC curve drawn from held-out data is sound.
#include "driver/apply.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/bags.h"
#include "data/loader.h"
#include "data/names.h"
#include "driver/companion.h"
#include "driver/importance.h"
#include "driver/main_flow.h"
#include "driver/options.h"
#include "driver/output_file.h"
#include "driver/run.h"
#include "learn/hypothesis_file.h"
#include "rules/rule.h"
#include "stats/coverage.h"

// ORDER USAGE: one entry a line.
static const char *const Apply_usage_lines[] = {
    "usage: tolvek-apply [-m] [-c] [-o file] stem [datafile]",
    "       tolvek-apply --importance [-o file] stem",
    "  classify the examples of datafile with the rules the learner wrote to stem.hyp",
    "  (names from stem.names; datafile defaults to stem.test; \"-\" reads standard input)",
    "",
    "options are:",
    " -m, --multiple-instance  multiple-instance data (a bag number first on every line):",
    "                          one line per bag",
    " -c, --csv                write CSV with a header row; the error rate and matrix go to",
    "                          standard error",
    " -o, --output=file        write to file instead of standard output",
    " -h, --help               print this text and exit",
    "     --version            print the program's version and build and exit",
    "     --importance         print each attribute's importance in stem.hyp instead of",
    "                          classifying (see tolvek-export(1))",
    "",
    "one line per example: its number (its place in datafile, from 1; with -m the bag",
    "number), the predicted class, the deciding rule (its line in stem.hyp, from 1; 0 for",
    "the default rule) and the confidence (p+1)/(p+n+k), where p and n are the counts that",
    "stem.hyp gives that rule and k is the number of classes in the names file.",
    "thresholds are applied as stem.hyp writes them (\"%g\": six significant digits).",
    "when examples carry a known class (\"?\" for none), the test error rate follows as the",
    "learner writes it, then the confusion matrix (rows: actual class; weights of examples,",
    "of bags with -m). messages go to standard error; the status is 1 after any error in",
    "the input, even when every example could be classified.",
};
static_assert(std::size(Apply_usage_lines) == 25);

static void print_apply_usage() {
    for (const char *line : Apply_usage_lines) std::printf("%s\n", line);
}

void parse_apply_command_line(int argc, char **argv, apply_options_t *o) {
    *o = apply_options_t{};
    enum { VERSION_OPTION = 256, IMPORTANCE_OPTION };
    static const option Long_options[] = {{"multiple-instance", no_argument, nullptr, 'm'},
                                          {"csv", no_argument, nullptr, 'c'},
                                          {"output", required_argument, nullptr, 'o'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, VERSION_OPTION},
                                          {"importance", no_argument, nullptr, IMPORTANCE_OPTION},
                                          {nullptr, 0, nullptr, 0}};
    opterr = 0;  // the messages are ours, on the diagnostics stream
    optind = 0;  // 0 starts getopt afresh
    for (int c; (c = getopt_long(argc, argv, ":mco:h", Long_options, nullptr)) != -1;) {
        switch (c) {
        case 'm':
            o->mip = 1;
            break;
        case 'c':
            o->csv = 1;
            break;
        case 'o':
            if (optarg[0] == '\0') fatal_error("option -o needs a file name");
            safe_free(o->output);
            o->output = copy_text(optarg);
            break;
        case 'h':
            print_apply_usage();
            end_program(0);
        case VERSION_OPTION:
            print_companion_version("tolvek-apply");
            end_program(0);
        case IMPORTANCE_OPTION:
            o->importance = 1;
            break;
        case ':':
            fatal_error("option -o needs a file name");
        default:
            companion_unknown_option("tolvek-apply", argv);
        }
    }
    if (optind >= argc) companion_usage_error("tolvek-apply", "no file stem given", "");
    o->stem = copy_text(argv[optind++]);
    if (optind < argc) o->data_file = copy_text(argv[optind++]);
    if (optind < argc) companion_usage_error("tolvek-apply", "unexpected argument ", argv[optind]);
}

void free_apply_options(apply_options_t *o) {
    safe_free(o->output);
    safe_free(o->stem);
    safe_free(o->data_file);
    *o = apply_options_t{};
}

// ---- classifying

// One line of output: an example, or a bag with the instance that the learner's bag counts
// take its class and weight from (the first instance the deciding rule covers, or the bag's
// first instance when the default rule decides).
struct verdict_t {
    int number;                // the example's place in the file from 1, or the bag number
    int rule;                  // position of the deciding rule, -1 for the default rule
    const example_t *witness;  // the example, or the bag's instance that counts
};
static_assert(std::is_trivially_copyable_v<verdict_t>);

static void single_verdicts(const concept_t *h, const vec_t *data, vec_t *verdicts) {
    const example_t *e = dataset_examples(data);
    for (int i = 0; i < vmax(data); i++) {
        // The loader numbers examples in reading order, from 0 for the first file loaded.
        verdict_t v = {.number = e[i].natex_index + 1, .rule = deciding_rule(h, &e[i]), .witness = &e[i]};
        vpush(verdicts, &v);
    }
}

// Bags in the order of their first instance; each goes to the first rule in decision order
// that covers one of its instances, as in the learner's bag counts.
static void bag_verdicts(const concept_t *h, const vec_t *data, vec_t *verdicts) {
    const example_t *e = dataset_examples(data);
    int n = vmax(data), bags = max_natex() + 1;
    if (n == 0) return;
    // The instances grouped by bag, each bag's in file order.
    int *start = new_int_array(bags + 1, 0), *order = new_int_array(n, 0), *fill = new_int_array(bags, 0);
    for (int i = 0; i < n; i++) start[e[i].natex_index + 1]++;
    for (int b = 0; b < bags; b++) start[b + 1] += start[b];
    for (int i = 0; i < n; i++) order[start[e[i].natex_index] + fill[e[i].natex_index]++] = i;
    for (int i = 0; i < n; i++) {
        int b = e[i].natex_index;
        if (order[start[b]] != i) continue;  // not the bag's first instance
        verdict_t v = {.number = bag_number(b), .rule = -1, .witness = &e[i]};
        for (int k = 0; k < vmax(h->rules) && v.rule < 0; k++) {
            const vec_t *antec = vref(rule_t, h->rules, k)->antec;
            for (int j = start[b]; j < start[b + 1]; j++) {
                if (!covers_instance(antec, e[order[j]].inst)) continue;
                v.rule = k;
                v.witness = &e[order[j]];
                break;
            }
        }
        vpush(verdicts, &v);
    }
    safe_free(start);
    safe_free(order);
    safe_free(fill);
}

// The class of an example when the data give one: a class symbol, not "?" or a number.
static const symbol_t *known_class(const example_t *e) {
    const symbol_t *s = e->cls.sym;
    return s != nullptr && s->type == SYM_CLASS ? s : nullptr;
}

// ---- writing

// A name as a CSV field: in double quotes, its own doubled, when it holds one of , " CR LF.
static void write_csv_name(FILE *stream, const char *name) {
    if (std::strpbrk(name, ",\"\r\n") == nullptr) {
        std::fputs(name, stream);
        return;
    }
    std::fputc('"', stream);
    for (const char *c = name; *c != '\0'; c++) {
        if (*c == '"') std::fputc('"', stream);
        std::fputc(*c, stream);
    }
    std::fputc('"', stream);
}

static void write_verdicts(FILE *stream, const concept_t *h, const vec_t *verdicts, int csv, int classes,
                           int bags) {
    if (csv) std::fputs(bags ? "bag,class,rule,confidence\n" : "example,class,rule,confidence\n", stream);
    for (int i = 0; i < vmax(verdicts); i++) {
        const verdict_t *v = vref(verdict_t, verdicts, i);
        const symbol_t *cls = h->default_class.sym;
        double p = h->default_p, n = h->default_n;
        if (v->rule >= 0) {
            const rule_t *r = vref(rule_t, h->rules, v->rule);
            cls = r->cl;
            p = r->p;
            n = r->n;
        }
        // Laplace's estimate of the chance that the rule's class is right.
        double confidence = (p + 1) / (p + n + classes);
        if (csv) {
            std::fprintf(stream, "%d,", v->number);
            write_csv_name(stream, cls->name);
            std::fprintf(stream, ",%d,%g\n", v->rule + 1, confidence);
        } else {
            std::fprintf(stream, "%d ", v->number);
            print_symbol(stream, cls);
            std::fprintf(stream, " %d %g\n", v->rule + 1, confidence);
        }
    }
}

// Width of a symbol written with print_symbol.
static int symbol_width(const symbol_t *s) {
    return static_cast<int>(std::strlen(s->name)) + (needs_quotes(s->name) ? 2 : 0);
}

static void pad(FILE *stream, int blanks) {
    for (; blanks > 0; blanks--) std::fputc(' ', stream);
}

// The matrix of weights cells[actual * k + predicted] over the k classes of Classes: the
// actual classes down, the predicted ones across, names as print_symbol writes them, numbers
// with "%g" right-aligned, two blanks between columns.
static void write_confusion_matrix(FILE *stream, const double *cells, int k) {
    const atom_t *c = static_cast<const atom_t *>(loaded_classes()->data);
    int *width = new_int_array(k, 0), first = 0;
    for (int a = 0; a < k; a++) {
        if (symbol_width(c[a].sym) > first) first = symbol_width(c[a].sym);
        width[a] = symbol_width(c[a].sym);
    }
    for (int a = 0; a < k; a++)
        for (int p = 0; p < k; p++) {
            int w = std::snprintf(nullptr, 0, "%g", cells[a * k + p]);
            if (w > width[p]) width[p] = w;
        }
    std::fputs("Confusion matrix (rows: actual class, columns: predicted class):\n", stream);
    pad(stream, first);
    for (int p = 0; p < k; p++) {
        pad(stream, 2 + width[p] - symbol_width(c[p].sym));
        print_symbol(stream, c[p].sym);
    }
    std::fputc('\n', stream);
    for (int a = 0; a < k; a++) {
        print_symbol(stream, c[a].sym);
        pad(stream, first - symbol_width(c[a].sym));
        for (int p = 0; p < k; p++) std::fprintf(stream, "  %*g", width[p], cells[a * k + p]);
        std::fputc('\n', stream);
    }
    safe_free(width);
}

// The error line and the matrix over the examples (bags) with a known class; nothing when
// there is none.
static void write_summary(FILE *stream, concept_t *h, const vec_t *data, const vec_t *verdicts, int bags) {
    // The examples with a class, for the learner's error line: an example without one is
    // neither right nor wrong.
    vec_t *known = new_vec(sizeof(example_t), vmax(data) > 0 ? vmax(data) : 1);
    const example_t *e = dataset_examples(data);
    for (int i = 0; i < vmax(data); i++)
        if (known_class(&e[i]) != nullptr) vpush(known, &e[i]);
    if (vmax(known) > 0) {
        print_test_error(stream, h, known, bags, nullptr);
        int k = loaded_class_count();
        double *cells = static_cast<double *>(
            checked_calloc(static_cast<size_t>(k) * static_cast<size_t>(k), sizeof(double)));
        for (int i = 0; i < vmax(verdicts); i++) {
            const verdict_t *v = vref(verdict_t, verdicts, i);
            const symbol_t *actual = known_class(v->witness);
            if (actual == nullptr) continue;
            const symbol_t *predicted =
                v->rule >= 0 ? vref(rule_t, h->rules, v->rule)->cl : h->default_class.sym;
            cells[actual->indx * k + predicted->indx] += v->witness->weight;
        }
        write_confusion_matrix(stream, cells, k);
        safe_free(cells);
    }
    free_vec(known);  // the examples' values belong to data
}

// ---- the run

// --importance: the table of h to standard output or the -o file; frees h and the two texts.
static void run_importance(apply_options_t *o, concept_t *h, char *names_file, char *hyp_file) {
    pending_file_t file;
    const char *inputs[] = {names_file, hyp_file};
    print_importance_table(open_result(&file, o->output, inputs, std::size(inputs), stdout), h);
    if (o->output != nullptr) commit_pending(&file);
    free_read_hypothesis(h);
    safe_free(names_file);
    safe_free(hyp_file);
}

int run_apply(apply_options_t *o) {
    int short_suffix = shorten_stem(o->stem);
    char *names_file = join_texts(o->stem, short_suffix ? ".nam" : ".names");
    char *hyp_file = join_texts(o->stem, ".hyp");
    int from_stdin = o->data_file != nullptr && std::strcmp(o->data_file, "-") == 0;
    char *data_file = o->data_file == nullptr ? join_texts(o->stem, short_suffix ? ".tes" : ".test")
                      : from_stdin            ? nullptr
                                              : copy_text(o->data_file);

    if (!load_names(names_file)) fatal_error("no classes and attributes from names file %s", names_file);
    int classes = loaded_class_count();
    int opened;
    concept_t *h = read_hypothesis_file(hyp_file, &opened);
    if (!opened) fatal_error("can't open hypothesis file %s", hyp_file);
    if (h == nullptr) fatal_error("hypothesis file %s does not fit the names", hyp_file);
    if (o->importance) {
        // The table needs no data: names and hypothesis are all it reads.
        safe_free(data_file);
        data_file = nullptr;
        run_importance(o, h, names_file, hyp_file);
        return 0;
    }
    vec_t *data = load_data(data_file, o->mip);
    if (data == nullptr) fatal_error("can't open data file %s", from_stdin ? "standard input" : data_file);
    // Examples written with "?" for their class made it a class; it means no class here.
    drop_missing_class(classes);

    vec_t *verdicts = new_vec(sizeof(verdict_t), 16);
    if (o->mip)
        bag_verdicts(h, data, verdicts);
    else
        single_verdicts(h, data, verdicts);

    pending_file_t file = {};
    FILE *stream = stdout;
    if (o->output != nullptr) {
        const char *inputs[] = {names_file, hyp_file, data_file};
        if (is_input_of_run(o->output, inputs, std::size(inputs), from_stdin))
            fatal_error("output file %s is also an input of the run", o->output);
        if (!open_pending(&file, o->output)) fatal_error("can't open output file %s", o->output);
        stream = file.stream;
    }
    write_verdicts(stream, h, verdicts, o->csv, classes, o->mip);
    // CSV stays one table: the summary goes beside it.
    write_summary(o->csv ? stderr : stream, h, data, verdicts, o->mip);
    if (o->output != nullptr) commit_pending(&file);

    free_vec(verdicts);
    free_dataset(data);
    free_hypothesis(h);
    safe_free(h);
    safe_free(names_file);
    safe_free(hyp_file);
    safe_free(data_file);
    // The examples of a bad line were classified as the loader read them; the lines stand, but
    // a script must not take the run for a clean one.
    if (Error_count > 0) {
        std::fprintf(Out, "%d error%s in the input: the examples were classified as read\n", Error_count,
                     Error_count > 1 ? "s" : "");
        return 1;
    }
    return 0;
}
