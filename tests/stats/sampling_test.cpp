// Views and removals, subsamples, the fold shuffles and the splits.
#include "stats/sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/random.h"
#include "data/bags.h"
#include "stats/coverage.h"
#include "stats/stats_fixture.h"
#include "support/process_settings.h"

namespace {

using SamplingTest = StatsTest;
using SamplingDeathTest = StatsTest;

std::vector<int> range(int lo, int hi) {
    std::vector<int> v(static_cast<size_t>(hi - lo));
    std::iota(v.begin(), v.end(), lo);
    return v;
}

example_t *at(vec_t *d, int i) { return vref(example_t, d, i); }

// Texts of n examples numbered by bag; is_pos(i) chooses the class, size is i.
std::vector<std::string> numbered(int n, bool (*is_pos)(int)) {
    std::vector<std::string> texts;
    for (int i = 0; i < n; i++)
        texts.push_back(std::to_string(i) + (is_pos(i) ? " pos" : " neg") + " : red " + std::to_string(i) +
                        " 0 ? red");
    return texts;
}

class SamplingData : public StatsTest {
  protected:
    vec_t *from(const std::vector<std::string> &texts) {
        std::vector<const char *> p;
        for (const std::string &s : texts) p.push_back(s.c_str());
        return dataset(p);
    }
};

TEST_F(SamplingTest, NotedCoverKeepsAndRemovesAsTheFormWould) {
    // The count that notes its cover, then narrowing or removal by the notes: the same counts
    // as count_pn and the same examples in the same storage order as keep_covered and
    // remove_covered.
    std::vector<std::string> rows;
    for (int i = 0; i < 40; i++)
        rows.push_back(std::to_string(i) + (i % 3 ? " pos " : " neg ") + (i % 4 ? "1" : "0.5") + " : " +
                       (i % 5 == 0 ? "?"
                        : i % 2    ? "red"
                                   : "blue") +
                       " " + std::to_string(i * 7 % 11) + " 0 ? red");
    std::vector<const char *> texts;
    for (const std::string &r : rows) texts.push_back(r.c_str());
    for (const char *cond : {"size<=5", "colour=red, size>=3", "colour=?"}) {
        SCOPED_TRACE(cond);
        vec_t *by_form = dataset(texts), *by_notes = dataset(texts);
        double want_p, want_n, p, n;
        count_pn(form(cond), pos, by_form, &want_p, &want_n);
        unsigned char *covered = count_pn_noting(W, form(cond), pos, by_notes, &p, &n);
        EXPECT_EQ(p, want_p);
        EXPECT_EQ(n, want_n);
        vec_t a, b;
        dataset_view(&a, by_form);
        dataset_view(&b, by_notes);
        keep_covered(W, form(cond), &a);
        keep_noted(&b, covered);
        EXPECT_EQ(bag_numbers(&b), bag_numbers(&a));
        EXPECT_EQ(bag_numbers(by_notes), bag_numbers(by_form));
        // And removing what the form covers, of any class or of one.
        for (symbol_t *cls : {static_cast<symbol_t *>(nullptr), pos}) {
            dataset_view(&a, by_form);
            dataset_view(&b, by_notes);
            covered = count_pn_noting(W, form(cond), pos, &b, &p, &n);
            if (cls == nullptr)
                remove_covered(W, form(cond), &a);
            else
                remove_covered_class(W, cls, form(cond), &a);
            remove_noted(W, cls, &b, covered);
            EXPECT_EQ(bag_numbers(&b), bag_numbers(&a));
            EXPECT_EQ(bag_numbers(by_notes), bag_numbers(by_form));
        }
    }
}

TEST_F(SamplingTest, ViewsKeepTheParentsExamples) {
    vec_t *d = dataset({
        "0 pos : red 1 0 ? red",
        "1 neg : red 2 0 ? red",
        "2 pos : green 3 0 ? red",
        "3 neg : blue 4 0 ? red",
        "4 pos : blue 5 0 ? red",
        "5 pos : red 6 0 ? red",
    });
    vec_t view;
    dataset_view(&view, d);
    remove_example(&view, 1);                 // 5 moves into slot 1
    remove_class(&view, neg);                 // 3 goes, 4 moves into its slot
    keep_covered(W, form("size<=4"), &view);  // 5 then 4 go
    EXPECT_EQ(bag_numbers(&view), (std::vector<int>{0, 2}));
    EXPECT_EQ(vmax(d), 6);
    EXPECT_EQ(bag_numbers(d), (std::vector<int>{0, 2, 4, 5, 3, 1}));

    dataset_view(&view, d);
    reset_weights(&view);
    remove_covered(W, form("colour=red"), &view);
    EXPECT_EQ(sorted_bags(&view), (std::vector<int>{2, 3, 4}));
    while (vmax(&view) > 0) remove_example(&view, 0);
    EXPECT_EQ(sorted_bags(d), range(0, 6));
}

// Bag 0: only its second instance is red; bag 1: none; bag 2: red; bag 3: red, but negative.
const std::vector<const char *> Bags = {
    "0 pos : green 1 0 ? red", "0 pos : red 1 0 ? red", "0 pos : blue 1 0 ? red", "1 neg : green 1 0 ? red",
    "1 neg : blue 1 0 ? red",  "2 neg : red 1 0 ? red", "3 pos : blue 1 0 ? red", "3 neg : red 1 0 ? red",
};

TEST_F(SamplingTest, RemovalsOfCoveredBags) {
    vec_t *d = dataset(Bags);
    vec_t *red = form("colour=red");
    vec_t view;
    MIP = 1;
    dataset_view(&view, d);
    remove_covered(W, red, &view);  // all three instances of bag 0 go
    EXPECT_EQ(sorted_bags(&view), (std::vector<int>{1, 1}));
    EXPECT_EQ(sorted_bags(d), (std::vector<int>{0, 0, 0, 1, 1, 2, 3, 3}));
    dataset_view(&view, d);
    remove_covered_class(W, pos, red, &view);  // bag 3's red instance is negative
    EXPECT_EQ(sorted_bags(&view), (std::vector<int>{1, 1, 2, 3, 3}));
    dataset_view(&view, d);
    keep_covered(W, red, &view);  // instance by instance in both modes
    EXPECT_EQ(sorted_bags(&view), (std::vector<int>{0, 2, 3}));
    MIP = 0;
    dataset_view(&view, d);
    remove_covered(W, red, &view);
    EXPECT_EQ(sorted_bags(&view), (std::vector<int>{0, 0, 1, 1, 3}));
    dataset_view(&view, d);
    remove_covered_class(W, neg, red, &view);
    EXPECT_EQ(sorted_bags(&view), (std::vector<int>{0, 0, 0, 1, 1, 3}));
}

TEST_F(SamplingData, FoldSplitPositions) {
    vec_t *d = from(numbered(10, [](int i) { return i % 2 == 0; }));
    vec_t *train = own(new_dataset(1)), *test = own(new_dataset(1));
    const std::vector<int> folds[3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8, 9}};
    for (int a = 0; a < 3; a++) {
        SCOPED_TRACE(a);
        fold_split(d, a, 3, train, test);
        EXPECT_EQ(bag_numbers(test), folds[a]);
        std::vector<int> rest;
        for (int i : range(0, 10))
            if (std::find(folds[a].begin(), folds[a].end(), i) == folds[a].end()) rest.push_back(i);
        EXPECT_EQ(bag_numbers(train), rest);
    }
}

