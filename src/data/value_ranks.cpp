// value_ranks.cpp -- per attribute, a table of its distinct values, sorted and numbered, then
// a look-up per value; or, for an attribute with too many distinct values, one radix sort of
// (value key, value) pairs and a walk that numbers the distinct keys. Ranks are the same either
// way, and the order of equal values is free here, so neither sort need be the program's one.
#include "data/value_ranks.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/memory.h"
#include "core/sort.h"
#include "core/threads.h"
#include "data/example.h"

namespace {

struct keyed_t {
    uint64_t key;
    aval_t *value;
};

int *Rank_count = nullptr;  // per attribute
int Ranked_attrs = 0;
const vec_t *Ranked = nullptr;
int Ranked_size = 0;

// The value codes: per attribute its column (codes null when it has none). An example's row
// field holds the ranking's number in its top bits and its row + 1 below: a row of an earlier
// ranking, or none (0), is no row of this one.
struct column_t {
    uint8_t *codes;
    int bits;
    int count;
    double *value;
    symbol_t **symbol;
    int mixed_zero;
    uint8_t *rank_rows;  // a wide continuous column's row of each rank, Row_bits each; else null
};
column_t *Columns = nullptr;  // Ranked_attrs of them
int Rows = 0;
// The value block of each row, for the values of the wide columns, which keep no table of
// their own: a million distinct values would take 8 MB per attribute.
const vec_t **Row_inst = nullptr;
int Row_bits = 0;
constexpr int TABLED_RANKS = 65535;  // a continuous column of more ranks keeps rows, not values
int Ranking = 0;                     // 1 .. RANKINGS: the number of the last ranking that gave rows
constexpr int ROW_BITS = 25, RANKINGS = 63;
constexpr int MOST_ROWS = (1 << ROW_BITS) - 1;
// No attribute has more distinct values than the dataset has rows, so every attribute of a
// dataset that takes rows fits codes of the rows' width.
constexpr int MOST_CODE = (1 << MOST_CODE_BITS) - 1;
static_assert(MOST_CODE_BITS == ROW_BITS);

constexpr int SORT_BITS = 11, SORT_DIGITS = 1 << SORT_BITS, SORT_PASSES = (64 + SORT_BITS - 1) / SORT_BITS;

// What one sort works in: room for every value of the dataset twice, and the digit counts.
struct sort_area_t {
    keyed_t *item, *scratch;
    uint32_t histogram[SORT_PASSES][SORT_DIGITS];
};

// Sorts item by key: an LSD radix sort, 11 bits a pass, skipping the digits all keys share.
void sort_by_key(keyed_t *item, keyed_t *scratch, int count, uint32_t (*histogram)[SORT_DIGITS]) {
    constexpr int BITS = SORT_BITS, DIGITS = SORT_DIGITS, PASSES = SORT_PASSES;
    std::memset(histogram, 0, sizeof(uint32_t) * PASSES * DIGITS);
    for (int i = 0; i < count; i++)
        for (int p = 0; p < PASSES; p++) histogram[p][(item[i].key >> (p * BITS)) & (DIGITS - 1)]++;
    keyed_t *from = item, *to = scratch;
    for (int p = 0; p < PASSES; p++) {
        uint32_t *slot = histogram[p];
        if (slot[(item[0].key >> (p * BITS)) & (DIGITS - 1)] == static_cast<uint32_t>(count)) continue;
        uint32_t start = 0;
        for (int d = 0; d < DIGITS; d++) {
            uint32_t size = slot[d];
            slot[d] = start;
            start += size;
        }
        for (int i = 0; i < count; i++) to[slot[(from[i].key >> (p * BITS)) & (DIGITS - 1)]++] = from[i];
        keyed_t *t = from;
        from = to;
        to = t;
    }
    if (from != item) std::memcpy(item, from, static_cast<size_t>(count) * sizeof(keyed_t));
}

// The distinct values of most attributes are few next to the examples: a table of them, then
// one look-up per value, beats sorting every value. An attribute with more distinct values
// than the table takes goes to the sort.
constexpr int TABLE_BITS = 17;  // at most; a small dataset takes a smaller table

struct entry_t {
    uint64_t key;
    int rank;  // -1: empty
};

// One attribute of a batch ranked by its table of 2^bits entries, which takes up to half as
// many distinct keys: its distinct keys so far, or -1 once it has more than a table of
// 2^most_bits takes. The blocks have room for the largest table, but a table starts small and
// doubles as the keys come: the many attributes of few values touch little of them, and their
// walks find their entries in the cache.
struct tabled_t {
    int attr;
    int bits;
    int most_bits;
    int distinct;
    entry_t *table;  // 2^most_bits entries
    uint64_t *keys;  // 2^(most_bits - 1)
};
constexpr int FIRST_TABLE_BITS = 10;

size_t table_size(const tabled_t *b) { return size_t{1} << b->bits; }
int table_most(const tabled_t *b) { return 1 << (b->bits - 1); }

entry_t *find(const tabled_t *b, uint64_t key) {
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - b->bits));
    while (b->table[i].rank != -1 && b->table[i].key != key) i = (i + 1) & (table_size(b) - 1);
    return &b->table[i];
}

