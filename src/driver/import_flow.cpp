// import_flow.cpp -- tolvek-import's command line and its one pass from table to files.
#include "driver/import_flow.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/table.h"
#include "data/table_arff.h"
#include "data/table_csv.h"
#include "data/table_export.h"
#include "data/table_split.h"
#include "driver/output_file.h"

void print_import_usage() {
    std::fputs(
        "usage: tolvek-import [--class NAME] [--no-header] [--test-fraction F [--seed S]] table stem\n"
        "Reads table.csv or table.arff and writes stem.names and stem.data for the learner.\n"
        "  --class NAME       the class column, by name or by number from 1 (default: the last)\n"
        "  --no-header        the CSV table has no header row; its columns are called a1, a2, ...\n"
        "  --test-fraction F  put a stratified random share F (0 < F < 1) of the rows in stem.test\n"
        "  --seed S           seed of that choice, 0 to 4294967295 (default 1)\n"
        "  -h, --help         this text\n",
        Out);
}

// Advances the caller's index past the value, so the loop in parse_import_options does not read it
// again as an argument. The value is taken whatever it looks like: "--class --no-header" asks for
// a class column called "--no-header". The text returned belongs to argv and is not a copy.
static const char *option_argument(int argc, char **argv, int *i) {
    if (*i + 1 >= argc) fatal_error("option %s needs an argument", argv[*i]);
    return argv[++*i];
}

static double parse_fraction(const char *text) {
    char *end;
    double f = std::strtod(text, &end);
    // end == text means that no number was found, *end that something follows it, as in "0.2x".
    // The range test is written as a negation so that "nan", which strtod accepts, is refused too:
    // every comparison with it is false.
    if (end == text || *end != '\0' || !(f > 0 && f < 1))
        fatal_error("argument to --test-fraction must be a number above 0 and below 1");
    return f;
}

static uint32_t parse_seed(const char *text) {
    uint64_t s = 0;
    size_t len = std::strlen(text);
    // At most ten digits get through, so the sum below stays under 10^10 and cannot overflow 64
    // bits. strspn refuses signs, spaces and points, which a library conversion might let pass.
    if (len == 0 || len > 10 || std::strspn(text, "0123456789") != len)
        fatal_error("argument to --seed must be an integer from 0 to 4294967295");
    for (size_t i = 0; i < len; i++) s = s * 10 + static_cast<uint64_t>(text[i] - '0');
    // Ten digits can still be too many for the seed: 4294967296 passes the length test and is
    // stopped here, before the cast would turn it into 0.
    if (s > UINT32_MAX) fatal_error("argument to --seed must be an integer from 0 to 4294967295");
    return static_cast<uint32_t>(s);
}

// Options and the two positional arguments may come in any order, and a repeated option keeps its
// last value. Arguments are judged from left to right, so a bad one before -h ends the run with an
// error instead of the usage.
void parse_import_options(int argc, char **argv, import_options_t *o) {
    *o = import_options_t{.class_name = nullptr,
                          .header = 1,
                          .fraction = 0,
                          .seed = 1,
                          .seed_given = 0,
                          .table = nullptr,
                          .stem = nullptr};
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            print_import_usage();
            end_program(0);
        } else if (std::strcmp(a, "--class") == 0) {
            o->class_name = option_argument(argc, argv, &i);
        } else if (std::strcmp(a, "--no-header") == 0) {
            o->header = 0;
        } else if (std::strcmp(a, "--test-fraction") == 0) {
            o->fraction = parse_fraction(option_argument(argc, argv, &i));
        } else if (std::strcmp(a, "--seed") == 0) {
            o->seed = parse_seed(option_argument(argc, argv, &i));
            o->seed_given = 1;
        } else if (a[0] == '-' && a[1] != '\0') {
            // A lone "-" does not come here; it counts as a positional argument.
            fatal_error("unknown option %s (tolvek-import -h lists the options)", a);
        } else if (positional == 0) {
            o->table = a;
            positional++;
        } else if (positional == 1) {
            o->stem = a;
            positional++;
        } else {
            fatal_error("too many arguments: give a table and a file stem");
        }
    }
    if (positional < 2)
        fatal_error("give a table (.csv or .arff) and a file stem (tolvek-import -h shows how)");
    // parse_fraction never returns 0, so a fraction of 0 can only mean that the option was absent.
    // The test waits until the loop is over because --seed may come before --test-fraction.
    if (o->seed_given && o->fraction == 0) fatal_error("--seed needs --test-fraction");
}