TEST_F(SamplingData, GrowPruneSplitSizes) {
    vec_t *d = from(numbered(10, [](int i) { return i < 4; }));
    vec_t grow, prune;
    split_grow_prune(W, d, 3, &grow, &prune);
    EXPECT_EQ(vmax(&grow), 6);
    EXPECT_EQ(grow.alloc, 6);
    EXPECT_EQ(vmax(&prune), 4);
    EXPECT_EQ(prune.alloc, 4);
    EXPECT_EQ(grow.data, d->data);
    EXPECT_EQ(prune.data, static_cast<void *>(at(d, 6)));
    EXPECT_EQ(sorted_bags(d), range(0, 10));
}

TEST_F(SamplingData, GrowPruneSplitKeepsBagsWhole) {
    // Bags 0..4 with 1, 2, 3, 1, 2 instances.
    std::vector<std::string> texts;
    const int sizes[5] = {1, 2, 3, 1, 2};
    for (int b = 0; b < 5; b++)
        for (int i = 0; i < sizes[b]; i++)
            texts.push_back(std::to_string(b) + (b < 2 ? " pos" : " neg") + " : red 1 0 ? red");
    vec_t *d = from(texts);
    MIP = 1;
    vec_t grow, prune;
    split_grow_prune(W, d, 3, &grow, &prune);
    std::set<int> grow_bags, prune_bags;
    for (int b : bag_numbers(&grow)) grow_bags.insert(b);
    for (int b : bag_numbers(&prune)) prune_bags.insert(b);
    EXPECT_EQ(grow_bags.size(), 3u);  // floor(5 * 2 / 3)
    EXPECT_EQ(prune_bags.size(), 2u);
    for (int b : grow_bags) {
        EXPECT_EQ(prune_bags.count(b), 0u) << b;
        std::vector<int> g = bag_numbers(&grow);
        EXPECT_EQ(std::count(g.begin(), g.end(), b), sizes[b]) << b;
    }
    EXPECT_EQ(vmax(&grow) + vmax(&prune), 9);
}