// Makes b's table one of 2^bits entries, empty (the keys so far stay).
void empty_table(tabled_t *b, int bits) {
    assert(bits <= b->most_bits);
    b->bits = bits;
    for (size_t i = 0; i < table_size(b); i++) b->table[i].rank = -1;
}

// Doubles b's table, its keys entered again.
void grow_table(tabled_t *b) {
    empty_table(b, b->bits + 1);
    for (int k = 0; k < b->distinct; k++) *find(b, b->keys[k]) = entry_t{b->keys[k], 0};
}

// Ranks the attributes of batch (count of them) by their tables in two walks over the examples,
// each reading an example's values once for all of them. An attribute left with distinct -1
// has more distinct values than its table takes, and nothing written.
void rank_by_tables(example_t *e, int examples, tabled_t *batch, int count) {
    size_t bytes = 0;
    for (int k = 0; k < count; k++) {
        batch[k].distinct = 0;
        empty_table(&batch[k], batch[k].most_bits < FIRST_TABLE_BITS ? batch[k].most_bits : FIRST_TABLE_BITS);
        size_t end = static_cast<size_t>(batch[k].attr + 1) * sizeof(aval_t);
        if (end > bytes) bytes = end;
    }
    for (int i = 0; i < examples; i++) {
        prefetch_ahead(e, i, examples, bytes);
        const aval_t *vals = static_cast<const aval_t *>(e[i].inst->data);
        for (int k = 0; k < count; k++) {
            tabled_t *b = &batch[k];
            if (b->distinct < 0 || b->attr >= e[i].inst->max || vals[b->attr].kind != AV_NUMBER) continue;
            uint64_t key = double_order_key(vals[b->attr].u.num);
            entry_t *t = find(b, key);
            if (t->rank != -1) continue;
            if (b->distinct == table_most(b)) {
                if (b->bits == b->most_bits) {
                    b->distinct = -1;
                    continue;
                }
                grow_table(b);
                t = find(b, key);
            }
            *t = entry_t{key, 0};
            b->keys[b->distinct++] = key;
        }
    }
    for (int k = 0; k < count; k++) {
        tabled_t *b = &batch[k];
        if (b->distinct < 0) continue;
        std::sort(b->keys, b->keys + b->distinct);
        for (int r = 0; r < b->distinct; r++) find(b, b->keys[r])->rank = r;
    }
    for (int i = 0; i < examples; i++) {
        prefetch_ahead(e, i, examples, bytes);
        aval_t *vals = static_cast<aval_t *>(e[i].inst->data);
        for (int k = 0; k < count; k++) {
            tabled_t *b = &batch[k];
            if (b->distinct < 0 || b->attr >= e[i].inst->max || vals[b->attr].kind != AV_NUMBER) continue;
            vals[b->attr].rank = find(b, double_order_key(vals[b->attr].u.num))->rank;
        }
    }
}

