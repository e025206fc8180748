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

// Sorts item by key: an LSD radix sort, 11 bits a pass, skipping the digits all keys share.
void sort_by_key(keyed_t *item, keyed_t *scratch, int count) {
    constexpr int BITS = 11, DIGITS = 1 << BITS, PASSES = (64 + BITS - 1) / BITS;
    static uint32_t histogram[PASSES][DIGITS];
    std::memset(histogram, 0, sizeof histogram);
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
// many distinct keys: its distinct keys so far, or -1 once it has more.
struct tabled_t {
    int attr;
    int bits;
    int distinct;
    entry_t *table;
    uint64_t *keys;
};

size_t table_size(const tabled_t *b) { return size_t{1} << b->bits; }
int table_most(const tabled_t *b) { return 1 << (b->bits - 1); }

entry_t *find(const tabled_t *b, uint64_t key) {
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - b->bits));
    while (b->table[i].rank != -1 && b->table[i].key != key) i = (i + 1) & (table_size(b) - 1);
    return &b->table[i];
}

// Ranks the attributes of batch (count of them) by their tables in two walks over the examples,
// each reading an example's values once for all of them. An attribute left with distinct -1
// has more distinct values than its table takes, and nothing written.
void rank_by_tables(example_t *e, int examples, tabled_t *batch, int count) {
    size_t bytes = 0;
    for (int k = 0; k < count; k++) {
        for (size_t i = 0; i < table_size(&batch[k]); i++) batch[k].table[i].rank = -1;
        batch[k].distinct = 0;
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
                b->distinct = -1;
                continue;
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
int rank_by_sort(example_t *e, int examples, int first, int attr, keyed_t *item, keyed_t *scratch) {
    int count = 0;
    for (int i = first; i < examples; i++) {
        if (attr >= e[i].inst->max) continue;
        aval_t *v = static_cast<aval_t *>(e[i].inst->data) + attr;
        if (v->kind == AV_NUMBER) item[count++] = keyed_t{double_order_key(v->u.num), v};
    }
    if (count == 0) return 0;
    sort_by_key(item, scratch, count);
    int rank = 0;
    for (int i = 0; i < count; i++) {
        if (i > 0 && item[i].key != item[i - 1].key) rank++;
        item[i].value->rank = rank;
    }
    return rank + 1;
}

uint8_t *packed(const uint32_t *wide, size_t n, int bits);

// The codes of attr over the examples, in wide (one per example), with its column's tables;
// false when attr takes no column.
bool code_attribute(const example_t *e, int examples, int attr, int ranks, uint32_t *wide, column_t *c) {
    int kind = AV_MISSING, highest = -1;
    for (int i = 0; i < examples; i++) {
        if (attr >= e[i].inst->max) return false;
        const aval_t *v = read_value(&e[i], attr);
        if (v->kind == AV_MISSING) continue;
        if (kind != AV_MISSING && v->kind != kind) return false;
        kind = v->kind;
        if (kind == AV_SYMBOL) {
            if (v->u.sym->type != SYM_VALUE || v->u.sym->indx < 0) return false;
            if (v->u.sym->indx > highest) highest = v->u.sym->indx;
        } else if (kind != AV_NUMBER) {
            return false;
        }
    }
    if (kind == AV_NUMBER) {
        if (ranks <= 0 || ranks > MOST_CODE) return false;
        bool tabled = ranks <= TABLED_RANKS;
        double *value =
            tabled ? static_cast<double *>(checked_calloc(static_cast<size_t>(ranks), sizeof(double)))
                   : nullptr;
        uint32_t *row =
            tabled ? nullptr
                   : static_cast<uint32_t *>(checked_calloc(static_cast<size_t>(ranks), sizeof(uint32_t)));
        uint8_t *seen = static_cast<uint8_t *>(checked_calloc(static_cast<size_t>(ranks), 1));
        int zeros = 0, zero_rank = -1;  // zeros: bit 1 for +0 met, bit 2 for -0
        for (int i = 0; i < examples; i++) {
            const aval_t *v = read_value(&e[i], attr);
            wide[i] = 0;
            if (v->kind == AV_MISSING) continue;
            assert(v->rank >= 0 && v->rank < ranks);
            if (!seen[v->rank]) {
                seen[v->rank] = 1;
                if (tabled)
                    value[v->rank] = v->u.num;
                else
                    row[v->rank] = static_cast<uint32_t>(i);
            }
            if (v->u.num == 0) {
                zeros |= std::signbit(v->u.num) ? 2 : 1;
                zero_rank = v->rank;
            }
            wide[i] = static_cast<uint32_t>(v->rank) + 1;
        }
        int mixed_zero = zeros == 3 ? zero_rank : -1;
        if (mixed_zero >= 0 && tabled) value[mixed_zero] = 0.0;
        safe_free(seen);
        *c = column_t{.codes = nullptr,
                      .bits = 0,
                      .count = ranks,
                      .value = value,
                      .symbol = nullptr,
                      .mixed_zero = mixed_zero,
                      .rank_rows = nullptr};
        if (!tabled) {
            c->rank_rows = packed(row, static_cast<size_t>(ranks), Row_bits);
            safe_free(row);
        }
        return true;
    }
    if (kind != AV_SYMBOL) return false;
    int *code = new_int_array(highest + 1, 0);
    int codes = 0;
    for (int i = 0; i < examples && codes <= MOST_CODE; i++) {
        const aval_t *v = read_value(&e[i], attr);
        wide[i] = 0;
        if (v->kind == AV_MISSING) continue;
        int *k = &code[v->u.sym->indx];
        if (*k == 0) *k = ++codes;
        wide[i] = static_cast<uint32_t>(*k);
    }
    safe_free(code);
    if (codes > MOST_CODE) return false;
    symbol_t **symbol =
        static_cast<symbol_t **>(checked_calloc(static_cast<size_t>(codes) + 1, sizeof(symbol_t *)));
    for (int i = 0; i < examples; i++)
        if (wide[i] != 0) symbol[wide[i] - 1] = read_value(&e[i], attr)->u.sym;
    *c = column_t{.codes = nullptr,
                  .bits = 0,
                  .count = codes,
                  .value = nullptr,
                  .symbol = symbol,
                  .mixed_zero = -1,
                  .rank_rows = nullptr};
    return true;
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

// The n numbers of wide packed bits each (all below 2^bits): a byte or two bytes each where
// that is the width, else one after the other across byte ends, with three bytes more at the
// end for packed_code's reads of four. A number and its offset in its first byte (under 8)
// take at most 32 bits, so a number spans at most four bytes.
uint8_t *packed(const uint32_t *wide, size_t n, int bits) {
    assert(bits >= 1 && bits <= MOST_CODE_BITS);
    uint8_t *codes;
    if (bits == 8) {
        codes = static_cast<uint8_t *>(checked_calloc(n, 1));
        for (size_t i = 0; i < n; i++) codes[i] = static_cast<uint8_t>(wide[i]);
    } else if (bits == 16) {
        codes = static_cast<uint8_t *>(checked_calloc(n, sizeof(uint16_t)));
        for (size_t i = 0; i < n; i++) {
            uint16_t code = static_cast<uint16_t>(wide[i]);
            std::memcpy(codes + 2 * i, &code, sizeof code);
        }
    } else {
        size_t width = static_cast<size_t>(bits);
        codes = static_cast<uint8_t *>(checked_calloc((n * width + 7) / 8 + 3, 1));
        for (size_t i = 0; i < n; i++) {
            uint32_t code = wide[i] << (i * width % 8);
            for (size_t k = 0; k < 4 && code != 0; k++, code >>= 8)
                codes[i * width / 8 + k] |= static_cast<uint8_t>(code);
        }
    }
    return codes;
}

// The codes of wide packed in as few bits as the column's count needs.
void pack_codes(const uint32_t *wide, int examples, column_t *c) {
    c->bits = std::bit_width(static_cast<unsigned>(c->count));
    c->codes = packed(wide, static_cast<size_t>(examples), c->bits);
}

// The columns of every attribute that takes one, and the rows of the examples.
void code_values(example_t *e, int examples, int attrs) {
    if (examples > MOST_ROWS) return;
    Columns = static_cast<column_t *>(checked_calloc(static_cast<size_t>(attrs), sizeof(column_t)));
    Rows = examples;
    Ranking = Ranking % RANKINGS + 1;
    for (int i = 0; i < examples; i++) e[i].row = Ranking << ROW_BITS | (i + 1);
    Row_bits = std::bit_width(static_cast<unsigned>(examples));
    bool rows_kept = false;
    for (int a = 0; a < attrs; a++) rows_kept = rows_kept || Rank_count[a] > TABLED_RANKS;
    if (rows_kept) {
        Row_inst =
            static_cast<const vec_t **>(checked_calloc(static_cast<size_t>(examples), sizeof(vec_t *)));
        for (int i = 0; i < examples; i++) Row_inst[i] = e[i].inst;
    }
    uint32_t *wide = static_cast<uint32_t *>(checked_calloc(static_cast<size_t>(examples), sizeof(uint32_t)));
    for (int a = 0; a < attrs; a++) {
        Columns[a].mixed_zero = -1;
        if (code_attribute(e, examples, a, Rank_count[a], wide, &Columns[a]))
            pack_codes(wide, examples, &Columns[a]);
        else if (Rank_count[a] > 0)
            Columns[a].mixed_zero = find_mixed_zero(e, examples, a);
    }
    safe_free(wide);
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

void rank_values(vec_t *dataset) {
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
    // Attributes go to the tables BATCH at a time; each table takes up to 2 MB, and room for
    // every value of a small dataset.
    constexpr int BATCH = 8;
    int bits = 1;
    while (bits < TABLE_BITS && (size_t{1} << (bits - 1)) < static_cast<size_t>(examples)) bits++;
    tabled_t batch[BATCH];
    for (int k = 0; k < BATCH; k++) {
        batch[k].bits = bits;
        batch[k].table = static_cast<entry_t *>(checked_calloc(table_size(&batch[k]), sizeof(entry_t)));
        batch[k].keys = static_cast<uint64_t *>(
            checked_calloc(static_cast<size_t>(table_most(&batch[k])), sizeof(uint64_t)));
    }
    keyed_t *item = nullptr, *scratch = nullptr;  // for the sort, made when an attribute needs it
    for (int attr = 0; attr < attrs;) {
        int count = 0;
        for (; attr < attrs && count < BATCH; attr++) {
            // The loader keeps an attribute's known values of one kind: the first tells.
            int first = 0;
            while (first < examples &&
                   (attr >= e[first].inst->max || example_value(&e[first], attr)->kind == AV_MISSING))
                first++;
            if (first < examples && example_value(&e[first], attr)->kind == AV_NUMBER)
                batch[count++].attr = attr;
        }
        if (count == 0) continue;
        rank_by_tables(e, examples, batch, count);
        for (int k = 0; k < count; k++) {
            int ranks = batch[k].distinct;
            if (ranks < 0) {
                if (item == nullptr) {
                    item = static_cast<keyed_t *>(
                        checked_calloc(static_cast<size_t>(examples), sizeof(keyed_t)));
                    scratch = static_cast<keyed_t *>(
                        checked_calloc(static_cast<size_t>(examples), sizeof(keyed_t)));
                }
                ranks = rank_by_sort(e, examples, 0, batch[k].attr, item, scratch);
            }
            Rank_count[batch[k].attr] = ranks;
        }
    }
    for (int k = 0; k < BATCH; k++) {
        safe_free(batch[k].table);
        safe_free(batch[k].keys);
    }
    safe_free(item);
    safe_free(scratch);
    code_values(e, examples, attrs);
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