TEST_F(SamplingData, OneStageSubsample) {
    // 200 examples, every other one positive; the weight is 2 for every third.
    std::vector<std::string> texts;
    for (int i = 0; i < 200; i++)
        texts.push_back(std::to_string(i) + (i % 2 ? " neg " : " pos ") + (i % 3 ? "1" : "2") +
                        " : red 1 0 ? red");
    vec_t *d = from(texts);
    vec_t *sample = nullptr;
    seed_random(&W->random, 1);
    subsample(W, pos, 50, d, &sample);
    own(sample);
    ASSERT_EQ(vmax(sample), 50);
    // Draws 41, 18467, 6334: positions 41, then 159 of 199, then 196 of 198.
    std::vector<int> order = bag_numbers(sample);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 3), (std::vector<int>{41, 159, 196}));
    std::set<int> distinct;
    for (int i = 0; i < 50; i++) {
        example_t *e = at(sample, i);
        distinct.insert(e->natex_index);
        EXPECT_EQ(e->weight, 4.0 * (e->natex_index % 3 ? 1 : 2)) << e->natex_index;
    }
    EXPECT_EQ(distinct.size(), 50u);
    // The draw permuted the storage through its view; the values are shared, not copied.
    EXPECT_EQ(sorted_bags(d), range(0, 200));
    for (int i = 0; i < vmax(d); i++)
        if (distinct.count(at(d, i)->natex_index)) {
            bool found = false;
            for (int j = 0; j < 50; j++) found = found || at(sample, j)->inst == at(d, i)->inst;
            EXPECT_TRUE(found) << at(d, i)->natex_index;
        }
    // The slots are reused by the next call.
    vec_t *first = sample;
    subsample(W, pos, 50, d, &sample);
    EXPECT_EQ(sample, first);
    EXPECT_EQ(vmax(sample), 50);
}

TEST_F(SamplingData, TwoStageSubsample) {
    // 100 examples, 10 positive: k = min(10, max(1, 20 / 5)) = 4.
    vec_t *d = from(numbered(100, [](int i) { return i % 10 == 0; }));
    vec_t *sample = nullptr;
    seed_random(&W->random, 1);
    subsample(W, pos, 20, d, &sample);
    own(sample);
    ASSERT_EQ(vmax(sample), 20);
    std::set<int> distinct;
    for (int i = 0; i < 20; i++) {
        example_t *e = at(sample, i);
        SCOPED_TRACE(i);
        distinct.insert(e->natex_index);
        if (i < 4) {
            EXPECT_EQ(e->cls.sym, pos);
            EXPECT_EQ(e->weight, 10.0 / 4);
        } else {
            EXPECT_EQ(e->weight, 96.0 / 16);  // (n - k) / (size - k)
        }
        EXPECT_EQ(e->inst, at(d, e->natex_index)->inst);  // the same values, not a copy
    }
    EXPECT_EQ(distinct.size(), 20u);
    EXPECT_EQ(bag_numbers(d), range(0, 100));  // this path leaves the storage alone
    // Draws 41 % 10 = 1 and 18467 % 9 = 8 from the positive positions 0, 10, ..., 90.
    EXPECT_EQ(at(sample, 0)->natex_index, 10);
    EXPECT_EQ(at(sample, 1)->natex_index, 80);
    // The second stage draws from every position not yet drawn, positives too, in dataset
    // order: 19169 % 96 = 65 is position 68.
    EXPECT_EQ(bag_numbers(sample), (std::vector<int>{10, 80, 60, 50, 68, 51, 11, 66, 6,  79,
                                                     36, 22, 98, 37, 74, 69, 57, 76, 89, 9}));
}