// Ranks attr's values from example first on by sorting them all; the number of ranks.
int rank_by_sort(example_t *e, int examples, int first, int attr, sort_area_t *area) {
    keyed_t *item = area->item;
    int count = 0;
    for (int i = first; i < examples; i++) {
        if (attr >= e[i].inst->max) continue;
        aval_t *v = static_cast<aval_t *>(e[i].inst->data) + attr;
        if (v->kind == AV_NUMBER) item[count++] = keyed_t{double_order_key(v->u.num), v};
    }
    if (count == 0) return 0;
    sort_by_key(item, area->scratch, count, area->histogram);
    int rank = 0;
    for (int i = 0; i < count; i++) {
        if (i > 0 && item[i].key != item[i - 1].key) rank++;
        item[i].value->rank = rank;
    }
    return rank + 1;
}

// Room for n codes of bits each, zero: a byte or two bytes each where that is the width, else
// one after the other across byte ends, with three bytes more at the end for packed_code's
// reads of four.
uint8_t *new_codes(size_t n, int bits) {
    assert(bits >= 1 && bits <= MOST_CODE_BITS);
    if (bits == 8) return static_cast<uint8_t *>(checked_calloc(n, 1));
    if (bits == 16) return static_cast<uint8_t *>(checked_calloc(n, sizeof(uint16_t)));
    return static_cast<uint8_t *>(checked_calloc((n * static_cast<size_t>(bits) + 7) / 8 + 3, 1));
}

// Stores code (below 2^bits) as number i of codes, which new_codes made and which holds zero
// there. A code and its offset in its first byte (under 8) take at most 32 bits, so a code
// spans at most four bytes.
inline void put_code(uint8_t *codes, int bits, size_t i, uint32_t code) {
    if (bits == 8) {
        codes[i] = static_cast<uint8_t>(code);
    } else if (bits == 16) {
        uint16_t half = static_cast<uint16_t>(code);
        std::memcpy(codes + 2 * i, &half, sizeof half);
    } else {
        size_t at = i * static_cast<size_t>(bits);
        code <<= at % 8;
        for (size_t k = 0; k < 4 && code != 0; k++, code >>= 8)
            codes[at / 8 + k] |= static_cast<uint8_t>(code);
    }
}

// The coding of one attribute, in three walks over the examples split over the lanes, the
// caller's thread making every block between them (a pool thread's heap would keep what it
// frees, and add it to the run's peak): what the values are (measure_attribute), the symbols'
// codes in the order they first occur (count_codes), and the codes (fill_column).
struct coding_t {
    bool coded;     // the attribute takes a column
    int kind;       // AV_NUMBER or AV_SYMBOL
    int highest;    // of a symbolic one: its highest symbol number
    int *code;      // by symbol number, from 1: highest + 1 of them
    int count;      // distinct codes above 0
    uint8_t *seen;  // a wide continuous one: a bit for each rank whose row is kept
};

// Whether attr takes a column (of the values of one kind, all numbers, or all value symbols).
void measure_attribute(const example_t *e, int examples, int attr, int ranks, coding_t *m) {
    int kind = AV_MISSING, highest = -1;
    *m = coding_t{};
    for (int i = 0; i < examples; i++) {
        if (attr >= e[i].inst->max) return;
        const aval_t *v = read_value(&e[i], attr);
        if (v->kind == AV_MISSING) continue;
        if (kind != AV_MISSING && v->kind != kind) return;
        kind = v->kind;
        if (kind == AV_SYMBOL) {
            if (v->u.sym->type != SYM_VALUE || v->u.sym->indx < 0) return;
            if (v->u.sym->indx > highest) highest = v->u.sym->indx;
        } else if (kind != AV_NUMBER) {
            return;
        }
    }
    if (kind == AV_NUMBER && (ranks <= 0 || ranks > MOST_CODE)) return;
    m->coded = kind == AV_NUMBER || kind == AV_SYMBOL;
    m->kind = kind;
    m->highest = highest;
    m->count = kind == AV_NUMBER ? ranks : 0;
}

// A symbolic attribute's codes, numbered as its symbols first occur, into m->code.
void count_codes(const example_t *e, int examples, int attr, coding_t *m) {
    int codes = 0;
    for (int i = 0; i < examples; i++) {
        const aval_t *v = read_value(&e[i], attr);
        if (v->kind != AV_MISSING && m->code[v->u.sym->indx] == 0) m->code[v->u.sym->indx] = ++codes;
    }
    assert(codes > 0 && codes <= MOST_CODE);  // no more than the rows, each of a known symbol
    m->count = codes;
}