// Whether path ends with the extension ext (lower case, with its "."), in any case.
static bool has_extension(const char *path, const char *ext) {
    size_t n = std::strlen(path), e = std::strlen(ext);
    // Keeps the index n - e + i below from wrapping around, and refuses a path that is nothing but
    // the extension. For "t.CSV" and ".csv", n is 5 and e is 4, so the comparison starts at index
    // 1.
    if (n <= e) return false;
    for (size_t i = 0; i < e; i++) {
        char c = path[n - e + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

// The class column named by --class: a column name, else a column number from 1.
static int find_class_column(const table_t *t, const import_options_t *o) {
    if (o->class_name == nullptr) return table_columns(t) - 1;
    // The name is tried before the number: in a table with a column headed "3", --class 3 means
    // that column, wherever it stands.
    int col = table_find_column(t, o->class_name);
    if (col >= 0) return col;
    size_t len = std::strlen(o->class_name);
    // Nine digits at most keep atoi within the range of a 32-bit int. "0" passes this test but
    // fails the range test below, and so ends as an unknown column.
    if (len > 0 && len < 10 && std::strspn(o->class_name, "0123456789") == len) {
        int number = std::atoi(o->class_name);
        if (number >= 1 && number <= table_columns(t)) return number - 1;
    }
    fatal_error("%s has no column %s", o->table, o->class_name);
}

static int count_part(const int *part, int rows, int which) {
    int n = 0;
    for (int r = 0; r < rows; r++) n += part[r] == which;
    return n;
}

void run_import(const import_options_t *o) {
    int arff = has_extension(o->table, ".arff");
    if (!arff && !has_extension(o->table, ".csv"))
        fatal_error("%s: the table must be a .csv or .arff file", o->table);
    if (arff && !o->header)
        fatal_error("--no-header is for CSV tables: an ARFF file always declares its attributes");

    table_t *t = arff ? read_arff_table(o->table) : read_csv_table(o->table, o->header);
    if (t == nullptr) fatal_error("can't open table %s", o->table);
    // A table can come back and still have had errors counted against it, so a non-null result
    // alone is not enough to go on.
    if (Error_count > 0)
        fatal_error("%s has %d error%s: nothing written", o->table, Error_count, Error_count > 1 ? "s" : "");

    // The learner takes a names file without attributes for no names file at all.
    if (table_columns(t) < 2)
        fatal_error("%s has one column: the class needs attributes beside it", o->table);
    int class_col = find_class_column(t, o);
    table_column_t *cls = table_column(t, class_col);
    // Numbers are good class labels (0 and 1, say): a CSV class column is nominal whatever it
    // holds. An ARFF file that declares its class numeric describes a regression problem.
    if (cls->type == COLUMN_NUMERIC)
        fatal_error("the class attribute %s is numeric: the learner needs classes", cls->name);
    // Set before table_decide_types runs, so that a class column of 0 and 1 is already marked
    // nominal when the types are decided.
    cls->type = COLUMN_NOMINAL;
    table_decide_types(t);
    int dropped = table_drop_rows_missing(t, class_col);
    if (dropped > 0) report_warning("%d row%s without a class left out", dropped, dropped > 1 ? "s" : "");
    // Counted after the rows without a class are gone, since the plan, the split and the summary
    // all work on the rows that remain.
    int rows = table_rows(t);
    if (rows == 0) fatal_error("no row of %s has a class", o->table);

    // Planned from the whole table, before the split, so that the one names file serves both the
    // data and the test file.
    table_plan_t *plan = plan_table(t, class_col);
    // A null part stands for "no test file" from here on. Otherwise it holds one entry per row: 0
    // sends the row to .data, 1 to .test.
    int *part = o->fraction > 0 ? split_table(t, class_col, o->fraction, o->seed) : nullptr;

    // Every file is written in full under a temporary name before any is renamed into place,
    // so that a disk that fills up leaves the stem's earlier files as they were.
    const char *const extensions[] = {".names", ".data", ".test"};
    pending_file_t files[3] = {};
    int count = part != nullptr ? 3 : 2;
    for (int i = 0; i < count; i++) {
        char *path = join_texts(o->stem, extensions[i]);
        if (!open_pending(&files[i], path))
            fatal_error("can't open %s for writing: %s", path, std::strerror(errno));
        safe_free(path);
    }
    write_names_file(files[0].stream, t, plan);
    write_data_file(files[1].stream, t, plan, part, 0);
    if (part != nullptr) write_data_file(files[2].stream, t, plan, part, 1);
    // The flush brings out write errors that buffering would hide until later. All files are
    // checked before the loop below commits the first, so the two loops must not be merged.
    for (int i = 0; i < count; i++)
        if (std::fflush(files[i].stream) != 0 || std::ferror(files[i].stream))
            fatal_error("can't write %s: %s", files[i].path, std::strerror(errno));
    for (int i = 0; i < count; i++) commit_pending(&files[i]);
    int classes = vmax(*vref(vec_t *, plan->values, class_col));
    if (part != nullptr) {
        std::fprintf(Out, "%s: %d classes, %d attributes, %d examples in %s.data, %d in %s.test\n", o->stem,
                     classes, table_columns(t) - 1, count_part(part, rows, 0), o->stem,
                     count_part(part, rows, 1), o->stem);
    } else {
        std::fprintf(Out, "%s: %d classes, %d attributes, %d examples in %s.data\n", o->stem, classes,
                     table_columns(t) - 1, rows, o->stem);
        // The learner reads <stem>.test whenever it is there: one left from an earlier import
        // would be taken for test data of this table.
        char *test = join_texts(o->stem, ".test");
        if (FILE *old = std::fopen(test, "r")) {
            std::fclose(old);
            report_warning("%s is there from before: the learner will take it for test data", test);
        }
        safe_free(test);
    }
    safe_free(part);
    free_table_plan(plan);
    free_table(t);
}