TEST_F(SamplingDeathTest, TwoStageSubsampleWithoutPositives) {
    std::vector<std::string> texts = numbered(30, [](int) { return false; });
    std::vector<const char *> p;
    for (const std::string &s : texts) p.push_back(s.c_str());
    vec_t *d = dataset(p);
    vec_t *sample = nullptr;
    EXPECT_EXIT(
        {
            Out = stderr;
            subsample(W, pos, 10, d, &sample);
        },
        ::testing::ExitedWithCode(1),
        "fatal: erreur dans la fonction \"sample data\" : Pas assez d'exemples positifs => "
        "division par zero !");
}

class BagSampleTest : public SamplingData {
  protected:
    // count bags, bag b with b % 3 + 1 instances of weight b + 1; the positive bags are given.
    vec_t *bags(const std::set<int> &positive, int count = 10) {
        std::vector<std::string> texts;
        for (int b = 0; b < count; b++)
            for (int i = 0; i <= b % 3; i++)
                texts.push_back(std::to_string(b) + (positive.count(b) ? " pos " : " neg ") +
                                std::to_string(b + 1) + " : red 1 0 ? red");
        return from(texts);
    }
    vec_t *sample = nullptr;
    // The bag-level subsample of size bags for pos, drawn after seeding the generator with 1.
    vec_t *draw(vec_t *d, int size) {
        MIP = 1;
        seed_random(&W->random, 1);
        if (sample == nullptr) {
            subsample_MIP(W, pos, size, d, &sample);
            return own(sample);
        }
        subsample_MIP(W, pos, size, d, &sample);
        return sample;
    }
    // Every instance of the sample, in order, as (bag, weight / bag's own weight).
    std::vector<std::pair<int, double>> drawn(vec_t *sample) {
        std::vector<std::pair<int, double>> v;
        for (int i = 0; i < vmax(sample); i++)
            v.push_back(
                {at(sample, i)->natex_index, at(sample, i)->weight / (at(sample, i)->natex_index + 1)});
        return v;
    }
};

TEST_F(BagSampleTest, OneStageDrawsWholeBagsInDatasetOrder) {
    vec_t *d = bags({2, 7, 8});  // the bag list: 2 7 8 0 1 3 4 5 6 9
    std::vector<int> before = bag_numbers(d);
    draw(d, 4);
    // Draws 41 % 10, 18467 % 9, 6334 % 8, 26500 % 7: bags 7, 6, 4 and 3, factor 10 / 4.
    std::vector<std::pair<int, double>> want = {{3, 2.5}, {4, 2.5}, {4, 2.5}, {6, 2.5}, {7, 2.5}, {7, 2.5}};
    EXPECT_EQ(drawn(sample), want);
    EXPECT_EQ(bag_numbers(d), before);
    // More bags asked for than there are: every bag, weights unchanged.
    draw(d, 50);
    EXPECT_EQ(vmax(sample), vmax(d));
    for (const auto &[bag, factor] : drawn(sample)) EXPECT_EQ(factor, 1.0) << bag;
}

TEST_F(BagSampleTest, TwoStageDrawsAPositiveBagFirst) {
    vec_t *d = bags({5});  // 1 positive bag of 10: k = min(1, max(1, 5 / 5)) = 1
    std::vector<int> before = bag_numbers(d);
    draw(d, 5);
    std::map<int, int> instances;
    for (const auto &[bag, factor] : drawn(sample)) {
        instances[bag]++;
        EXPECT_EQ(factor, bag == 5 ? 1.0 : 9.0 / 4) << bag;  // npos / k and (nb - k) / (size - k)
    }
    EXPECT_EQ(instances.size(), 5u);
    EXPECT_EQ(instances.count(5), 1u);
    for (const auto &[bag, count] : instances) EXPECT_EQ(count, bag % 3 + 1) << bag;
    std::vector<int> order = bag_numbers(sample);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));  // dataset order
    EXPECT_EQ(bag_numbers(d), before);
}

