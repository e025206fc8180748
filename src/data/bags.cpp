// bags.cpp -- bag numbering state, the forbidden-bag list, state arrays and bag walks.
// Bag-level counts run once per candidate condition, so a state array is normally lent from one
// reusable buffer: only the zeroing of Max_natex + 1 words remains per count.
#include "data/bags.h"

#include <bit>
#include <cassert>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "core/sort.h"
#include "data/value_ranks.h"

static int Max_natex = -1;
static int Max_bag_number = -1;
static vec_t *File_bag_numbers = nullptr;  // int per renumbered bag: the file's number
static vec_t *FORBIDDEN_NATEX = nullptr;
static int Last_forbidden = -1;

// Allocation caches, one per thread, that hold nothing from one call to the next: what they
// keep is only the room, so learners on two threads never see each other's words.
// The reusable flag buffer: lent to one state array at a time.
static thread_local unsigned *Buffer = nullptr;
static thread_local int Buffer_size = 0;  // words
static thread_local int Buffer_busy = 0;

// Per-bag instance counts of list_bags, Count_size words, all zero between calls.
static thread_local int *Bag_counts = nullptr;
static thread_local int Count_size = 0;

// Frees a thread's caches when the thread ends; the first allocation of a thread arms it.
struct thread_caches_t {
    int armed;
    ~thread_caches_t() {
        safe_free(Buffer);
        safe_free(Bag_counts);
        Buffer = nullptr;
        Bag_counts = nullptr;
        Buffer_size = Count_size = 0;
    }
};
static thread_local thread_caches_t Caches;

// ---------------------------------------------------------------------------------------------
// Forbidden bags

// One record of the format "%c %d\n" as the standard scanf reads it: a character (any, white
// space too), white space, an optional sign and digits, then white space. A matching failure
// ends the record where the standard call would stop (the sign, if any, consumed; the offending
// character left for the next record). *number is set only when the digits matched and fit in
// an int: unlike the standard call, a failed record never reuses an earlier record's number.
// Returns the record's character, or EOF when there was none.
static int read_forbidden_record(FILE *file, int *number, int *matched) {
    *matched = 0;
    int c = std::getc(file);
    if (c == EOF) return EOF;
    int ch = std::getc(file);
    while (ch != EOF && std::isspace(ch)) ch = std::getc(file);
    int negative = 0;
    if (ch == '+' || ch == '-') {
        negative = ch == '-';
        ch = std::getc(file);
    }
    if (ch == EOF || !std::isdigit(ch)) {
        if (ch != EOF) std::ungetc(ch, file);
        return c;
    }
    // The value stops growing once past every int, so it cannot overflow itself.
    const long long past_int = static_cast<long long>(INT_MAX) + 2;
    long long value = 0;
    for (; ch != EOF && std::isdigit(ch); ch = std::getc(file))
        if (value < past_int) value = value * 10 + (ch - '0');
    while (ch != EOF && std::isspace(ch)) ch = std::getc(file);
    if (ch != EOF) std::ungetc(ch, file);
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return c;  // no int matches it
    *number = static_cast<int>(value);
    *matched = 1;
    return c;
}

int read_forbidden_file(FILE *file) {
    assert(file != nullptr);
    free_forbidden_natex();
    FORBIDDEN_NATEX = new_vec(sizeof(int), 4);
    // The end-of-file test of the record loop; a read error must end it too, or the loop would
    // never see end of file.
    while (!std::feof(file) && !std::ferror(file)) {
        int number = 0, matched = 0;
        int c = read_forbidden_record(file, &number, &matched);
        if (c == '+' && matched) vpush(FORBIDDEN_NATEX, &number);
    }
    int failed = std::ferror(file);
    std::fclose(file);
    // The bags are listed only once the whole file is known to be readable: nothing else is
    // written meanwhile, so the listing is the same as when written record by record.
    if (failed) {
        vdrop(FORBIDDEN_NATEX, vmax(FORBIDDEN_NATEX));
        return 0;
    }
    for (int i = 0; i < vmax(FORBIDDEN_NATEX); i++)
        std::fprintf(Out, "forbid=%d\n", *vref(int, FORBIDDEN_NATEX, i));
    std::fputs("// Forbidden natex file read successfully\n", Out);
    return 1;
}

