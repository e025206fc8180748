// sampling.cpp -- views, removals, subsamples, fold shuffles and splits.
// The work areas (draw lists, marks, the fold buffer, the class counters) are kept for the run
// and only grow, because the grower draws a subsample for every rule it grows.
#include "stats/sampling.h"

#include <cassert>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/random.h"
#include "core/settings.h"
#include "data/bags.h"
#include "data/example.h"
#include "data/names.h"
#include "stats/coverage.h"

// Bits of the bag words used here (besides BAG_COVERED, the mark of a bag to remove).
enum { BAG_LISTED = 2, BAG_DRAWN_FIRST = 4, BAG_DRAWN_SECOND = 8 };

static example_t *examples_of(const vec_t *dataset) {
    assert(dataset != nullptr && dataset->item_sz == static_cast<int>(sizeof(example_t)));
    return static_cast<example_t *>(dataset->data);
}

// An empty int list kept for the run.
static vec_t *empty_list(vec_t **list) {
    if (*list == nullptr) *list = new_vec(sizeof(int), 16);
    (*list)->max = 0;
    return *list;
}

// Draw without replacement: entry r = random mod (entries left) is taken and the last entry
// moves into its place.
static int draw_entry(work_t *W, vec_t *list) {
    assert(list->max > 0);
    int *entry = static_cast<int *>(list->data);
    int r = next_random(&W->random) % list->max;
    int taken = entry[r];
    entry[r] = entry[list->max - 1];
    list->max--;
    return taken;
}

// ---------------------------------------------------------------------------------------------
// Views and removals

vec_t *new_dataset(int capacity) { return new_vec(sizeof(example_t), capacity); }

void dataset_view(vec_t *target, const vec_t *source) {
    assert(target != nullptr && source != nullptr);
    *target = *source;
}

void remove_example(vec_t *dataset, int i) {
    example_t *e = examples_of(dataset);
    assert(i >= 0 && i < dataset->max);
    int last = dataset->max - 1;
    example_t removed = e[i];
    e[i] = e[last];
    e[last] = removed;
    dataset->max--;
}

void remove_class(vec_t *dataset, const symbol_t *cls) {
    example_t *e = examples_of(dataset);
    for (int i = 0; i < dataset->max;) {
        if (e[i].cls.sym == cls)
            remove_example(dataset, i);  // look at the moved one next
        else
            i++;
    }
}

// Room on the stack for the coded items of a removal walk's form.
constexpr int REMOVAL_ITEMS = 64;

// Whether each example of [from, to) of e goes (goes[i] = 1): when it is of class cls (any
// class when cls is null) and f's cover of it is cover.
static void flag_walk(const coded_form_t *f, const symbol_t *cls, int cover, const example_t *e, int from,
                      int to, unsigned char *goes) {
    for (int i = from; i < to; i++) {
        int row = coded_row(&e[i], f->codes > 0);
        if (row < 0 || f->values > 0) prefetch_ahead(e, i, to);
        prefetch_codes_ahead(f, e, i, to);
        goes[i] = static_cast<unsigned char>((cls == nullptr || e[i].cls.sym == cls) &&
                                             covers_coded(f, &e[i], row) == cover);
    }
}

// Removes from dataset the examples flag_walk marks, split over W's pool when the walk is long:
// the flags are worked out in ranges, and the removals then follow them in the order the
// one-thread walk removes. 0 (nothing done) when the walk stays on one thread.
static int remove_flagged(work_t *W, const coded_form_t *f, const symbol_t *cls, int cover, vec_t *dataset) {
    int n = dataset->max;
    int ranges = walk_ranges(W, n, f->unsafe > 0);
    if (ranges <= 1) return 0;
    // A work area of the split walks that nothing keeps past one of them.
    unsigned char *goes = reserve_items<unsigned char>(&W->coverage.split_sums, static_cast<size_t>(n));
    const example_t *e = examples_of(dataset);
    auto walk = [f, cls, cover, e, goes](int, int from, int to) {
        flag_walk(f, cls, cover, e, from, to, goes);
        return true;
    };
    run_ranges(W, ranges, n, &walk);
    for (int i = 0; i < dataset->max;) {
        if (!goes[i]) {
            i++;
            continue;
        }
        // The flags follow their examples, as remove_example moves them.
        goes[i] = goes[dataset->max - 1];
        remove_example(dataset, i);
    }
    return 1;
}

