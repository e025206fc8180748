// view_statistics.cpp -- one walk over the held view for a batch of attributes.
// Which attributes a batch takes is learnt as views are used: every attribute a search asked
// for while some view was held is wanted, and the first request under a new hold gathers all
// wanted attributes at once. An attribute first asked for later in a hold is gathered on its
// own, so a hold never costs more walks than the searches themselves would make.
#include "stats/view_statistics.h"

#include <atomic>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory.h"
#include "core/sort.h"
#include "data/example.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "stats/coded_form.h"

namespace {

enum { NOT_GATHERED = 0, GATHERED = 1, UNUSABLE = 2 };

// What the hold knows of one attribute.
struct held_attr_t {
    int state;
    int wanted;    // asked for under some hold: gathered with the first batch of the next
    size_t start;  // of its rank slots, or of its symbol orders and list, in its kind's arenas
    int ranks;     // continuous: its slots
    int first, last;
    int listed;  // symbolic: its symbols met so far
    int unsure;  // continuous: as held_ranks_t's
    double P, N;
    uint64_t P_count, N_count;  // continuous: P and N, counted
    size_t tallies;             // a coded attribute's start in the tallies, where it has them
};

// Neither kind's work area grows past twice the view's size or this, whichever is more: an
// attribute that would need more is left to its own search.
constexpr size_t AREA_FLOOR = size_t{1} << 16;

held_attr_t *attrs(view_hold_t *V) { return static_cast<held_attr_t *>(V->attrs.data); }
count_slot_t *slots(view_hold_t *V) { return static_cast<count_slot_t *>(V->slots.data); }
int *orders(view_hold_t *V) { return static_cast<int *>(V->order.data); }
listed_symbol_t *lists(view_hold_t *V) { return static_cast<listed_symbol_t *>(V->list.data); }
int attr_room(const view_hold_t *V) { return static_cast<int>(V->attrs.bytes / sizeof(held_attr_t)); }

size_t area_limit(const view_hold_t *V) {
    size_t twice = 2 * static_cast<size_t>(V->count);
    return twice > AREA_FLOOR ? twice : AREA_FLOOR;
}

bool is_held(const view_hold_t *V, const vec_t *dataset, const symbol_t *cls) {
    return V->view != nullptr && dataset == V->view && dataset->data == V->view_data &&
           dataset->max == V->count && cls == V->cls;
}

// One task of a gathering walk: the keys for a range of the view, a coded attribute, or the
// attributes without codes together.
struct gather_t {
    view_hold_t *V;
    const int *cont, *sym;  // the uncoded ones
    int conts, syms;
    const int *coded;  // the coded attributes, one task each
    int codeds;
    int ranges;                    // of the key tasks
    std::atomic<int> missing_row;  // set by any key task that met an example without a row
};

const uint32_t *view_keys(view_hold_t *V) { return static_cast<const uint32_t *>(V->keys.data); }

// The keys of examples [from, to) of the held view; false when one has no row of codes.
bool make_keys(view_hold_t *V, int from, int to) {
    const example_t *e = dataset_examples(V->view);
    uint32_t *key = static_cast<uint32_t *>(V->keys.data);
    for (int i = from; i < to; i++) {
        int row = value_code_row(&e[i]);
        if (row < 0) return false;
        key[i] = static_cast<uint32_t>(row) << 1 | static_cast<uint32_t>(e[i].cls.sym == V->cls);
    }
    return true;
}

void key_task(void *context, int k) {
    gather_t *g = static_cast<gather_t *>(context);
    int n = g->V->count;
    int from = static_cast<int>(static_cast<int64_t>(n) * k / g->ranges);
    int to = static_cast<int>(static_cast<int64_t>(n) * (k + 1) / g->ranges);
    if (!make_keys(g->V, from, to)) g->missing_row.store(1, std::memory_order_relaxed);
}

// Whether the held view's examples all have rows of codes, the keys made the first time.
bool view_coded(view_hold_t *V, thread_pool_t *pool) {
    if (V->coded >= 0) return V->coded == 1;
    V->coded = 0;
    if (V->count == 0 || static_cast<unsigned>(V->count) > UINT32_MAX / 2) return false;
    reserve_items<uint32_t>(&V->keys, static_cast<size_t>(V->count));
    gather_t g = {};
    g.V = V;
    g.ranges = pool_splits(pool, V->count) ? pool->threads : 1;
    run_tasks(pool, g.ranges, key_task, &g);
    V->coded = g.missing_row.load(std::memory_order_relaxed) ? 0 : 1;
    return V->coded == 1;
}

// A coded attribute of few codes is counted in integers per code, code 0 (missing) included,
// in COPIES interleaved sets taken in turn by the examples: examples in a row with the same code
// then add to different sums and do not wait on each other.
constexpr int COPIES = 4;
// Continuous attributes of up to this many ranks are counted so; those of more count into their
// slots, where the same rank seldom comes twice in a row (a view holds at least a quarter as
// many examples as the ranks it is counted in: ranks_pay).
constexpr int TALLIED_RANKS = 256;
// A gathering walk over at least this many examples reads the columns in ascending rows.
constexpr int SORTED_FROM = 4096;

uint32_t *tallies(view_hold_t *V) { return static_cast<uint32_t *>(V->tallies.data); }

// The sets of tallies of an attribute of codes codes: one where they are many, and the sums
// seldom meet.
int tally_copies(int codes) { return codes <= 1024 ? COPIES : 1; }
static_assert((COPIES & (COPIES - 1)) == 0, "the sets are taken by the low bits of the position");
// The tallies of codes 0 .. codes of an attribute: its sets of (pos, neg) per code.
size_t tally_items(int codes) {
    return static_cast<size_t>(tally_copies(codes)) * 2 * (static_cast<size_t>(codes) + 1);
}

// The held view's keys in ascending order, once per hold (the view coded, its weights 1).
void sort_rows(view_hold_t *V) {
    if (V->rows_sorted) return;
    size_t count = static_cast<size_t>(V->count);
    uint32_t *sorted = reserve_items<uint32_t>(&V->by_row, 2 * count);
    std::memcpy(sorted, view_keys(V), count * sizeof *sorted);
    sort_keys(sorted, sorted + count, count, std::bit_width(static_cast<uint32_t>(value_rows())) + 1);
    V->rows_sorted = 1;
}

// Puts the keys of bits' rows in ascending order: bits holds a word of the view's rows and one
// of its positives' rows for each 64 rows. False, the keys as they were, when a row is met twice.
bool ascend_by_bitmaps(view_hold_t *V, uint64_t *bits, size_t words) {
    uint32_t *key = static_cast<uint32_t *>(V->keys.data);
    for (int i = 0; i < V->count; i++) {
        uint32_t row = key[i] >> 1;
        uint64_t bit = uint64_t{1} << (row % 64);
        uint64_t *word = &bits[2 * (row / 64)];
        if (word[0] & bit) return false;
        word[0] |= bit;
        word[1] |= (key[i] & 1) != 0 ? bit : 0;
    }
    int n = 0;
    for (size_t w = 0; w < words; w++)
        for (uint64_t rows = bits[2 * w]; rows != 0; rows &= rows - 1) {
            int b = std::countr_zero(rows);
            uint32_t row = static_cast<uint32_t>(64 * w) + static_cast<uint32_t>(b);
            key[n++] = row << 1 | static_cast<uint32_t>(bits[2 * w + 1] >> b & 1);
        }
    assert(n == V->count);
    return true;
}

// Puts the held view's keys themselves in ascending order, with no room for a sort's other
// half: the bitmaps of ascend_by_bitmaps (two bits a row of the ranked data) borrow the room of
// the rank slots, which no attribute holds yet and which are zero again afterwards. Where that
// room, as earlier holds left it, is too small, the keys keep the view's order: the room is
// never grown for them.
void ascend_keys(view_hold_t *V) {
    assert(V->slots_used == 0);
    const size_t words = (static_cast<size_t>(value_rows()) + 63) / 64;
    const size_t bytes = 2 * words * sizeof(uint64_t);
    if (V->slots.bytes < bytes) return;
    uint64_t *bits = static_cast<uint64_t *>(V->slots.data);
    std::memset(bits, 0, bytes);
    V->keys_ascending = ascend_by_bitmaps(V, bits, words);
    std::memset(bits, 0, bytes);
}

// attr's column, when the held view can use it.
bool held_column(view_hold_t *V, int attr, value_column_t *c) {
    return V->coded == 1 && value_column(attr, c);
}

// Room for n items of T, zeroed, at the end of the used part of area: returns its start.
template <typename T>
size_t take_zeroed(scratch_t *area, size_t *used, size_t n) {
    size_t start = *used;
    T *room = reserve_items_keeping<T>(area, start + n);
    std::memset(room + start, 0, n * sizeof(T));
    *used = start + n;
    return start;
}

void take_tallies(view_hold_t *V, held_attr_t *a, int codes) {
    a->tallies = take_zeroed<uint32_t>(&V->tallies, &V->tallies_used, tally_items(codes));
}

// Room for attr's statistics under this hold, or UNUSABLE when it cannot be held.
void place(view_hold_t *V, int attr) {
    held_attr_t *a = &attrs(V)[attr];
    a->state = UNUSABLE;
    a->P = a->N = 0;
    a->P_count = a->N_count = 0;
    a->unsure = -1;
    value_column_t column;
    bool coded = held_column(V, attr, &column);
    if (attr_is_continuous(attr)) {
        int ranks = value_rank_count(attr);
        if (!V->unit_weights || !ranks_pay(V->count, ranks)) return;
        if (coded && column.value == nullptr) return;
        assert(!coded || column.count == ranks);  // the codes index the slots and the tallies
        size_t need = V->slots_used + static_cast<size_t>(ranks);
        if (need > area_limit(V)) return;
        reserve_items_keeping<count_slot_t>(&V->slots, need);
        a->start = V->slots_used;
        a->ranks = ranks;
        V->slots_used = need;
        if (coded && ranks <= TALLIED_RANKS) take_tallies(V, a, ranks);
    } else if (attr_is_symbolic(attr)) {
        // A coded attribute's lists are indexed by its codes, the others' by value number.
        int entries = coded ? column.count : value_count();
        if (coded && column.symbol == nullptr) return;
        size_t need = V->symbols_used + static_cast<size_t>(entries);
        if (entries == 0 || need > area_limit(V)) return;
        int *order = reserve_items_keeping<int>(&V->order, need);
        reserve_items_keeping<listed_symbol_t>(&V->list, need);
        for (size_t k = V->symbols_used; k < need; k++) order[k] = -1;
        a->start = V->symbols_used;
        a->listed = 0;
        V->symbols_used = need;
        if (coded && V->unit_weights) take_tallies(V, a, entries);
    } else {
        return;
    }
    a->state = GATHERED;
}

void add(double *pos, double *neg, double w, int positive) {
    if (positive)
        *pos += w;
    else
        *neg += w;
}

// The rank slots of a gathered continuous attribute must order the values as a sort would:
// each filled slot's value above the last. Sets its totals and its first and last slot.
void close_ranks(view_hold_t *V, held_attr_t *a) {
    const count_slot_t *s = &slots(V)[a->start];
    a->P = static_cast<double>(a->P_count);
    a->N = static_cast<double>(a->N_count);
    a->first = a->ranks;
    a->last = -1;
    for (int r = 0; r < a->ranks; r++) {
        if (s[r].pos + s[r].neg == 0) continue;
        if (a->last >= 0 && !(s[a->last].value < s[r].value)) {
            a->state = UNUSABLE;
            break;
        }
        if (a->first == a->ranks) a->first = r;
        a->last = r;
    }
}

// Counts the examples of the keys key[0 .. count) (row times two, plus one for the class) into
// t by code: the positives of code c at t[2c], the others at t[2c + 1].
template <typename read_t>
void tally_codes(uint32_t *t, int codes, const uint32_t *key, int count, read_t read) {
    const size_t stride = 2 * (static_cast<size_t>(codes) + 1);
    const int copies = tally_copies(codes);
    for (int i = 0; i < count; i++) {
        uint32_t k = key[i];
        t[stride * static_cast<size_t>(i & (copies - 1)) + 2 * static_cast<size_t>(read(k >> 1)) +
          (~k & 1)]++;
    }
    // Folded into the first set.
    for (int c = 1; c < copies; c++)
        for (size_t x = 0; x < stride; x++) t[x] += t[stride * static_cast<size_t>(c) + x];
}

// The keys a gathering walk counts from: in ascending rows when the held view has them sorted,
// so that the columns are read front to back, else in the view's order.
const uint32_t *counting_keys(view_hold_t *V) {
    return V->rows_sorted && !V->keys_ascending ? static_cast<const uint32_t *>(V->by_row.data)
                                                : view_keys(V);
}

// Closes a gathered continuous attribute whose filled ranks next(r) lists in ascending order,
// from the first (next(-1)) until a rank of a->ranks or more: their values as the column has
// them, the totals, and its first and last slot. The values must ascend as a sort would order
// them, else the attribute is UNUSABLE.
template <typename next_t>
void close_coded(view_hold_t *V, held_attr_t *a, const value_column_t *c, next_t next) {
    count_slot_t *s = &slots(V)[a->start];
    a->P = static_cast<double>(a->P_count);
    a->N = static_cast<double>(a->N_count);
    a->first = a->ranks;
    a->last = -1;
    for (int r = next(-1); r < a->ranks; r = next(r)) {
        s[r].value = c->value[r];
        if (a->last >= 0 && !(s[a->last].value < s[r].value)) {
            a->state = UNUSABLE;
            break;
        }
        if (a->first == a->ranks) a->first = r;
        a->last = r;
    }
    int z = c->mixed_zero;
    a->unsure = z >= 0 && s[z].pos + s[z].neg > 0 ? z : -1;
}

// Counts an example into slot: pos and neg, side by side, take one add of both.
inline void add_to_slot(count_slot_t *slot, uint32_t positive) {
    static_assert(offsetof(count_slot_t, neg) == offsetof(count_slot_t, pos) + sizeof(uint32_t));
    uint32_t sums[2] = {slot->pos, slot->neg};
    uint64_t both;
    std::memcpy(&both, sums, sizeof both);
    uint32_t adds[2] = {positive, positive ^ 1};
    uint64_t add;
    std::memcpy(&add, adds, sizeof add);
    both += add;  // neither count reaches 2^32: the low half never carries into the high
    std::memcpy(sums, &both, sizeof both);
    slot->pos = sums[0];
    slot->neg = sums[1];
}

// The first filled slot after r of ranks slots, ranks when none is.
int next_filled(const count_slot_t *slot, int ranks, int r) {
    do r++;
    while (r < ranks && slot[r].pos + slot[r].neg == 0);
    return r;
}

// The walk of one coded continuous attribute: every example of the held view weighs 1, so the
// weights are counts and their order does not matter. read(i) is the code of row i.
template <typename read_t>
void count_codes(view_hold_t *V, held_attr_t *a, const value_column_t *c, read_t read) {
    count_slot_t *slot = &slots(V)[a->start];
    const uint32_t *key = counting_keys(V);
    const int ranks = a->ranks;
    if (ranks <= TALLIED_RANKS) {
        uint32_t *t = &tallies(V)[a->tallies];
        tally_codes(t, ranks, key, V->count, read);
        uint64_t P = 0, N = 0;
        for (int r = 0; r < ranks; r++) {
            slot[r].pos = t[2 * r + 2];
            slot[r].neg = t[2 * r + 3];
            P += t[2 * r + 2];
            N += t[2 * r + 3];
        }
        a->P_count = P;
        a->N_count = N;
        close_coded(V, a, c, [slot, ranks](int r) { return next_filled(slot, ranks, r); });
        return;
    }
    uint64_t missing = 0, missing_positive = 0, positives = 0;
    for (int i = 0; i < V->count; i++) {
        uint32_t k = key[i];
        uint32_t positive = k & 1;
        positives += positive;
        int code = read(k >> 1);
        if (code == 0) {
            missing++;
            missing_positive += positive;
            continue;
        }
        add_to_slot(&slot[code - 1], positive);
    }
    a->P_count = positives - missing_positive;
    a->N_count = static_cast<uint64_t>(V->count) - positives - (missing - missing_positive);
    close_coded(V, a, c, [slot, ranks](int r) { return next_filled(slot, ranks, r); });
}

// The walk of one coded symbolic attribute: the symbols in the order the view meets them, each
// weight added in the view's order. Where every example weighs 1 the weights are counted by
// code, in any order, and the view is walked in its own order only until it has met every
// counted code.
template <typename read_t>
void list_codes(view_hold_t *V, held_attr_t *a, const value_column_t *c, read_t read) {
    int *order = &orders(V)[a->start];
    listed_symbol_t *list = &lists(V)[a->start];
    const uint32_t *key = view_keys(V);
    if (V->unit_weights) {
        uint32_t *t = &tallies(V)[a->tallies];
        tally_codes(t, c->count, counting_keys(V), V->count, read);
        int codes = 0;
        uint64_t P = 0, N = 0;
        for (int k = 1; k <= c->count; k++) {
            codes += t[2 * k] + t[2 * k + 1] > 0;
            P += t[2 * k];
            N += t[2 * k + 1];
        }
        a->P = static_cast<double>(P);
        a->N = static_cast<double>(N);
        // The keys in ascending order no longer tell the view's order: the examples do.
        const example_t *e = dataset_examples(V->view);
        for (int i = 0; a->listed < codes; i++) {
            assert(i < V->count);
            int code = read(V->keys_ascending ? static_cast<uint32_t>(value_code_row(&e[i])) : key[i] >> 1);
            if (code == 0 || order[code - 1] >= 0) continue;
            order[code - 1] = a->listed;
            list[a->listed++] = listed_symbol_t{c->symbol[code - 1], static_cast<double>(t[2 * code]),
                                                static_cast<double>(t[2 * code + 1])};
        }
        return;
    }
    const example_t *e = dataset_examples(V->view);
    for (int i = 0; i < V->count; i++) {
        uint32_t k = key[i];
        int code = read(k >> 1);
        if (code == 0) continue;
        double w = e[i].weight;
        int positive = static_cast<int>(k & 1);
        int *o = &order[code - 1];
        if (*o < 0) {
            *o = a->listed++;
            list[*o] = listed_symbol_t{c->symbol[code - 1], 0, 0};
        }
        add(&a->P, &a->N, w, positive);
        add(&list[*o].pos, &list[*o].neg, w, positive);
    }
}

// The walk of a coded attribute, with the reading of its codes' width.
template <typename read_t>
void walk_codes(view_hold_t *V, held_attr_t *a, const value_column_t *c, read_t read) {
    if (c->value != nullptr)
        count_codes(V, a, c, read);
    else
        list_codes(V, a, c, read);
}

void gather_coded(view_hold_t *V, int attr) {
    held_attr_t *a = &attrs(V)[attr];
    value_column_t c;
    bool coded = held_column(V, attr, &c);
    assert(coded);
    (void)coded;
    const uint8_t *codes = c.codes;
    with_codes(codes, c.bits, [V, a, &c](auto read) { walk_codes(V, a, &c, read); });
}

// One walk over the held view's values for the continuous attributes cont[] and the symbolic
// ones sym[], all placed. An attribute whose values turn out not to fit becomes UNUSABLE.
void gather_values(view_hold_t *V, const int *cont, int conts, const int *sym, int syms) {
    if (conts + syms == 0) return;
    held_attr_t *Attr = attrs(V);
    count_slot_t *Slots = slots(V);
    int *Order = orders(V);
    listed_symbol_t *List = lists(V);
    const example_t *e = dataset_examples(V->view);
    int highest = 0;
    for (int k = 0; k < conts; k++) highest = cont[k] > highest ? cont[k] : highest;
    for (int k = 0; k < syms; k++) highest = sym[k] > highest ? sym[k] : highest;
    const size_t value_bytes = static_cast<size_t>(highest + 1) * sizeof(aval_t);
    for (int i = 0; i < V->count; i++) {
        prefetch_ahead(e, i, V->count, value_bytes);
        const vec_t *inst = e[i].inst;
        const aval_t *vals = static_cast<const aval_t *>(inst->data);
        double w = e[i].weight;
        int positive = e[i].cls.sym == V->cls;
        for (int k = 0; k < conts; k++) {
            held_attr_t *a = &Attr[cont[k]];
            if (a->state != GATHERED) continue;
            assert(cont[k] < inst->max);
            const aval_t *v = &vals[cont[k]];
            if (v->kind != AV_NUMBER) continue;
            if (v->rank < 0 || v->rank >= a->ranks) {
                a->state = UNUSABLE;
                continue;
            }
            count_slot_t *s = &Slots[a->start + static_cast<size_t>(v->rank)];
            if (s->pos + s->neg == 0) {
                s->value = v->u.num;
            } else if (std::bit_cast<uint64_t>(s->value) != std::bit_cast<uint64_t>(v->u.num)) {
                // Equal values of other bits (+0 and -0) would show the one the sort puts first.
                a->state = UNUSABLE;
                continue;
            }
            s->pos += static_cast<uint32_t>(positive);
            s->neg += static_cast<uint32_t>(!positive);
            a->P_count += static_cast<uint64_t>(positive);
            a->N_count += static_cast<uint64_t>(!positive);
        }
        for (int k = 0; k < syms; k++) {
            held_attr_t *a = &Attr[sym[k]];
            if (a->state != GATHERED) continue;
            assert(sym[k] < inst->max);
            const aval_t *v = &vals[sym[k]];
            if (v->kind == AV_MISSING) continue;
            symbol_t *s = v->u.sym;
            if (v->kind != AV_SYMBOL || s->type != SYM_VALUE || s->indx < 0 || s->indx >= value_count()) {
                a->state = UNUSABLE;
                continue;
            }
            int *order = &Order[a->start + static_cast<size_t>(s->indx)];
            if (*order < 0) {
                *order = a->listed++;
                List[a->start + static_cast<size_t>(*order)] = listed_symbol_t{s, 0, 0};
            }
            listed_symbol_t *l = &List[a->start + static_cast<size_t>(*order)];
            add(&a->P, &a->N, w, positive);
            add(&l->pos, &l->neg, w, positive);
        }
    }
    for (int k = 0; k < conts; k++)
        if (Attr[cont[k]].state == GATHERED) close_ranks(V, &Attr[cont[k]]);
}

void gather_task(void *context, int k) {
    gather_t *g = static_cast<gather_t *>(context);
    if (k < g->codeds)
        gather_coded(g->V, g->coded[k]);
    else
        gather_values(g->V, g->cont, g->conts, g->sym, g->syms);
}

// Gathers attr, with every wanted attribute not yet placed when this is the hold's first walk.
// Each coded attribute is a walk of its own over the keys, and the others share one walk over
// the values; the walks write apart and each adds in the view's order, so they may run on any
// threads.
void gather_for(view_hold_t *V, thread_pool_t *pool, int attr) {
    int cont[64], sym[64], coded[128], conts = 0, syms = 0, codeds = 0;
    bool first_walk = V->walks++ == 0;
    held_attr_t *Attr = attrs(V);
    // The columns of a large view are read in ascending rows: its keys are put so at the hold's
    // first walk, before any attribute takes slots.
    if (view_coded(V, pool) && first_walk && V->unit_weights && V->count >= SORTED_FROM && !V->rows_sorted)
        ascend_keys(V);
    for (int a = 0; a < attr_count(); a++) {
        if (a != attr && !(first_walk && Attr[a].wanted && Attr[a].state == NOT_GATHERED)) continue;
        value_column_t column;
        bool uses_codes = held_column(V, a, &column);
        if (a != attr && !uses_codes && (conts == 64 || syms == 64)) continue;
        if (a != attr && uses_codes && codeds == 128) continue;
        place(V, a);
        if (Attr[a].state != GATHERED) continue;
        if (uses_codes)
            coded[codeds++] = a;
        else if (attr_is_continuous(a))
            cont[conts++] = a;
        else
            sym[syms++] = a;
    }
    gather_t g = {.V = V,
                  .cont = cont,
                  .sym = sym,
                  .conts = conts,
                  .syms = syms,
                  .coded = coded,
                  .codeds = codeds,
                  .ranges = 0,
                  .missing_row = 0};
    int tasks = codeds + (conts + syms > 0 ? 1 : 0);
    run_tasks(pool_splits(pool, V->count) ? pool : nullptr, tasks, gather_task, &g);
}

bool ready(view_hold_t *V, thread_pool_t *pool, const vec_t *dataset, const symbol_t *cls, int attr) {
    if (!is_held(V, dataset, cls) || attr < 0 || attr >= attr_count()) return false;
    assert(attr < attr_room(V));
    held_attr_t *a = &attrs(V)[attr];
    a->wanted = 1;
    if (a->state == NOT_GATHERED) gather_for(V, pool, attr);
    return a->state == GATHERED;
}

}  // namespace

