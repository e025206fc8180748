// table_split.cpp -- stratified random split of a table's rows.
// Rows are grouped by class through one sort of (class text, row), which fixes both the order
// of the classes (by text) and the order of the rows inside a class (file order) before any
// draw: the draws then meet the rows in the same order wherever the program runs.
#include "data/table_split.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "core/memory.h"
#include "core/random.h"
#include "core/sort.h"

struct class_row_t {
    const char *cls;
    int row;
};

static int compare_class_rows(const void *x, const void *y) {
    const class_row_t *a = static_cast<const class_row_t *>(x), *b = static_cast<const class_row_t *>(y);
    int c = std::strcmp(a->cls, b->cls);
    if (c != 0) return c;
    return a->row < b->row ? -1 : a->row > b->row;
}

// A draw from 0 .. n-1 (n >= 1), from two 15-bit numbers of the generator.
static int draw_below(random_t *r, int n) {
    uint32_t high = static_cast<uint32_t>(next_random(r)), low = static_cast<uint32_t>(next_random(r));
    return static_cast<int>(((high << 15) | low) % static_cast<uint32_t>(n));
}

int *split_table(const table_t *t, int class_col, double fraction, uint32_t seed) {
    assert(fraction > 0 && fraction < 1);
    int rows = table_rows(t);
    int *test = new_int_array(rows, 0);
    class_row_t *order =
        static_cast<class_row_t *>(checked_calloc(static_cast<size_t>(rows) + 1, sizeof(class_row_t)));
    for (int r = 0; r < rows; r++) {
        order[r] = class_row_t{.cls = table_cell(t, r, class_col), .row = r};
        assert(order[r].cls != nullptr && "rows without a class are left out before the split");
    }
    sort_items(order, static_cast<size_t>(rows), sizeof(class_row_t), compare_class_rows);
    random_t random = new_random();
    seed_random(&random, seed);
    for (int start = 0; start < rows;) {
        int end = start + 1;
        while (end < rows && std::strcmp(order[end].cls, order[start].cls) == 0) end++;
        int n = end - start;
        int k = static_cast<int>(std::floor(fraction * n + 0.5));
        // The first k places of a partial Fisher-Yates shuffle are a uniform choice of k rows.
        for (int i = 0; i < k; i++) {
            int j = i + draw_below(&random, n - i);
            class_row_t swap = order[start + i];
            order[start + i] = order[start + j];
            order[start + j] = swap;
            test[order[start + i].row] = 1;
        }
        start = end;
    }
    safe_free(order);
    return test;
}