void keep_covered(work_t *W, const vec_t *form, vec_t *dataset) {
    example_t *e = examples_of(dataset);
    coded_condition_t room[REMOVAL_ITEMS];
    coded_form_t f = code_for_walk(form, room, REMOVAL_ITEMS, dataset->max);
    if (remove_flagged(W, &f, nullptr, 0, dataset)) return;
    for (int i = 0; i < dataset->max;) {
        int row = coded_row(&e[i], f.codes > 0);
        if (row < 0 || f.values > 0) prefetch_ahead(e, i, dataset->max);
        prefetch_codes_ahead(&f, e, i, dataset->max);
        if (covers_coded(&f, &e[i], row))
            i++;
        else
            remove_example(dataset, i);
    }
}

void keep_noted(vec_t *dataset, unsigned char *covered) {
    for (int i = 0; i < dataset->max;) {
        if (covered[i]) {
            i++;
            continue;
        }
        // The flags follow their examples, as remove_example moves them.
        covered[i] = covered[dataset->max - 1];
        covered[dataset->max - 1] = 0;
        remove_example(dataset, i);
    }
}

void remove_noted(work_t *W, const symbol_t *cls, vec_t *dataset, unsigned char *covered) {
    assert(!W->settings->MIP);
    example_t *e = examples_of(dataset);
    for (int i = 0; i < dataset->max;) {
        if (!covered[i] || (cls != nullptr && e[i].cls.sym != cls)) {
            i++;
            continue;
        }
        covered[i] = covered[dataset->max - 1];
        covered[dataset->max - 1] = 0;
        remove_example(dataset, i);
    }
}

// Removes the covered examples (of class cls only, unless any_class is set). In MIP mode the bags
// with such an instance are marked first, each bag walked only until it is marked (its tests
// made ahead on the pool where that pays); then every instance of a marked bag goes.
static void remove_covered_of(work_t *W, const symbol_t *cls, int any_class, const vec_t *form,
                              vec_t *dataset) {
    if (!W->settings->MIP) {
        remove_covered_instances(W, any_class ? nullptr : cls, form, dataset);
        return;
    }
    state_array_t s = ALLOC_STATE_ARRAY(dataset);
    coded_condition_t room[REMOVAL_ITEMS];
    coded_form_t coded = code_for_walk(form, room, REMOVAL_ITEMS, dataset->max);
    const example_t *e = examples_of(dataset);
    const int n = dataset->max;
    bag_test_t test = start_bag_test(W, &coded, e, n);
    for (int i = 0; i < n; i++) {
        int row = bag_test_row(&test, i);
        assert(e[i].natex_index >= 0 && e[i].natex_index < s.size);
        unsigned *word = &s.flags[e[i].natex_index];
        if (*word & BAG_COVERED) continue;
        if ((any_class || e[i].cls.sym == cls) && bag_test_covers(&test, i, row)) *word |= BAG_COVERED;
    }
    // Every instance of a marked bag, looking again at the slot a removal refilled.
    for (int i = 0; i < dataset->max;) {
        if (s.flags[e[i].natex_index] & BAG_COVERED)
            remove_example(dataset, i);
        else
            i++;
    }
    FREE_STATE_ARRAY(s);
}

void remove_noted_bags(vec_t *dataset, const uint64_t *bags) {
    const example_t *e = examples_of(dataset);
    for (int i = 0; i < dataset->max;) {
        int b = e[i].natex_index;
        assert(b >= 0 && b <= max_natex());
        if (bags[b / 64] >> (b % 64) & 1)
            remove_example(dataset, i);  // look at the moved one next
        else
            i++;
    }
}

void remove_covered_instances(work_t *W, const symbol_t *cls, const vec_t *form, vec_t *dataset) {
    example_t *e = examples_of(dataset);
    coded_condition_t room[REMOVAL_ITEMS];
    coded_form_t f = code_for_walk(form, room, REMOVAL_ITEMS, dataset->max);
    if (remove_flagged(W, &f, cls, 1, dataset)) return;
    for (int i = 0; i < dataset->max;) {
        int row = coded_row(&e[i], f.codes > 0);
        if (row < 0 || f.values > 0) prefetch_ahead(e, i, dataset->max);
        prefetch_codes_ahead(&f, e, i, dataset->max);
        if ((cls == nullptr || e[i].cls.sym == cls) && covers_coded(&f, &e[i], row))
            remove_example(dataset, i);
        else
            i++;
    }
}

void remove_covered(work_t *W, const vec_t *form, vec_t *dataset) {
    remove_covered_of(W, nullptr, 1, form, dataset);
}