TEST_F(BagSampleTest, TwoStageSecondStageTakesTheBagsLeftInListOrder) {
    // 3 positive bags of 20: k = min(3, max(1, 10 / 5)) = 2. The bag list is 3 11 17 0 1 2 4 ...
    vec_t *d = bags({3, 11, 17}, 20);
    draw(d, 10);
    // First 41 % 3, 18467 % 2: bags 17 and 11, factor 3 / 2. Then 8 of the 18 bags left, bag 3
    // first in their list: 18, 15, 0, 4, 13, 19, 10 and 3, factor 18 / 8.
    std::vector<std::pair<int, double>> want;
    for (int b : {0, 3, 4, 10, 11, 13, 15, 17, 18, 19})
        for (int i = 0; i <= b % 3; i++) want.push_back({b, b == 11 || b == 17 ? 1.5 : 2.25});
    EXPECT_EQ(drawn(sample), want);
}

TEST_F(SamplingData, ShuffleForFoldsByHand) {
    vec_t *d = from(numbered(4, [](int i) { return i % 2 == 0; }));
    seed_random(&W->random, 1);
    // Grouped: 0 2 | 1 3. The positive run swaps slot 0 with 0 + 41 % 4 and slot 1 with
    // 1 + 18467 % 3, giving 2 3 1 0; the negative run (now just slot 2) swaps slot 2 with
    // 2 + 6334 % 2; the last run reaches the end. Dealt into groups 0 2 and 1 3.
    shuffle_for_folds(W, d, 2);
    EXPECT_EQ(bag_numbers(d), (std::vector<int>{2, 1, 3, 0}));
}

// The fold shuffle walked the plain way: each example's group found by its class atom among
// the run's classes (or past them), grouped stably, each run but the last swapping its slots
// with slots at or after them, one draw each, then dealt into k groups. The serial numbers in
// the order it leaves; d is left alone, the generator moves on.
std::vector<int> plain_shuffle(work_t *W, const vec_t *d, int k) {
    take_classes(W);
    int n = vmax(d), classes = class_count(W);
    const example_t *e = dataset_examples(d);
    std::vector<int> group(static_cast<size_t>(n)), b;
    for (int i = 0; i < n; i++) {
        group[i] = classes;
        for (int c = 0; c < classes && group[i] == classes; c++)
            if (std::memcmp(vref(atom_t, W->classes, c), &e[i].cls, sizeof(atom_t)) == 0) group[i] = c;
    }
    for (int g = 0; g <= classes; g++)
        for (int i = 0; i < n; i++)
            if (group[i] == g) b.push_back(i);
    auto same = [&](int x, int y) { return std::memcmp(&e[x].cls, &e[y].cls, sizeof(atom_t)) == 0; };
    for (int j = 0; j < n;) {
        int end = j;
        while (end < n && same(b[end], b[j])) end++;
        if (end == n) break;
        for (int t = j; t < end; t++) std::swap(b[t], b[t + next_random(&W->random) % (n - t)]);
        j = end;
    }
    std::vector<int> serials;
    for (int g = 0; g < k; g++)
        for (int t = g; t < n; t += k) serials.push_back(e[b[t]].natex_index);
    return serials;
}