// A sorted copy of FORBIDDEN_NATEX. The loader asks about every instance, and a list taken
// from an earlier run's verdict file may name most of the bags: a linear search per instance
// would make loading quadratic. Rebuilt whenever the list is not the one it was made from.
static int *Forbidden_sorted = nullptr;
static int Forbidden_sorted_count = 0;
static const vec_t *Forbidden_sorted_from = nullptr;

static int compare_ints(const void *x, const void *y) {
    int a = *static_cast<const int *>(x), b = *static_cast<const int *>(y);
    return a < b ? -1 : a > b ? 1 : 0;
}

static void index_forbidden() {
    if (Forbidden_sorted_from == FORBIDDEN_NATEX && Forbidden_sorted_count == vmax(FORBIDDEN_NATEX)) return;
    safe_free(Forbidden_sorted);
    int n = vmax(FORBIDDEN_NATEX);
    Forbidden_sorted = static_cast<int *>(checked_calloc(static_cast<size_t>(n), sizeof(int)));
    if (n > 0) std::memcpy(Forbidden_sorted, FORBIDDEN_NATEX->data, static_cast<size_t>(n) * sizeof(int));
    sort_items(Forbidden_sorted, static_cast<size_t>(n), sizeof(int), compare_ints);
    Forbidden_sorted_count = n;
    Forbidden_sorted_from = FORBIDDEN_NATEX;
}

int is_forbidden(const example_t *e) {
    if (e->natex_index == Last_forbidden) return 1;
    if (FORBIDDEN_NATEX == nullptr) return 0;
    index_forbidden();
    int lo = 0, hi = Forbidden_sorted_count;  // search [lo, hi)
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (Forbidden_sorted[mid] < e->natex_index)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < Forbidden_sorted_count && Forbidden_sorted[lo] == e->natex_index) {
        Last_forbidden = e->natex_index;
        return 1;
    }
    return 0;
}