void remove_covered_class(work_t *W, const symbol_t *cls, const vec_t *form, vec_t *dataset) {
    remove_covered_of(W, cls, 0, form, dataset);
}

void reset_weights(vec_t *dataset) {
    example_t *e = examples_of(dataset);
    for (int i = 0; i < dataset->max; i++) e[i].weight = 1.0;
}

// ---------------------------------------------------------------------------------------------
// Subsamples

static void sample_push(vec_t *sample, const example_t *e, double factor) {
    example_t x = *e;  // inst is shared, not copied
    x.weight = e->weight * factor;
    vpush(sample, &x);
}

static vec_t *start_sample(vec_t **sample, int size) {
    if (*sample == nullptr) *sample = new_dataset(size);
    assert((*sample)->item_sz == static_cast<int>(sizeof(example_t)));
    (*sample)->max = 0;
    return *sample;
}

[[noreturn]] static void no_positive_to_draw() {
    // Scripts and the golden outputs match this text, French and extra line end included.
    fatal_error(
        "erreur dans la fonction \"sample data\" : Pas assez d'exemples positifs => "
        "division par zero !\n");
}

// Positives drawn first by the two-stage draw: at least one, and a fifth of the sample.
static int first_stage_size(int npos, int size) {
    int k = size / 5 > 1 ? size / 5 : 1;
    return npos < k ? npos : k;
}

void subsample(work_t *W, const symbol_t *cls, int size, vec_t *dataset, vec_t **sample) {
    example_t *e = examples_of(dataset);
    int n = dataset->max;
    assert(size >= 1 && size < n);
    vec_t *out = start_sample(sample, size);
    vec_t *pos = empty_list(&W->sampling.positives);
    for (int i = 0; i < n; i++)
        if (e[i].cls.sym == cls) vpush(pos, &i);
    int npos = pos->max;
    if (static_cast<double>(npos) / n >= 0.2) {
        double factor = static_cast<double>(n) / size;
        vec_t view;
        dataset_view(&view, dataset);
        for (int i = 0; i < size; i++) {
            int r = next_random(&W->random) % view.max;
            sample_push(out, &e[r], factor);
            remove_example(&view, r);
        }
        return;
    }
    int k = first_stage_size(npos, size);
    if (k == 0) no_positive_to_draw();
    unsigned char *drawn = reserve_items<unsigned char>(&W->sampling.drawn, static_cast<size_t>(n));
    double factor = static_cast<double>(npos) / k;
    for (int i = 0; i < k; i++) {
        int at = draw_entry(W, pos);
        sample_push(out, &e[at], factor);
        drawn[at] = 1;
    }
    if (size > k) {
        vec_t *rest = empty_list(&W->sampling.rest);
        for (int i = 0; i < n; i++)
            if (!drawn[i]) vpush(rest, &i);
        factor = static_cast<double>(n - k) / (size - k);
        for (int i = k; i < size; i++) sample_push(out, &e[draw_entry(W, rest)], factor);
    }
    std::memset(drawn, 0, static_cast<size_t>(n));
}

void subsample_MIP(work_t *W, const symbol_t *cls, int size, vec_t *dataset, vec_t **sample) {
    example_t *e = examples_of(dataset);
    assert(size >= 1);
    vec_t *out = start_sample(sample, size);
    state_array_t s = ALLOC_STATE_ARRAY(dataset);
    // The bag list: bags whose first instance is of the target class, then the others, each
    // in order of first instance.
    vec_t *pos = empty_list(&W->sampling.positives);
    vec_t *list = empty_list(&W->sampling.rest);
    for (int i = 0; i < dataset->max; i++) {
        unsigned *f = &s.flags[e[i].natex_index];
        if (*f & BAG_LISTED) continue;
        *f |= BAG_LISTED;
        vpush(e[i].cls.sym == cls ? pos : list, &e[i].natex_index);
    }
    int npos = pos->max;
    int nb = npos + list->max;
    for (int i = 0; i < list->max; i++) vpush(pos, vref(int, list, i));
    vcopy(list, pos);  // list: every bag; pos: positives first, for the first stage
    pos->max = npos;
    if (size > nb) size = nb;
    double first_factor, second_factor = 0;
    if (nb > 0 && static_cast<double>(npos) / nb >= 0.2) {
        first_factor = static_cast<double>(nb) / size;
        for (int i = 0; i < size; i++) s.flags[draw_entry(W, list)] |= BAG_DRAWN_FIRST;
    } else {
        int k = first_stage_size(npos, size);
        if (k == 0) no_positive_to_draw();
        first_factor = static_cast<double>(npos) / k;
        for (int i = 0; i < k; i++) s.flags[draw_entry(W, pos)] |= BAG_DRAWN_FIRST;
        if (size > k) {
            // The bags not yet drawn, in list order.
            int left = 0;
            int *entry = static_cast<int *>(list->data);
            for (int i = 0; i < list->max; i++)
                if (!(s.flags[entry[i]] & BAG_DRAWN_FIRST)) entry[left++] = entry[i];
            list->max = left;
            second_factor = static_cast<double>(nb - k) / (size - k);
            for (int i = k; i < size; i++) s.flags[draw_entry(W, list)] |= BAG_DRAWN_SECOND;
        }
    }
    for (int i = 0; i < dataset->max; i++) {
        unsigned f = s.flags[e[i].natex_index];
        if (f & BAG_DRAWN_FIRST)
            sample_push(out, &e[i], first_factor);
        else if (f & BAG_DRAWN_SECOND)
            sample_push(out, &e[i], second_factor);
    }
    FREE_STATE_ARRAY(s);
}