// The blocks of attr's column: its codes (as few bits as its count needs), and the value of
// each rank of a continuous attribute (a wide one: the row of each), or each code's symbol.
void make_column(const coding_t *m, int examples, column_t *c) {
    int bits = static_cast<int>(std::bit_width(static_cast<unsigned>(m->count)));
    *c = column_t{.codes = new_codes(static_cast<size_t>(examples), bits),
                  .bits = bits,
                  .count = m->count,
                  .value = nullptr,
                  .symbol = nullptr,
                  .mixed_zero = -1,
                  .rank_rows = nullptr};
    size_t count = static_cast<size_t>(m->count);
    if (m->kind == AV_SYMBOL)
        c->symbol = static_cast<symbol_t **>(checked_calloc(count + 1, sizeof(symbol_t *)));
    else if (m->count <= TABLED_RANKS)
        c->value = static_cast<double *>(checked_calloc(count, sizeof(double)));
    else
        c->rank_rows = new_codes(count, Row_bits);
}

// Writes attr's codes and tables into the column make_column made.
void fill_column(const example_t *e, int examples, int attr, const coding_t *m, column_t *c) {
    int bits = c->bits;
    if (m->kind == AV_SYMBOL) {
        for (int i = 0; i < examples; i++) {
            const aval_t *v = read_value(&e[i], attr);
            if (v->kind == AV_MISSING) continue;
            int k = m->code[v->u.sym->indx];
            c->symbol[k - 1] = v->u.sym;
            put_code(c->codes, bits, static_cast<size_t>(i), static_cast<uint32_t>(k));
        }
        return;
    }
    // A tabled rank's value is stored at each of its values, which are one number, or zeros
    // (told apart below); a wide one keeps the row of its first value.
    int zeros = 0, zero_rank = -1;  // zeros: bit 1 for +0 met, bit 2 for -0
    for (int i = 0; i < examples; i++) {
        const aval_t *v = read_value(&e[i], attr);
        if (v->kind == AV_MISSING) continue;
        int r = v->rank;
        assert(r >= 0 && r < c->count);
        if (c->value != nullptr) {
            c->value[r] = v->u.num;
        } else if (!(m->seen[r / 8] & 1 << r % 8)) {
            m->seen[r / 8] |= static_cast<uint8_t>(1 << r % 8);
            put_code(c->rank_rows, Row_bits, static_cast<size_t>(r), static_cast<uint32_t>(i));
        }
        if (v->u.num == 0) {
            zeros |= std::signbit(v->u.num) ? 2 : 1;
            zero_rank = r;
        }
        put_code(c->codes, bits, static_cast<size_t>(i), static_cast<uint32_t>(r) + 1);
    }
    c->mixed_zero = zeros == 3 ? zero_rank : -1;
    if (c->mixed_zero >= 0 && c->value != nullptr) c->value[c->mixed_zero] = 0.0;
}

// The rank of attr's -0 and +0 when both occur, else -1.
int find_mixed_zero(const example_t *e, int examples, int attr) {
    int zeros = 0, rank = -1;  // zeros: bit 1 for +0 met, bit 2 for -0
    for (int i = 0; i < examples; i++) {
        if (attr >= e[i].inst->max) continue;
        const aval_t *v = read_value(&e[i], attr);
        if (v->kind != AV_NUMBER || v->u.num != 0) continue;
        zeros |= std::signbit(v->u.num) ? 2 : 1;
        rank = v->rank;
    }
    return zeros == 3 ? rank : -1;
}

// One ranking split over threads: each task (a lane) takes every lanes-th item of its list,
// and works in areas of its own, so that what it writes (the values' ranks, an attribute's
// count and column) is no other lane's. An attribute's ranks and codes depend on its values
// alone, so the split changes none of them.
struct ranking_job_t {
    example_t *e;
    int examples;
    const int *attrs;  // the attributes of this batch
    int count;
    int lanes;
    int table_bits;
    int batch;     // tables of a lane of the tables: BATCH in all
    bool *sorted;  // by place in attrs: its values were too many for a table
    struct lane_areas_t *areas;
};

// The work areas of the lanes, made and freed by the caller's thread: memory a thread of the
// pool frees stays with that thread's heap, which would raise the run's peak by every lane's
// areas.
struct lane_areas_t {
    tabled_t *tables;     // BATCH of them per lane of the tables
    sort_area_t **sorts;  // one per lane of the sorts
};
constexpr int BATCH = 8;