void free_forbidden_natex() {
    free_vec(FORBIDDEN_NATEX);
    FORBIDDEN_NATEX = nullptr;
    Last_forbidden = -1;
    safe_free(Forbidden_sorted);
    Forbidden_sorted = nullptr;
    Forbidden_sorted_count = 0;
    Forbidden_sorted_from = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Listing bags

// The per-bag counters with a word for every bag number, all zero.
static void grow_bag_counts() {
    // Max_natex may have grown since the last call (a test file after the training file).
    int need = Max_natex + 2;
    if (Count_size < need) {
        safe_free(Bag_counts);
        Bag_counts = static_cast<int *>(checked_calloc(static_cast<size_t>(need), sizeof(int)));
        Count_size = need;
        Caches.armed = 1;
    }
}

int count_bags(const vec_t *dataset) {
    assert(dataset != nullptr && dataset->item_sz == static_cast<int>(sizeof(example_t)));
    grow_bag_counts();
    const example_t *e = static_cast<const example_t *>(dataset->data);
    int nbags = 0;
    for (int i = 0; i < vmax(dataset); i++) {
        int bag = e[i].natex_index;
        assert(bag >= 0 && bag < Count_size);
        if (Bag_counts[bag] == 0) nbags++;
        Bag_counts[bag] = 1;
    }
    for (int i = 0; i < vmax(dataset); i++) Bag_counts[e[i].natex_index] = 0;
    return nbags;
}

namespace {
struct bag_stamp_t {
    unsigned stamp;
    int number;
};
static_assert(std::is_trivially_copyable_v<bag_stamp_t>);
}  // namespace

int number_view_bags(view_bags_t *v, const vec_t *dataset, bool *unit_weights, bool *coded) {
    assert(dataset != nullptr && dataset->item_sz == static_cast<int>(sizeof(example_t)));
    size_t size = static_cast<size_t>(max_natex() + 1);
    bag_stamp_t *bag = reserve_items<bag_stamp_t>(&v->table, size);
    if (++v->stamp == 0) {  // after 2^32 numberings, once
        std::memset(bag, 0, v->table.bytes);
        v->stamp = 1;
    }
    const example_t *e = static_cast<const example_t *>(dataset->data);
    int *index = reserve_items<int>(&v->index, static_cast<size_t>(vmax(dataset)));
    int bags = 0;
    bool unit = true, rows = true;
    for (int i = 0; i < vmax(dataset); i++) {
        int b = e[i].natex_index;
        assert(b >= 0 && static_cast<size_t>(b) < v->table.bytes / sizeof(bag_stamp_t));
        if (bag[b].stamp != v->stamp) bag[b] = bag_stamp_t{v->stamp, bags++};
        index[i] = bag[b].number;
        unit = unit && e[i].weight == 1.0;
        rows = rows && value_code_row(&e[i]) >= 0;
    }
    *unit_weights = unit;
    *coded = rows;
    return bags;
}

bag_words_t bag_words(int attrs, int tasks, int bags, int k) {
    assert(k >= 0 && k < attrs && tasks >= 1);
    int t = 0;
    while (task_first(attrs, tasks, t + 1) <= k) t++;
    int first = task_first(attrs, tasks, t);
    return bag_words_t{
        static_cast<size_t>(first) * static_cast<size_t>(bags) + static_cast<size_t>(k - first),
        task_first(attrs, tasks, t + 1) - first};
}

void free_view_bags(view_bags_t *v) {
    release_scratch(&v->table);
    release_scratch(&v->index);
    v->stamp = 0;
}

void free_row_order(row_order_t *o) {
    release_scratch(&o->present);
    release_scratch(&o->row_bags);
    release_scratch(&o->marks);
}

bool order_view_by_rows(row_order_t *o, view_bags_t *v, const vec_t *dataset, int bags, const symbol_t *cls,
                        view_rows_t *rows) {
    assert(dataset != nullptr && dataset->item_sz == static_cast<int>(sizeof(example_t)));
    const example_t *e = static_cast<const example_t *>(dataset->data);
    const int n = vmax(dataset), words = (value_rows() + 63) / 64;
    uint64_t *present = reserve_items<uint64_t>(&o->present, static_cast<size_t>(words > 0 ? words : 1));
    std::memset(present, 0, static_cast<size_t>(words) * sizeof(uint64_t));
    // Each row's bag number, with whether its instance is of cls in the top bit (bag numbers
    // are below 2^31).
    constexpr uint32_t OF_CLASS = uint32_t{1} << 31;
    uint32_t *bag = reserve_items<uint32_t>(&o->row_bags, static_cast<size_t>(words > 0 ? 64 * words : 1));
    for (int i = 0; i < n; i++) {
        int row = value_code_row(&e[i]);
        assert(row >= 0 && row < 64 * words && e[i].natex_index >= 0);
        present[row / 64] |= uint64_t{1} << (row % 64);
        bag[row] = static_cast<uint32_t>(e[i].natex_index) | (e[i].cls.sym == cls ? OF_CLASS : 0);
    }
    // The bags numbered as the rows meet them, by a stamp of their own in v's table.
    bag_stamp_t *table = static_cast<bag_stamp_t *>(v->table.data);
    if (++v->stamp == 0) {
        std::memset(table, 0, v->table.bytes);
        v->stamp = 1;
    }
    unsigned char *positive =
        reserve_items<unsigned char>(&o->marks, static_cast<size_t>(bags > 0 ? bags : 1));
    int next = 0;
    for (int w = 0; w < words; w++)
        for (uint64_t x = present[w]; x != 0; x &= x - 1) {
            int row = 64 * w + std::countr_zero(x);
            uint32_t number = bag[row] & ~OF_CLASS;
            unsigned char of_class = (bag[row] & OF_CLASS) != 0;
            assert(number < v->table.bytes / sizeof(bag_stamp_t));
            bag_stamp_t *b = &table[number];
            if (b->stamp != v->stamp) {
                assert(next < bags);
                *b = bag_stamp_t{v->stamp, next};
                positive[next++] = of_class;
            } else if (positive[b->number] != of_class) {
                return false;
            }
            bag[row] = static_cast<uint32_t>(b->number);
        }
    assert(next == bags);
    *rows = view_rows_t{present, words, bag, positive};
    return true;
}

int list_bags(const vec_t *dataset, vec_t **counts, vec_t **bags) {
    assert(dataset != nullptr && dataset->item_sz == static_cast<int>(sizeof(example_t)));
    grow_bag_counts();
    vec_t *order = new_vec(sizeof(int), 4);
    const example_t *e = static_cast<const example_t *>(dataset->data);
    for (int i = 0; i < vmax(dataset); i++) {
        int bag = e[i].natex_index;
        assert(bag >= 0 && bag < Count_size);
        if (Bag_counts[bag] == 0) vpush(order, &bag);
        Bag_counts[bag]++;
    }
    int nbags = vmax(order);
    vec_t *sizes = counts != nullptr ? new_vec(sizeof(int), nbags) : nullptr;
    const int *listed = static_cast<const int *>(order->data);
    for (int i = 0; i < nbags; i++) {
        if (sizes != nullptr) vpush(sizes, &Bag_counts[listed[i]]);
        // Clearing only the words used keeps the call proportional to the dataset.
        Bag_counts[listed[i]] = 0;
    }
    if (counts != nullptr) *counts = sizes;
    if (bags != nullptr)
        *bags = order;
    else
        free_vec(order);
    return nbags;
}

// ---------------------------------------------------------------------------------------------
// State arrays

state_array_t ALLOC_STATE_ARRAY(vec_t *dataset) {
    assert(dataset != nullptr);
    assert(Max_natex >= -1 && Max_natex <= MAX_BAG_NUMBER);
    int words = Max_natex + 1;
    // An array for no bags is still an array: it gets one word.
    size_t bytes = static_cast<size_t>(words > 0 ? words : 1) * sizeof(unsigned);
    unsigned *flags = nullptr;
    if (!Buffer_busy && Buffer_size < words) {
        // Follow Max_natex growth: a stale buffer would otherwise be passed over for good.
        safe_free(Buffer);
        Buffer = nullptr;
        Buffer_size = 0;
    }
    if (Buffer == nullptr && !Buffer_busy) {
        Buffer = static_cast<unsigned *>(try_calloc(bytes, 1));
        if (Buffer != nullptr) Buffer_size = words;
        Caches.armed = 1;
    }
    if (!Buffer_busy && Buffer != nullptr) {
        flags = Buffer;
        Buffer_busy = 1;
    } else {
        flags = static_cast<unsigned *>(try_calloc(bytes, 1));
    }
    if (flags == nullptr) {
        // Scripts and the tests match both lines as they stand, the second's doubled line end
        // included.
        // Max_bag_number is set only by multiple-instance files.
        std::fprintf(Out, "Max natex index = %d\n", Max_bag_number >= 0 ? Max_bag_number : Max_natex);
        fatal_error("malloc error : out of memory in ALLOC_STATE_ARRAY\n");
    }
    std::memset(flags, 0, bytes);
    state_array_t s = {
        .datas = dataset, .flags = flags, .size = words, .mask = 0xffffff, .end = nullptr, .restart = 0};
    return s;
}

void FREE_STATE_ARRAY(state_array_t s) {
    if (s.flags == Buffer) {
        assert(Buffer_busy);
        Buffer_busy = 0;
    } else {
        safe_free(s.flags);
    }
}

void FILL_STATE_ARRAY(state_array_t s, unsigned value) {
    for (int i = 0; i < s.size; i++) s.flags[i] = value;
}

// ---------------------------------------------------------------------------------------------
// Walks

static example_t *examples(const state_array_t *s) { return static_cast<example_t *>(s->datas->data); }

// Positions a walk may visit: below both end and the dataset's current count.
static int walk_limit(const state_array_t *s) {
    int count = vmax(s->datas);
    if (s->end == nullptr) return count;
    long limit = static_cast<long>(s->end - examples(s));
    return limit < count ? static_cast<int>(limit) : count;
}

static unsigned *bag_word(const state_array_t *s, const example_t *e) {
    assert(e->natex_index >= 0 && e->natex_index < s->size);
    return &s->flags[e->natex_index];
}

static int first_step_open(const state_array_t *s, const example_t *e) {
    return (*bag_word(s, e) & s->mask) != s->mask;
}

// Position of the first open example from position `from` on, or -1.
static int scan_open(const state_array_t *s, int from) {
    int limit = walk_limit(s);
    example_t *e = examples(s);
    for (int i = from; i < limit; i++)
        if (first_step_open(s, &e[i])) return i;
    return -1;
}

example_t *first_open_example(state_array_t *s) {
    if (vmax(s->datas) == 0) return nullptr;
    s->end = examples(s) + vmax(s->datas);
    int i = scan_open(s, 0);
    return i < 0 ? nullptr : examples(s) + i;
}

example_t *next_open_example(state_array_t *s, example_t *e) {
    int limit = walk_limit(s);
    example_t *base = examples(s);
    for (long i = (e - base) + 1; i < limit; i++)
        if (*bag_word(s, &base[i]) < s->mask) return &base[i];
    return nullptr;
}

unsigned *first_open_flag(state_array_t *s, int *position) {
    if (vmax(s->datas) == 0) return nullptr;
    s->end = examples(s) + vmax(s->datas);
    int i = scan_open(s, 0);
    if (i < 0) return nullptr;
    *position = i;
    return bag_word(s, &examples(s)[i]);
}

unsigned *next_open_flag(state_array_t *s, int *position) {
    int from = *position;
    if (s->restart) {
        // The remover moved another example into this slot: look at it again.
        s->restart = 0;
        from--;
    }
    int i = scan_open(s, from + 1);
    if (i < 0) return nullptr;
    *position = i;
    return bag_word(s, &examples(s)[i]);
}

static int compare_ints_ascending(const void *x, const void *y) {
    int a = *static_cast<const int *>(x), b = *static_cast<const int *>(y);
    return (a > b) - (a < b);
}

void number_bags(vec_t *dataset) {
    int n = vmax(dataset);
    if (File_bag_numbers == nullptr) File_bag_numbers = new_vec(sizeof(int), 16);
    // Bags before the first renumbered one kept their numbers.
    while (vmax(File_bag_numbers) < Max_natex + 1) {
        int same = vmax(File_bag_numbers);
        vpush(File_bag_numbers, &same);
    }
    if (n == 0) return;
    example_t *e = static_cast<example_t *>(dataset->data);
    int *numbers = new_int_array(n, 0);
    for (int i = 0; i < n; i++) numbers[i] = e[i].natex_index;
    sort_items(numbers, static_cast<size_t>(n), sizeof(int), compare_ints_ascending);
    int distinct = 0;
    for (int i = 0; i < n; i++)
        if (i == 0 || numbers[i] != numbers[distinct - 1]) numbers[distinct++] = numbers[i];
    assert(Max_natex <= MAX_BAG_NUMBER - distinct);
    int first = Max_natex + 1;
    for (int i = 0; i < n; i++) {
        int lo = 0, hi = distinct - 1;  // numbers[lo .. hi] holds the example's number
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (numbers[mid] < e[i].natex_index)
                lo = mid + 1;
            else
                hi = mid;
        }
        e[i].natex_index = first + lo;
    }
    for (int k = 0; k < distinct; k++) vpush(File_bag_numbers, &numbers[k]);
    Max_natex += distinct;
    safe_free(numbers);
}

int max_natex() { return Max_natex; }
int max_bag_number() { return Max_bag_number; }

int next_natex() {
    assert(Max_natex < MAX_BAG_NUMBER);
    return ++Max_natex;
}

void note_file_bag_number(int bag) {
    if (bag > Max_bag_number) Max_bag_number = bag;
}

void cover_bag_number(int bag) {
    assert(bag <= MAX_BAG_NUMBER);
    if (bag > Max_natex) Max_natex = bag;
}

const vec_t *forbidden_bags() { return FORBIDDEN_NATEX; }
int last_forbidden() { return Last_forbidden; }

int bag_number(int bag) {
    if (File_bag_numbers != nullptr && bag >= 0 && bag < vmax(File_bag_numbers))
        return *vref(int, File_bag_numbers, bag);
    return bag;
}

void reset_bags() {
    Max_natex = -1;
    Max_bag_number = -1;
    free_vec(File_bag_numbers);
    File_bag_numbers = nullptr;
    free_forbidden_natex();
    safe_free(Buffer);
    Buffer = nullptr;
    Buffer_size = 0;
    Buffer_busy = 0;
    safe_free(Bag_counts);
    Bag_counts = nullptr;
    Count_size = 0;
}