// ---------------------------------------------------------------------------------------------
// Shuffles and splits

// What the group of an example's class is looked up in, taken once for a shuffle: the loaded
// classes, the run's classes and each loaded class's number among them by its place.
struct class_lookup_t {
    const atom_t *loaded;
    int loaded_count;
    int classes;  // in the run's class order
    const int *number;
};

// A loaded class's group (its number in the run's class order), -1 for any other symbol.
static int loaded_group(const class_lookup_t *c, const symbol_t *s) {
    if (s->type != SYM_CLASS || s->indx < 0 || s->indx >= c->loaded_count || c->loaded[s->indx].sym != s)
        return -1;
    assert(s->indx < c->classes);  // take_classes has taken every loaded class
    return c->number[s->indx];
}

// The group of an example's class: its number in the run's class order, or past the last class
// for a class the tables do not know (a number class), so that every example has a group.
// A number is never a loaded class, so only a symbol that changed its kind since it became
// a class (a nonterminal now) is looked for among them.
static int class_group(const work_t *W, const class_lookup_t *c, const example_t *e) {
    const symbol_t *s = e->cls.sym;
    if (s == nullptr) return c->classes;
    int loaded = loaded_group(c, s);
    if (loaded >= 0) return loaded;
    for (int k = 0; k < c->classes; k++)
        if (std::memcmp(vref(atom_t, W->classes, k), &e->cls, sizeof(atom_t)) == 0) return k;
    return c->classes;
}

static int same_class(const example_t *a, const example_t *b) {
    return std::memcmp(&a->cls, &b->cls, sizeof(atom_t)) == 0;
}

// The largest draw of next_random, plus one.
enum { DRAWS = 32768 };

// For each divisor d of 1 .. DRAWS - 1 the multiplier ceil(2^32 / d), by which a draw's
// quotient is a multiplication: with m d = 2^32 + e, 0 <= e < d, x m / 2^32 = x / d + x e / (d 2^32),
// and for x < 2^15 the second term stays below 1 / d, so the floor is that of x / d.
// Made once for the work record.
static const uint64_t *draw_divisors(work_t *W) {
    scratch_t *area = &W->sampling.draw_divisors;
    int made = area->data != nullptr;
    uint64_t *m = reserve_items<uint64_t>(area, DRAWS);
    if (!made)
        for (uint64_t d = 1; d < DRAWS; d++) m[d] = ((uint64_t{1} << 32) + d - 1) / d;
    return m;
}

// drawn % left for a draw of next_random and left >= 1, with no integer division, which the
// processor cannot overlap with the next one, and no branch on the draw, which it cannot
// foresee. Beyond DRAWS slots from the end the remainder is the draw itself.
static inline int draw_below(const uint64_t *divisors, int drawn, int left) {
    assert(drawn >= 0 && drawn < DRAWS && left >= 1);
    if (left >= DRAWS) return drawn;
    int quotient = static_cast<int>((static_cast<uint64_t>(drawn) * divisors[left]) >> 32);
    return drawn - quotient * left;
}

// A slot of the fold shuffle's order: the place in e of its example and that example's group,
// which travel together so that telling where a run of one class ends reads no record.
struct fold_slot_t {
    int place;
    int group;
};

