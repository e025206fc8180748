// table_fuzz.cpp -- a table reader on arbitrary bytes, built twice: for CSV (table_csv_fuzz)
// and for ARFF (table_arff_fuzz, FUZZ_ARFF). A table read without an error is then imported
// as tolvek-import does it, and the files written are read back by the learner's own names
// and data readers, which must take them without an error and as the same table: a fatal
// stop or an error there is a fault of the import, and aborts.
#include <cstdio>
#include <cstdlib>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/loader.h"
#include "data/names.h"
#include "data/table.h"
#include "data/table_arff.h"
#include "data/table_csv.h"
#include "data/table_export.h"
#include "data/table_split.h"
#include "fuzz_support.h"

#ifndef FUZZ_ARFF
#error "FUZZ_ARFF must be 0 or 1"
#endif

static int Reading_back = 0;  // 1 while the learner reads the files written: no stop is allowed

static void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz: the imported files %s\n", what);
    std::abort();
}

// Writes one of the files into memory slot `slot`; returns its path.
static const char *write_slot(int slot, const table_t *t, const table_plan_t *plan, const int *part,
                              int which) {
    const char *path = fuzz_file(slot, nullptr, 0);
    FILE *f = std::fopen(path, "w");
    require(f != nullptr, "cannot be written");
    if (which < 0)
        write_names_file(f, t, plan);
    else
        write_data_file(f, t, plan, part, which);
    std::fclose(f);
    return path;
}

// Read as tolvek-import reads a .csv file by default: a header, the delimiter detected.
static const csv_format_t Fuzz_csv_format = {.header = 1, .skip = 0, .delimiter = 0};

static int count_part(const int *part, int rows, int which) {
    int n = 0;
    for (int r = 0; r < rows; r++) n += part[r] == which;
    return n;
}

static void import_table(const uint8_t *data, size_t size) {
    const char *path = fuzz_file(0, data, size);
    table_t *t = FUZZ_ARFF ? read_arff_table(path) : read_csv_table(path, &Fuzz_csv_format);
    if (t == nullptr) return;
    int class_col = table_columns(t) - 1;
    if (Error_count > 0 || class_col < 1 || table_column(t, class_col)->type == COLUMN_NUMERIC) {
        free_table(t);
        return;
    }
    table_column(t, class_col)->type = COLUMN_NOMINAL;
    table_decide_types(t);
    table_drop_rows_missing(t, class_col);
    int rows = table_rows(t);
    if (rows == 0) {
        free_table(t);
        return;
    }
    table_plan_t *plan = plan_table(t, class_col);
    int *part = split_table(t, class_col, 0.3, 1);
    const char *names = write_slot(1, t, plan, nullptr, -1);
    const char *train = write_slot(2, t, plan, part, 0);
    const char *test = write_slot(3, t, plan, part, 1);

    Reading_back = 1;
    require(load_names(names) == 1, "have no names");
    require(attr_count() == table_columns(t) - 1, "declare another number of attributes");
    int classes = vmax(*vref(vec_t *, plan->values, class_col));
    require(loaded_class_count() == classes, "declare another number of classes");
    // Imported tables are single-instance data.
    vec_t *train_set = load_data(train, 0);
    vec_t *test_set = load_data(test, 0);
    require(Error_count == 0, "draw errors from the learner");
    require(vmax(train_set) == count_part(part, rows, 0) && vmax(test_set) == count_part(part, rows, 1),
            "hold another number of examples");
    // Values seen in the data but not declared, or classes not listed, would show here.
    require(loaded_class_count() == classes, "bring classes the names do not list");
    for (int c = 0, a = 0; c < table_columns(t); c++) {
        if (c == class_col) continue;
        const vec_t *values = *vref(vec_t *, plan->values, c);
        require(attr_def(a)->type == (values != nullptr ? ATTR_SYMBOLIC : ATTR_CONTINUOUS), "change a type");
        if (values != nullptr) require(vmax(attr_def(a)->values) == vmax(values), "change a value list");
        a++;
    }
    Reading_back = 0;
    free_dataset(train_set);
    free_dataset(test_set);
    safe_free(part);
    free_table_plan(plan);
    free_table(t);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reading_back = 0;
    if (!fuzz_one(data, size, import_table) && Reading_back) {
        std::fprintf(stderr, "fuzz: the learner stopped on the imported files\n");
        std::abort();
    }
    return 0;
}