void hold_view_statistics(view_hold_t *V, const vec_t *view, const symbol_t *cls) {
    release_view_statistics(V);
    reserve_items_keeping<held_attr_t>(&V->attrs, static_cast<size_t>(attr_count()));
    V->view = view;
    if (++V->holds == 0) V->holds = 1;
    V->view_data = view->data;
    V->count = view->max;
    V->cls = cls;
    V->coded = -1;
    V->rows_sorted = V->keys_ascending = 0;
    const example_t *e = dataset_examples(view);
    V->unit_weights = 1;
    for (int i = 0; i < view->max && V->unit_weights; i++) V->unit_weights = e[i].weight == 1.0;
}

bool view_held(const view_hold_t *V, const vec_t *dataset, const symbol_t *cls) {
    return is_held(V, dataset, cls);
}

void release_view_statistics(view_hold_t *V) {
    if (V->view == nullptr) return;
    // Only the slots in use need clearing; the orders are set anew when an attribute is placed.
    if (V->slots_used > 0) std::memset(V->slots.data, 0, V->slots_used * sizeof(count_slot_t));
    V->slots_used = V->symbols_used = V->tallies_used = 0;
    V->walks = 0;
    V->coded = -1;
    V->rows_sorted = V->keys_ascending = 0;
    held_attr_t *Attr = attrs(V);
    for (int a = 0; a < attr_room(V); a++) Attr[a].state = NOT_GATHERED;
    V->view = nullptr;
    V->view_data = nullptr;
    V->count = 0;
    V->cls = nullptr;
}