// The tables' lane: the attributes lane, lane + lanes ... by tables, BATCH at a time, each walk
// reading an example's values once for all of its batch (a lane of a serial ranking gets them all).
void rank_lane_by_tables(void *context, int lane) {
    const ranking_job_t *job = static_cast<const ranking_job_t *>(context);
    tabled_t *batch = job->areas->tables + static_cast<size_t>(lane) * BATCH;
    for (int k = lane; k < job->count;) {
        int count = 0;
        int place[BATCH];
        for (; k < job->count && count < job->batch; k += job->lanes) {
            place[count] = k;
            batch[count++].attr = job->attrs[k];
        }
        rank_by_tables(job->e, job->examples, batch, count);
        for (int b = 0; b < count; b++) {
            job->sorted[place[b]] = batch[b].distinct < 0;
            if (batch[b].distinct >= 0) Rank_count[batch[b].attr] = batch[b].distinct;
        }
    }
}

// The sorts' lane: the attributes lane, lane + lanes ... of the batch, each sorted in the lane's
// one area, which holds 32 bytes per example.
void rank_lane_by_sort(void *context, int lane) {
    const ranking_job_t *job = static_cast<const ranking_job_t *>(context);
    sort_area_t *area = job->areas->sorts[lane];
    for (int k = lane; k < job->count; k += job->lanes)
        Rank_count[job->attrs[k]] = rank_by_sort(job->e, job->examples, 0, job->attrs[k], area);
}

// The columns' lanes: the attributes lane, lane + lanes ... of every attribute, in three
// batches.
struct coding_job_t {
    const example_t *e;
    int examples;
    int attrs;
    int lanes;
    coding_t *coding;  // by attribute
};

void measure_lane(void *context, int lane) {
    const coding_job_t *job = static_cast<const coding_job_t *>(context);
    for (int a = lane; a < job->attrs; a += job->lanes)
        measure_attribute(job->e, job->examples, a, Rank_count[a], &job->coding[a]);
}

void count_lane(void *context, int lane) {
    const coding_job_t *job = static_cast<const coding_job_t *>(context);
    for (int a = lane; a < job->attrs; a += job->lanes)
        if (job->coding[a].coded && job->coding[a].kind == AV_SYMBOL)
            count_codes(job->e, job->examples, a, &job->coding[a]);
}

void fill_lane(void *context, int lane) {
    const coding_job_t *job = static_cast<const coding_job_t *>(context);
    for (int a = lane; a < job->attrs; a += job->lanes) {
        if (job->coding[a].coded)
            fill_column(job->e, job->examples, a, &job->coding[a], &Columns[a]);
        else if (Rank_count[a] > 0)
            Columns[a].mixed_zero = find_mixed_zero(job->e, job->examples, a);
    }
}

// Lanes for a batch of count items on pool: one per item up to the pool's threads, and one in
// all for a dataset too small to pay for waking them.
int lanes_for(const thread_pool_t *pool, int examples, int count, int most) {
    int lanes = pool_splits(pool, examples) ? pool->threads : 1;
    if (lanes > most) lanes = most;
    return lanes < count ? lanes : (count > 0 ? count : 1);
}

// More sorts than this at once would each hold 32 bytes per example: the peak of a run that
// ranks many attributes of many distinct values is bounded by these few.
constexpr int SORT_LANES = 4;