// 1 when the examples of slots a and b are of one class. Two groups of known classes are equal
// exactly when the class atoms are (a symbol atom has num 0); the group past the last class
// holds every class the run does not know, which only the records tell apart.
static int same_group(const example_t *e, const fold_slot_t *a, const fold_slot_t *b, int unknown) {
    if (a->group != b->group) return 0;
    return a->group != unknown || same_class(&e[a->place], &e[b->place]);
}

// Puts e[order[j]] at e[j] for every j, in place, slot by slot: slot j swaps with wherever the
// example it receives has got to, and the example it held goes there. Where each example is
// (at[x] for the one first at x) and which one each place holds (held[p]) are followed in
// buffers of n ints each. Unlike following the cycles, no step waits for the one before to
// know where to look, so the records a few slots ahead are asked for in time. Adds to *total
// the weights of the examples that slots 0 .. counted - 1 receive.
static void permute_in_place(example_t *e, const int *order, int n, int *at, int *held, int counted,
                             double *total) {
    enum { AHEAD = 8 };
    for (int i = 0; i < n; i++) at[i] = held[i] = i;
    double sum = 0;
    for (int j = 0; j < n; j++) {
        if (j + AHEAD < n) {
            // Only a hint: a swap before then may still move it.
            const char *record = reinterpret_cast<const char *>(&e[at[order[j + AHEAD]]]);
            __builtin_prefetch(record, 1);
            __builtin_prefetch(record + sizeof(example_t) - 1, 1);
        }
        int from = at[order[j]];
        if (from != j) {
            example_t x = e[j];
            e[j] = e[from];
            e[from] = x;
            int displaced = held[j];
            at[displaced] = from;
            held[from] = displaced;
        }
        if (j < counted) sum += e[j].weight;
    }
    *total += sum;
}

// With this many classes or more, a fold shuffle keeps the groups it leaves for the next one:
// with fewer, the few class symbols it looks up stay at hand anyway.
enum { KEEP_GROUPS_FROM = 256 };

// The kept class symbols and groups of the places of e[0 .. n), none when nothing kept covers
// them with the class numbers of now.
struct kept_t {
    const symbol_t *const *cls;
    const int *group;
};

static kept_t kept_groups(const work_t *W, const example_t *e, int n) {
    const sampling_work_t *s = &W->sampling;
    int classes = class_count(W);
    if (s->kept_data == nullptr || s->kept_classes != classes) return kept_t{};
    uintptr_t first = reinterpret_cast<uintptr_t>(s->kept_data), at = reinterpret_cast<uintptr_t>(e);
    if (at < first || (at - first) % sizeof(example_t) != 0) return kept_t{};
    uintptr_t offset = (at - first) / sizeof(example_t);
    if (offset + static_cast<uintptr_t>(n) > static_cast<uintptr_t>(s->kept_count)) return kept_t{};
    if (std::memcmp(s->kept_numbers.data, W->class_numbers.data,
                    static_cast<size_t>(classes) * sizeof(int)) != 0)
        return kept_t{};
    return kept_t{static_cast<const symbol_t *const *>(s->kept_class.data) + offset,
                  static_cast<const int *>(s->kept_group.data) + offset};
}

// What a shuffle keeps: the class symbol of each place beside its group (already in
// kept_group). The group of a class atom is that of its symbol, a symbol atom having num 0;
// any other is left to be looked up.
struct keeping_t {
    const symbol_t **cls;
    int *group;
};

static void keep_place(const keeping_t *k, int j, const example_t *x) {
    k->cls[j] = x->cls.sym;
    if (x->cls.num != 0 || x->cls.sym == nullptr) k->group[j] = -1;
}

// Room for keeping the n places of e, which keep_groups then marks as kept.
static keeping_t keeping_room(work_t *W, int n) {
    return keeping_t{reserve_items<const symbol_t *>(&W->sampling.kept_class, static_cast<size_t>(n)),
                     static_cast<int *>(W->sampling.kept_group.data)};
}

// The places of e[0 .. n) kept (by keep_place, or here when placed is 0), with the class
// numbers they belong to.
static void keep_groups(work_t *W, const example_t *e, int n, int placed) {
    sampling_work_t *s = &W->sampling;
    if (!placed) {
        keeping_t k = keeping_room(W, n);
        for (int j = 0; j < n; j++) keep_place(&k, j, &e[j]);
    }
    int classes = class_count(W);
    int *numbers = reserve_items<int>(&s->kept_numbers, static_cast<size_t>(classes));
    std::memcpy(numbers, W->class_numbers.data, static_cast<size_t>(classes) * sizeof(int));
    s->kept_data = e;
    s->kept_count = n;
    s->kept_classes = classes;
}