// Many classes (enough for the shuffle to keep each place's group for the next one), of one
// to several examples, none for some, weights whole and not, an example of a number class and
// one of a symbol that is no class: every shuffle leaves the order and the generator as the
// plain walk does, one after the other on the same storage, on a view of part of it, after
// examples moved and after the class numbers changed; and the split's count of the start form
// on the growing part is count_pn's with whole weights.
TEST_F(SamplingData, ShuffleForFoldsAsThePlainWalk) {
    const int CLASSES = 300;
    std::string names;
    for (int c = 0; c < CLASSES; c++) names += (c > 0 ? ", k" : "k") + std::to_string(c);
    use_names((names + ".\ncolour: red, green, blue.\nsize: continuous.\nwidth: continuous.\n"
                       "tags: set.\nshade: red, green, blue.\n")
                  .c_str());
    std::vector<std::string> texts;
    for (int i = 0; i < 700; i++) {
        int c = i % 7 == 0 ? 5 : (i * 37) % 250;  // k5 is large; k250 and up have no example
        std::string weight = i % 5 == 0 ? "2.5" : std::to_string(1 + i % 3);
        texts.push_back(std::to_string(i) + " k" + std::to_string(c) + " " + weight + " : red " +
                        std::to_string(i) + " 0 ? red");
    }
    texts.push_back("700 stranger 1 : red 1 0 ? red");
    texts.push_back("701 k1 1 : red 1 0 ? red");
    vec_t *d = from(texts);
    at(d, 701)->cls = number_atom(3);
    take_classes(W);  // the plain walk's copy of the work record shares them
    random_t plain = W->random;
    auto check = [&](vec_t *data, int k) {
        work_t other = *W;  // the plain walk draws from a generator of its own
        other.random = plain;
        std::vector<int> want = plain_shuffle(&other, data, k);
        plain = other.random;
        shuffle_for_folds(W, data, k);
        EXPECT_EQ(bag_numbers(data), want);
        EXPECT_EQ(W->random.state, plain.state);
    };
    for (int k : {3, 3, 1, 2, 7, 3}) {
        SCOPED_TRACE(k);
        check(d, k);
    }
    vec_t part;
    dataset_view(&part, d);
    part.max = 500;
    check(&part, 3);
    for (int i = 0; i < 40; i++) remove_example(d, i * 11 % vmax(d));
    d->max = 702;  // the removed examples come back at the end, in other places
    check(d, 3);
    // Another class order: the class numbers and the run's classes reversed.
    atom_t *c = static_cast<atom_t *>(W->classes->data);
    std::reverse(c, c + class_count(W));
    for (int i = 0; i < class_count(W); i++) static_cast<int *>(W->class_numbers.data)[c[i].sym->indx] = i;
    check(d, 3);
    check(d, 3);
    for (int i = 0; i < vmax(d); i++) at(d, i)->weight = 1 + i % 4;
    for (const char *name : {"k5", "k17", "k299"}) {
        SCOPED_TRACE(name);
        symbol_t *cls = intern_symbol(name);
        vec_t grow, prune;
        double p = -1, n = -1;
        ASSERT_EQ(split_grow_prune_counting(W, d, 3, cls, &grow, &prune, &p, &n), 1);
        double want_p, want_n;
        count_pn(form(""), cls, &grow, &want_p, &want_n);
        EXPECT_EQ(p, want_p);
        EXPECT_EQ(n, want_n);
        EXPECT_EQ(vmax(&grow), 468);
    }
}

TEST_F(BagSampleTest, ShuffleForFoldsMovesWholeBags) {
    vec_t *d = bags({1, 4, 7});
    MIP = 1;
    seed_random(&W->random, 3);
    shuffle_for_folds(W, d, 3);
    std::vector<int> order = bag_numbers(d);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> before;
    for (int b = 0; b < 10; b++)
        for (int i = 0; i <= b % 3; i++) before.push_back(b);
    EXPECT_EQ(sorted, before);
    std::set<int> seen;
    for (size_t i = 0; i < order.size(); i++) {
        if (i > 0 && order[i] == order[i - 1]) continue;
        EXPECT_TRUE(seen.insert(order[i]).second) << "bag " << order[i] << " split";
    }
}

TEST_F(BagSampleTest, ShuffleByClassThenBagFoldsKeepBagsWhole) {
    vec_t *d = bags({0, 3, 4, 8});
    MIP = 1;
    seed_random(&W->random, 7);
    shuffle_by_class(W, d);
    // Grouped by class, the last class (neg) first.
    std::vector<int> classes;
    for (int i = 0; i < vmax(d); i++) classes.push_back(at(d, i)->cls.sym == pos);
    EXPECT_TRUE(std::is_sorted(classes.begin(), classes.end()));
    EXPECT_EQ(classes.front(), 0);
    vec_t *train = own(new_dataset(1)), *test = own(new_dataset(1));
    std::map<int, int> test_folds;
    for (int a = 0; a < 3; a++) {
        SCOPED_TRACE(a);
        fold_split_MIP(d, a, 3, train, test);
        EXPECT_EQ(vmax(train) + vmax(test), vmax(d));
        std::set<int> in_test, in_train;
        for (int b : bag_numbers(test)) in_test.insert(b);
        for (int b : bag_numbers(train)) in_train.insert(b);
        for (int b : in_test) {
            EXPECT_EQ(in_train.count(b), 0u) << b;
            test_folds[b]++;
        }
        // Of the 4 positive bags 1, 1, 2 are test bags, of the 6 negative ones 2 each.
        const size_t want[3] = {1 + 2, 1 + 2, 2 + 2};
        EXPECT_EQ(in_test.size(), want[a]);
    }
    EXPECT_EQ(test_folds.size(), 10u);
    for (const auto &[bag, folds] : test_folds) EXPECT_EQ(folds, 1) << bag;
}

}  // namespace