// The columns of every attribute that takes one, and the rows of the examples.
void code_values(thread_pool_t *pool, example_t *e, int examples, int attrs) {
    if (examples > MOST_ROWS) return;
    Columns = static_cast<column_t *>(checked_calloc(static_cast<size_t>(attrs), sizeof(column_t)));
    Rows = examples;
    Ranking = Ranking % RANKINGS + 1;
    for (int i = 0; i < examples; i++) e[i].row = Ranking << ROW_BITS | (i + 1);
    Row_bits = static_cast<int>(std::bit_width(static_cast<unsigned>(examples)));
    bool rows_kept = false;
    for (int a = 0; a < attrs; a++) rows_kept = rows_kept || Rank_count[a] > TABLED_RANKS;
    if (rows_kept) {
        Row_inst =
            static_cast<const vec_t **>(checked_calloc(static_cast<size_t>(examples), sizeof(vec_t *)));
        for (int i = 0; i < examples; i++) Row_inst[i] = e[i].inst;
    }
    coding_job_t job = {
        .e = e,
        .examples = examples,
        .attrs = attrs,
        .lanes = lanes_for(pool, examples, attrs, attrs),
        .coding = static_cast<coding_t *>(checked_calloc(static_cast<size_t>(attrs), sizeof(coding_t)))};
    run_tasks(pool, job.lanes, measure_lane, &job);
    for (int a = 0; a < attrs; a++) {
        coding_t *m = &job.coding[a];
        Columns[a].mixed_zero = -1;
        if (m->coded && m->kind == AV_SYMBOL) m->code = new_int_array(m->highest + 1, 0);
    }
    run_tasks(pool, job.lanes, count_lane, &job);
    for (int a = 0; a < attrs; a++) {
        coding_t *m = &job.coding[a];
        if (!m->coded) continue;
        make_column(m, examples, &Columns[a]);
        if (Columns[a].rank_rows != nullptr)
            m->seen = static_cast<uint8_t *>(checked_calloc(static_cast<size_t>(m->count) / 8 + 1, 1));
    }
    run_tasks(pool, job.lanes, fill_lane, &job);
    for (int a = 0; a < attrs; a++) {
        safe_free(job.coding[a].code);
        safe_free(job.coding[a].seen);
    }
    safe_free(job.coding);
}

}  // namespace

void forget_value_ranks() {
    for (int a = 0; Columns != nullptr && a < Ranked_attrs; a++) {
        safe_free(Columns[a].codes);
        safe_free(Columns[a].value);
        safe_free(Columns[a].symbol);
        safe_free(Columns[a].rank_rows);
    }
    safe_free(Columns);
    Columns = nullptr;
    Rows = 0;
    safe_free(Row_inst);
    Row_inst = nullptr;
    Row_bits = 0;
    safe_free(Rank_count);
    Rank_count = nullptr;
    Ranked_attrs = 0;
    Ranked = nullptr;
    Ranked_size = 0;
}