// Up to this many bytes of examples, a shuffle with many classes refills them through a copy:
// each example read once where it is, and written back in order. Larger data, or a shuffle
// that comes seldom, refill in place rather than hold a second copy of the records.
constexpr size_t COPY_REFILL_BYTES = size_t{4} << 20;

// permute_in_place through copy (room for n examples): the examples gathered in the new order,
// then copied back; each place kept on the way.
static void refill_by_copy(example_t *e, const int *order, int n, example_t *copy, const keeping_t *keeping,
                           int counted, double *total) {
    enum { AHEAD = 8 };
    double sum = 0;
    for (int j = 0; j < n; j++) {
        if (j + AHEAD < n) {
            const char *record = reinterpret_cast<const char *>(&e[order[j + AHEAD]]);
            __builtin_prefetch(record);
            __builtin_prefetch(record + sizeof(example_t) - 1);
        }
        copy[j] = e[order[j]];
        keep_place(keeping, j, &copy[j]);
        if (j < counted) sum += copy[j].weight;
    }
    std::memcpy(e, copy, static_cast<size_t>(n) * sizeof(example_t));
    *total += sum;
}

// What shuffle_for_folds counts on its way for split_grow_prune_counting: the weight of the
// examples of class cls among the first `first` slots of the new order, and of all of them;
// counted is 0 when the shuffle cannot tell cls's examples by their group. Only sound for whole
// weights, whose sums are the same in any order.
struct fold_count_t {
    const symbol_t *cls;
    int first;
    int counted;
    double pos;
    double total;
};