bool held_rank_slots(view_hold_t *V, thread_pool_t *pool, const vec_t *dataset, const symbol_t *cls, int attr,
                     held_ranks_t *out) {
    if (!ready(V, pool, dataset, cls, attr) || !attr_is_continuous(attr)) return false;
    const held_attr_t *a = &attrs(V)[attr];
    *out = held_ranks_t{.slot = &slots(V)[a->start],
                        .first = a->first,
                        .last = a->last,
                        .P = a->P,
                        .N = a->N,
                        .unsure = a->unsure};
    return true;
}

bool held_symbol_stats(view_hold_t *V, thread_pool_t *pool, const vec_t *dataset, const symbol_t *cls,
                       int attr, held_symbols_t *out) {
    if (!ready(V, pool, dataset, cls, attr) || !attr_is_symbolic(attr)) return false;
    const held_attr_t *a = &attrs(V)[attr];
    *out = held_symbols_t{.list = &lists(V)[a->start], .count = a->listed, .P = a->P, .N = a->N};
    return true;
}

bool held_keys_by_row(view_hold_t *V, thread_pool_t *pool, const vec_t *dataset, const symbol_t *cls,
                      const uint32_t **keys) {
    if (!is_held(V, dataset, cls) || !V->unit_weights || !view_coded(V, pool)) return false;
    if (V->keys_ascending) {
        *keys = view_keys(V);
        return true;
    }
    sort_rows(V);
    *keys = static_cast<const uint32_t *>(V->by_row.data);
    return true;
}

void free_view_statistics(view_hold_t *V) {
    release_view_statistics(V);
    release_scratch(&V->attrs);
    release_scratch(&V->slots);
    release_scratch(&V->order);
    release_scratch(&V->list);
    release_scratch(&V->keys);
    release_scratch(&V->by_row);
    release_scratch(&V->tallies);
    unsigned holds = V->holds;  // a later hold is still told from the earlier ones
    *V = view_hold_t{};
    V->holds = holds;
}