void rank_values(vec_t *dataset, int threads) {
    forget_value_ranks();
    int attrs = 0, examples = vmax(dataset);
    example_t *e = static_cast<example_t *>(dataset->data);
    for (int i = 0; i < examples; i++)
        if (e[i].inst->max > attrs) attrs = e[i].inst->max;
    if (attrs == 0) return;
    Rank_count = new_int_array(attrs, 0);
    Ranked_attrs = attrs;
    Ranked = dataset;
    Ranked_size = examples;
    if (examples == 0) return;
    // The loader keeps an attribute's known values of one kind: the first tells.
    int *numeric = new_int_array(attrs, 0);
    int count = 0;
    for (int attr = 0; attr < attrs; attr++) {
        int first = 0;
        while (first < examples &&
               (attr >= e[first].inst->max || example_value(&e[first], attr)->kind == AV_MISSING))
            first++;
        if (first < examples && example_value(&e[first], attr)->kind == AV_NUMBER) numeric[count++] = attr;
    }
    // Each table takes up to 2 MB, and room for every value of a small dataset.
    int bits = 1;
    while (bits < TABLE_BITS && (size_t{1} << (bits - 1)) < static_cast<size_t>(examples)) bits++;
    bool *sorted = static_cast<bool *>(checked_calloc(static_cast<size_t>(count) + 1, sizeof(bool)));
    thread_pool_t pool = new_thread_pool(threads);
    lane_areas_t areas = {};
    ranking_job_t job = {.e = e,
                         .examples = examples,
                         .attrs = numeric,
                         .count = count,
                         .lanes = lanes_for(&pool, examples, count, BATCH),
                         .table_bits = bits,
                         .batch = 0,
                         .sorted = sorted,
                         .areas = &areas};
    // The tables in all are as many as one thread batches, however many lanes share them: each
    // walk reads every example, and more lanes would only add tables to the run's peak.
    job.batch = BATCH / job.lanes;
    areas.tables =
        static_cast<tabled_t *>(checked_calloc(static_cast<size_t>(job.lanes) * BATCH, sizeof(tabled_t)));
    for (int k = 0; k < job.lanes * BATCH; k++) {
        tabled_t *b = &areas.tables[k];
        b->most_bits = bits;
        if (k % BATCH >= job.batch) continue;
        b->table = static_cast<entry_t *>(checked_calloc(size_t{1} << bits, sizeof(entry_t)));
        b->keys = static_cast<uint64_t *>(checked_calloc(size_t{1} << (bits - 1), sizeof(uint64_t)));
    }
    if (count > 0) run_tasks(&pool, job.lanes, rank_lane_by_tables, &job);
    for (int k = 0; k < job.lanes * BATCH; k++) {
        safe_free(areas.tables[k].table);
        safe_free(areas.tables[k].keys);
    }
    safe_free(areas.tables);
    // The attributes of more distinct values than a table takes, sorted.
    int unsorted = 0;
    for (int k = 0; k < count; k++)
        if (sorted[k]) numeric[unsorted++] = numeric[k];
    job.count = unsorted;
    job.lanes = lanes_for(&pool, examples, unsorted, SORT_LANES);
    if (unsorted > 0) {
        areas.sorts = static_cast<sort_area_t **>(
            checked_calloc(static_cast<size_t>(job.lanes), sizeof(sort_area_t *)));
        for (int k = 0; k < job.lanes; k++) {
            sort_area_t *area = static_cast<sort_area_t *>(checked_calloc(1, sizeof(sort_area_t)));
            area->item =
                static_cast<keyed_t *>(checked_calloc(static_cast<size_t>(examples), sizeof(keyed_t)));
            area->scratch =
                static_cast<keyed_t *>(checked_calloc(static_cast<size_t>(examples), sizeof(keyed_t)));
            areas.sorts[k] = area;
        }
        run_tasks(&pool, job.lanes, rank_lane_by_sort, &job);
        for (int k = 0; k < job.lanes; k++) {
            safe_free(areas.sorts[k]->item);
            safe_free(areas.sorts[k]->scratch);
            safe_free(areas.sorts[k]);
        }
        safe_free(areas.sorts);
    }
    safe_free(sorted);
    safe_free(numeric);
    code_values(&pool, e, examples, attrs);
    stop_thread_pool(&pool);
}

int value_rank_count(int attr) { return attr >= 0 && attr < Ranked_attrs ? Rank_count[attr] : 0; }

int values_ranked(const vec_t *dataset) {
    return dataset != nullptr && dataset == Ranked && vmax(dataset) == Ranked_size;
}

void forget_ranks_of(const vec_t *dataset) {
    if (dataset != nullptr && dataset == Ranked) forget_value_ranks();
}

bool value_column(int attr, value_column_t *out) {
    if (Columns == nullptr || attr < 0 || attr >= Ranked_attrs || Columns[attr].codes == nullptr)
        return false;
    const column_t *c = &Columns[attr];
    *out = value_column_t{.codes = c->codes,
                          .bits = c->bits,
                          .count = c->count,
                          .value = c->value,
                          .symbol = c->symbol,
                          .mixed_zero = c->mixed_zero,
                          .attr = attr,
                          .rank_rows = c->rank_rows,
                          .row_bits = Row_bits};
    return true;
}

double column_value(const value_column_t *c, int rank) {
    assert(c->value != nullptr || c->rank_rows != nullptr);
    assert(rank >= 0 && rank < c->count);
    if (c->value != nullptr) return c->value[rank];
    if (rank == c->mixed_zero) return 0.0;
    int row = packed_code(c->rank_rows, c->row_bits, static_cast<uint32_t>(rank));
    assert(Row_inst != nullptr && row < Rows);
    return static_cast<const aval_t *>(Row_inst[row]->data)[c->attr].u.num;
}

int value_rows() { return Columns != nullptr ? Rows : 0; }

int value_code_row(const example_t *e) {
    if (Columns == nullptr || e->row >> ROW_BITS != Ranking) return -1;
    int r = (e->row & MOST_ROWS) - 1;
    return r >= 0 && r < Rows ? r : -1;
}

int mixed_zero_rank(int attr) {
    return Columns != nullptr && attr >= 0 && attr < Ranked_attrs ? Columns[attr].mixed_zero : -1;
}