// shuffle_for_folds, counting what count asks for (when not null; single instances only).
static void shuffle_counting(work_t *W, vec_t *dataset, int k, fold_count_t *count) {
    assert(k >= 1);
    assert(count == nullptr || !W->settings->MIP);
    example_t *e = examples_of(dataset);
    int n = dataset->max;
    // The shuffle moves positions, not records: slot[t] is the place in e of the example at
    // slot t of the grouped and shuffled order (with its group), so its work areas hold a few
    // ints per example where a copy of the examples would hold a record each.
    fold_slot_t *slot = reserve_items<fold_slot_t>(&W->sampling.fold_order, static_cast<size_t>(n));
    take_classes(W);
    const vec_t *loaded = loaded_classes();
    const class_lookup_t lookup = {loaded != nullptr ? static_cast<const atom_t *>(loaded->data) : nullptr,
                                   loaded_class_count(), class_count(W),
                                   static_cast<const int *>(W->class_numbers.data)};
    const int unknown = class_count(W);
    // The group of cls's examples; none for no class, whose count is 0. Any other symbol's
    // examples may share a group with others.
    int counted_group = -1;
    if (count != nullptr && count->cls != nullptr) counted_group = loaded_group(&lookup, count->cls);
    if (count != nullptr) count->counted = count->cls == nullptr || counted_group >= 0;
    int groups = unknown + 1;
    int *class_counter = reserve_items<int>(&W->sampling.class_counter, static_cast<size_t>(groups));
    // Each example's group is looked up once: with a class per handful of examples, each lookup
    // reaches a symbol of its own, far from the others in memory. The same area then holds the
    // order the examples are refilled in.
    int *group = reserve_items<int>(&W->sampling.example_group, static_cast<size_t>(n));
    // 1. Grouped by class in class order, each group in dataset order.
    std::memset(class_counter, 0, static_cast<size_t>(groups) * sizeof(int));
    const int keep = unknown >= KEEP_GROUPS_FROM;
    kept_t kept = kept_groups(W, e, n);
    for (int i = 0; i < n; i++) {
        int g = kept.cls != nullptr && kept.cls[i] == e[i].cls.sym ? kept.group[i] : -1;
        if (g < 0) g = class_group(W, &lookup, &e[i]);
        class_counter[group[i] = g]++;
    }
    // From here on the kept groups are those of the new order (the slots it receives).
    int *new_kept = keep ? reserve_items<int>(&W->sampling.kept_group, static_cast<size_t>(n)) : nullptr;
    for (int c = 0, start = 0; c < groups; c++) {
        int count_of_group = class_counter[c];
        class_counter[c] = start;
        start += count_of_group;
    }
    for (int i = 0; i < n; i++) slot[class_counter[group[i]]++] = fold_slot_t{i, group[i]};
    // 2. Each run of one class but the one reaching the end swaps each of its slots with a
    // random slot at or after it, anywhere in the rest of the order. The slots that swap are
    // those before the last run, in order, slot t with the t-th draw: the slots they swap
    // with are worked out a batch at a time, ahead of the runs.
    enum { DRAW_BATCH = 256 };
    int drawn[DRAW_BATCH], with[DRAW_BATCH];
    int first = 0, batch = 0;     // with[t - first] for slots first .. first + batch - 1
    random_t before = W->random;  // the state the last batch was drawn from
    const uint64_t *divisors = draw_divisors(W);
    // j: the slot the next run starts at; the slots before it have swapped.
    int j = 0;
    for (int end = 0; j < n; j++) {
        if (j == end) {
            end = j + 1;
            while (end < n && same_group(e, &slot[end], &slot[j], unknown)) end++;
            if (end == n) break;  // the last run: no more swaps
        }
        if (j == first + batch) {
            first = j;
            batch = n - j < DRAW_BATCH ? n - j : DRAW_BATCH;
            before = W->random;
            next_randoms(&W->random, drawn, batch);
            for (int b = 0; b < batch; b++)
                with[b] = first + b + draw_below(divisors, drawn[b], n - first - b);
        }
        int r = with[j - first];
        fold_slot_t x = slot[j];
        slot[j] = slot[r];
        slot[r] = x;
    }
    // The draws of the last batch that no slot took (slots j on) are given back: the
    // generator is left as the draws one by one leave it.
    if (first + batch > j) {
        W->random = before;
        next_randoms(&W->random, drawn, j - first);
    }
    // 3. Refilled in place, so that a view being shuffled keeps its parent's storage: order[j]
    // is the place in e of the example that slot j receives, each place once (the count below
    // says so).
    int *order = group;
    int filled = 0;
    if (!W->settings->MIP) {
        for (int g = 0; g < k; g++) {
            for (long long t = g; t < n; t += k) {  // wide: k may be near INT_MAX
                const fold_slot_t *s = &slot[t];
                if (s->group == counted_group && filled < count->first) count->pos += e[s->place].weight;
                if (keep) new_kept[filled] = s->group;
                order[filled++] = s->place;
            }
        }
    } else {
        // Slots of each bag chained in shuffled order (head, tail and next: -1 for none); bags
        // listed in order of first slot, at most one per slot.
        int words = max_natex() + 1;
        int *head = new_int_array(words, -1), *tail = new_int_array(words, -1);
        int *next = new_int_array(n, -1), *bags = new_int_array(n, 0);
        int nbags = 0;
        for (int t = 0; t < n; t++) {
            int bag = e[slot[t].place].natex_index;
            assert(bag >= 0 && bag < words);
            if (head[bag] < 0) {
                head[bag] = t;
                bags[nbags++] = bag;
            } else {
                next[tail[bag]] = t;
            }
            tail[bag] = t;
        }
        while (nbags > 0) {
            int r = next_random(&W->random) % nbags;
            for (int t = head[bags[r]]; t >= 0; t = next[t]) {
                if (keep) new_kept[filled] = slot[t].group;
                order[filled++] = slot[t].place;
            }
            bags[r] = bags[--nbags];
        }
        safe_free(head);
        safe_free(tail);
        safe_free(next);
        safe_free(bags);
    }
    assert(filled == n);
    double total = 0;
    int counted = count != nullptr ? count->first : 0;
    const int by_copy = keep && static_cast<size_t>(n) * sizeof(example_t) <= COPY_REFILL_BYTES;
    if (by_copy) {
        example_t *copy = reserve_items<example_t>(&W->sampling.refill_copy, static_cast<size_t>(n));
        const keeping_t keeping = keeping_room(W, n);
        refill_by_copy(e, order, n, copy, &keeping, counted, &total);
    } else {
        // The slots are used up: their room holds the two lists of the permutation.
        int *at = reserve_items<int>(&W->sampling.fold_order, 2 * static_cast<size_t>(n)), *held = at + n;
        permute_in_place(e, order, n, at, held, counted, &total);
    }
    if (count != nullptr) count->total += total;
    if (keep)
        keep_groups(W, e, n, by_copy);
    else
        W->sampling.kept_data = nullptr;
    dataset->max = n;
}

