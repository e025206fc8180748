// import_flow.cpp -- tolvek-import's command line and its one pass from table to files.
#include "driver/import_flow.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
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
#include "driver/companion.h"
#include "driver/output_file.h"

void print_import_usage() {
    std::fputs(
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
        "Messages go to standard error; the line saying what was written to standard output.\n",
        stdout);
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

// A whole number from 0 to max written in decimal digits only, or -1.
static int64_t parse_count(const char *text, uint64_t max) {
    uint64_t s = 0;
    size_t len = std::strlen(text);
    if (len == 0 || len > 10 || std::strspn(text, "0123456789") != len) return -1;
    for (size_t i = 0; i < len; i++) s = s * 10 + static_cast<uint64_t>(text[i] - '0');
    return s <= max ? static_cast<int64_t>(s) : -1;
}

static char parse_delimiter(const char *text) {
    if (std::strcmp(text, ",") == 0 || std::strcmp(text, ";") == 0 || std::strcmp(text, "\t") == 0)
        return text[0];
    if (std::strcmp(text, "tab") == 0 || std::strcmp(text, "\\t") == 0) return '\t';
    fatal_error("argument to --delimiter must be , ; or tab");
}

void parse_import_options(int argc, char **argv, import_options_t *o) {
    *o = import_options_t{.class_name = nullptr,
                          .header = 1,
                          .skip = 0,
                          .delimiter = 0,
                          .ignore = nullptr,
                          .fraction = 0,
                          .seed = 1,
                          .seed_given = 0,
                          .table = nullptr,
                          .stem = nullptr};
    enum { CLASS = 256, NO_HEADER, SKIP, IGNORE, FRACTION, SEED, VERSION };
    static const option Long_options[] = {{"class", required_argument, nullptr, CLASS},
                                          {"no-header", no_argument, nullptr, NO_HEADER},
                                          {"skip", required_argument, nullptr, SKIP},
                                          {"delimiter", required_argument, nullptr, 'd'},
                                          {"ignore", required_argument, nullptr, IGNORE},
                                          {"test-fraction", required_argument, nullptr, FRACTION},
                                          {"seed", required_argument, nullptr, SEED},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, VERSION},
                                          {nullptr, 0, nullptr, 0}};
    opterr = 0;  // the messages are ours, on the diagnostics stream
    optind = 0;  // 0 starts getopt afresh
    for (int c; (c = getopt_long(argc, argv, ":hd:", Long_options, nullptr)) != -1;) {
        switch (c) {
        case 'h':
            print_import_usage();
            end_program(0);
        case VERSION:
            print_companion_version("tolvek-import");
            end_program(0);
        case CLASS:
            o->class_name = optarg;
            break;
        case NO_HEADER:
            o->header = 0;
            break;
        case SKIP: {
            int64_t n = parse_count(optarg, INT_MAX);
            if (n < 0) fatal_error("argument to --skip must be a number of lines, 0 or more");
            o->skip = static_cast<int>(n);
            break;
        }
        case 'd':
            o->delimiter = parse_delimiter(optarg);
            break;
        case IGNORE:
            o->ignore = optarg;
            break;
        case FRACTION:
            o->fraction = parse_fraction(optarg);
            break;
        case SEED: {
            int64_t s = parse_count(optarg, UINT32_MAX);
            if (s < 0) fatal_error("argument to --seed must be an integer from 0 to 4294967295");
            o->seed = static_cast<uint32_t>(s);
            o->seed_given = 1;
            break;
        }
        case ':':
            fatal_error("option %s needs an argument", argv[optind - 1]);
        default: {
            // optopt is the letter of an unknown short option, 0 for an unknown long one.
            char letter[3] = {'-', static_cast<char>(optopt), '\0'};
            fatal_error("unknown option %s (tolvek-import -h lists the options)",
                        optopt != 0 ? letter : argv[optind - 1]);
        }
        }
    }
    if (argc - optind > 2) fatal_error("too many arguments: give a table and a file stem");
    if (argc - optind < 2)
        fatal_error("give a table (.csv, .tsv or .arff) and a file stem (tolvek-import -h shows how)");
    o->table = argv[optind];
    o->stem = argv[optind + 1];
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

// The number of the column that text names: a column name, else a column number from 1; -1
// when it names none.
static int named_column(const table_t *t, const char *text) {
    int col = table_find_column(t, text);
    if (col >= 0) return col;
    size_t len = std::strlen(text);
    if (len > 0 && len < 10 && std::strspn(text, "0123456789") == len) {
        int number = std::atoi(text);
        if (number >= 1 && number <= table_columns(t)) return number - 1;
    }
    return -1;
}

// The class column named by --class, by name or number from 1; the last column without it.
static int find_class_column(const table_t *t, const import_options_t *o) {
    if (o->class_name == nullptr) return table_columns(t) - 1;
    int col = named_column(t, o->class_name);
    if (col < 0) fatal_error("%s has no column %s", o->table, o->class_name);
    return col;
}

// Marks in leave[] the columns that --ignore names (its list cut at ","), each by name or by
// number from 1.
static void mark_ignored_columns(const table_t *t, const import_options_t *o, int class_col, int *leave) {
    if (o->ignore == nullptr) return;
    char *list = copy_text(o->ignore);
    for (char *item = list, *next; item != nullptr; item = next) {
        next = std::strchr(item, ',');
        if (next != nullptr) *next++ = '\0';
        int col = named_column(t, item);
        if (col < 0) fatal_error("%s has no column %s (--ignore)", o->table, item);
        if (col == class_col) fatal_error("--ignore %s leaves out the class column", item);
        leave[col] = 1;
    }
    safe_free(list);
}

// Leaves out the columns of --ignore and, as R's read.csv takes it, a first column whose
// header is empty: the row names of a table that R's write.csv or pandas' to_csv wrote. Column
// numbers count the columns as the file has them. Returns the class column's new number.
static int drop_columns(table_t *t, const import_options_t *o, const char *shown, int class_col) {
    int cols = table_columns(t);
    int *leave = new_int_array(cols, 0);
    mark_ignored_columns(t, o, class_col, leave);
    if (o->header && class_col != 0 && !leave[0] && table_column(t, 0)->name[0] == '\0') {
        leave[0] = 1;
        std::fprintf(Out, "%s: the first column has no header: taken for row names and left out\n", shown);
    }
    for (int c = cols - 1; c >= 0; c--) {
        if (!leave[c]) continue;
        table_drop_column(t, c);
        if (c < class_col) class_col--;
    }
    safe_free(leave);
    return class_col;
}

static int count_part(const int *part, int rows, int which) {
    int n = 0;
    for (int r = 0; r < rows; r++) n += part[r] == which;
    return n;
}

void run_import(const import_options_t *o) {
    int from_stdin = std::strcmp(o->table, "-") == 0;
    int arff = has_extension(o->table, ".arff"), tsv = has_extension(o->table, ".tsv");
    if (!from_stdin && !arff && !tsv && !has_extension(o->table, ".csv"))
        fatal_error("%s: the table must be a .csv, .tsv or .arff file, or - for CSV on standard input", o->table);
    if (arff && (!o->header || o->skip > 0 || o->delimiter != 0))
        fatal_error("--no-header, --skip and --delimiter are for CSV tables: an ARFF file declares its attributes");

    // The reader goes on past the error limit, so that the ending below says how many there are.
    Stop_at_error_limit = 0;
    csv_format_t format = {.header = o->header, .skip = o->skip, .delimiter = o->delimiter};
    if (tsv && format.delimiter == 0) format.delimiter = '\t';
    table_t *t = arff ? read_arff_table(o->table) : read_csv_table(o->table, &format);
    const char *shown = from_stdin ? "standard input" : o->table;
    if (t == nullptr) fatal_error("can't open table %s", shown);
    if (Error_count > MAX_ERRORS)
        fatal_error("%s has %d errors (the first %d shown): nothing written", shown, Error_count, MAX_ERRORS);
    if (Error_count > 0)
        fatal_error("%s has %d error%s: nothing written", shown, Error_count, Error_count > 1 ? "s" : "");

    // The learner takes a names file without attributes for no names file at all.
    if (table_columns(t) < 2) fatal_error("%s has one column: the class needs attributes beside it", shown);
    int class_col = drop_columns(t, o, shown, find_class_column(t, o));
    if (table_columns(t) < 2)
        fatal_error("%s has one column left: the class needs attributes beside it", shown);
    table_column_t *cls = table_column(t, class_col);
    // Numbers are good class labels (0 and 1, say): a CSV class column is nominal whatever it
    // holds. An ARFF file that declares its class numeric describes a regression problem.
    if (cls->type == COLUMN_NUMERIC)
        fatal_error("the class attribute %s is numeric: the learner needs classes", cls->name);
    cls->type = COLUMN_NOMINAL;
    table_decide_types(t);
    int dropped = table_drop_rows_missing(t, class_col);
    if (dropped > 0) report_warning("%d row%s without a class left out", dropped, dropped > 1 ? "s" : "");
    int rows = table_rows(t);
    if (rows == 0) fatal_error("no row of %s has a class", shown);

    table_plan_t *plan = plan_table(t, class_col);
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
    for (int i = 0; i < count; i++)
        if (std::fflush(files[i].stream) != 0 || std::ferror(files[i].stream))
            fatal_error("can't write %s: %s", files[i].path, std::strerror(errno));
    for (int i = 0; i < count; i++) commit_pending(&files[i]);
    int classes = vmax(*vref(vec_t *, plan->values, class_col));
    if (part != nullptr) {
        std::printf("%s: %d classes, %d attributes, %d examples in %s.data, %d in %s.test\n", o->stem,
                     classes, table_columns(t) - 1, count_part(part, rows, 0), o->stem,
                     count_part(part, rows, 1), o->stem);
    } else {
        std::printf("%s: %d classes, %d attributes, %d examples in %s.data\n", o->stem, classes,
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