// The first (k-1)/k of the examples for *grow, the rest for *prune (MIP: of the bags).
static void split_views(work_t *W, vec_t *dataset, int k, int m, vec_t *grow, vec_t *prune) {
    int n = dataset->max;
    if (W->settings->MIP) {
        // shuffle_for_folds leaves each bag's instances together, so the first b bags in order
        // of first appearance are a prefix.
        vec_t *counts = nullptr;
        long long nb = list_bags(dataset, &counts, nullptr);
        int b = static_cast<int>(nb * (k - 1) / k);
        m = 0;
        for (int i = 0; i < b; i++) m += *vref(int, counts, i);
        free_vec(counts);
    }
    example_t *e = examples_of(dataset);
    *grow = vec_t{.alloc = m, .max = m, .item_sz = dataset->item_sz, .embedded = 0, .data = e};
    *prune = vec_t{.alloc = n - m, .max = n - m, .item_sz = dataset->item_sz, .embedded = 0, .data = e + m};
}

// The growing part's size of n single instances.
static int grow_size(int n, int k) { return static_cast<int>(static_cast<long long>(k - 1) * n / k); }

void shuffle_for_folds(work_t *W, vec_t *dataset, int k) { shuffle_counting(W, dataset, k, nullptr); }

void shuffle_by_class(work_t *W, vec_t *dataset) {
    vec_t view;
    dataset_view(&view, dataset);
    while (view.max > 0) remove_example(&view, next_random(&W->random) % view.max);
    dataset_view(&view, dataset);
    take_classes(W);
    for (int c = 0; c < class_count(W); c++) remove_class(&view, class_at(W, c));
}

// The start of both fold splits: train and test emptied; the dataset's examples.
static const example_t *start_split(const vec_t *dataset, int a, int k, vec_t *train, vec_t *test) {
    assert(k >= 1 && a >= 0 && a < k);
    examples_of(train);
    examples_of(test);
    train->max = 0;
    test->max = 0;
    return examples_of(dataset);
}

void fold_split(const vec_t *dataset, int a, int k, vec_t *train, vec_t *test) {
    const example_t *e = start_split(dataset, a, k, train, test);
    int n = dataset->max;
    int c = n / k;
    int lo = a * c;
    int hi = a == k - 1 ? n : (a + 1) * c;
    for (int i = 0; i < n; i++) vpush(i >= lo && i < hi ? test : train, &e[i]);
}

void fold_split_MIP(const vec_t *dataset, int a, int k, vec_t *train, vec_t *test) {
    const example_t *e = start_split(dataset, a, k, train, test);
    int n = dataset->max;
    state_array_t s = ALLOC_STATE_ARRAY(const_cast<vec_t *>(dataset));
    for (int j = 0; j < n;) {
        int end = j;
        while (end < n && same_class(&e[end], &e[j])) end++;
        vec_t run = {.alloc = end - j,
                     .max = end - j,
                     .item_sz = dataset->item_sz,
                     .embedded = 0,
                     .data = const_cast<example_t *>(e + j)};
        vec_t *bags = nullptr;
        long long nb = list_bags(&run, nullptr, &bags);
        int lo = static_cast<int>(a * nb / k), hi = static_cast<int>((a + 1) * nb / k);
        for (int i = lo; i < hi; i++) s.flags[*vref(int, bags, i)] = 1;
        for (int i = j; i < end; i++) vpush(s.flags[e[i].natex_index] ? test : train, &e[i]);
        // A bag may come back in a later run (its instances of another class): start clean.
        for (int i = lo; i < hi; i++) s.flags[*vref(int, bags, i)] = 0;
        free_vec(bags);
        j = end;
    }
    FREE_STATE_ARRAY(s);
}

void split_grow_prune(work_t *W, vec_t *dataset, int k, vec_t *grow, vec_t *prune) {
    assert(k >= 1);
    shuffle_for_folds(W, dataset, k);
    split_views(W, dataset, k, grow_size(dataset->max, k), grow, prune);
}

int split_grow_prune_counting(work_t *W, vec_t *dataset, int k, const symbol_t *cls, vec_t *grow,
                              vec_t *prune, double *p, double *n) {
    *p = 0;
    *n = 0;
    assert(k >= 1);
    if (W->settings->MIP) {
        split_grow_prune(W, dataset, k, grow, prune);
        return 0;
    }
    fold_count_t count = {
        .cls = cls, .first = grow_size(dataset->max, k), .counted = 0, .pos = 0, .total = 0};
    shuffle_counting(W, dataset, k, &count);
    split_views(W, dataset, k, count.first, grow, prune);
    if (!count.counted) return 0;
    // As count_pn of a form without conditions: p the covered less the covered of other
    // classes, n those; whole sums, so p is the class's own.
    *n = count.total - count.pos;
    *p = count.total - *n;
    return 1;
}
