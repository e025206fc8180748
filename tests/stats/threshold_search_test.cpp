// Threshold searches: single instances, bags and soft bag counts, with their tie rules, their
// traces and their fatal stops.
#include "stats/threshold_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/sort.h"
#include "core/threads.h"
#include "data/bags.h"
#include "data/value_ranks.h"
#include "stats/information.h"
#include "stats/stats_fixture.h"
#include "stats/view_statistics.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

using ThresholdTest = StatsTest;
using ThresholdDeathTest = StatsTest;

struct found {
    double threshold, p, n;
};

struct threshold_case {
    const char *what;
    std::vector<const char *> data;
    const char *cond;
    found want;
};

// Plain scores (not by gain): p - n / (P + N + 1).
const threshold_case Instance_cases[] = {
    // Candidates score 1, 1 - 1/4 and 2 - 1/4 for <=; 2 - 1/4, 1 - 1/4 and 1 for >=.
    {"worked <=",
     {"0 pos : red 1 0 {} red", "1 neg : red 2 0 {} red", "2 pos : red 3 0 {} red"},
     "size<=*",
     {3, 2, 1}},
    {"worked >=",
     {"0 pos : red 1 0 {} red", "1 neg : red 2 0 {} red", "2 pos : red 3 0 {} red"},
     "size>=*",
     {1, 2, 1}},
    // A weightless positive at 2 makes 1 and 2 score the same.
    {"tie <= keeps the smaller",
     {"0 pos : red 1 0 {} red", "1 pos 0 : red 2 0 {} red", "2 neg : red 3 0 {} red"},
     "size<=*",
     {1, 1, 0}},
    {"tie >= keeps the larger",
     {"0 neg : red 1 0 {} red", "1 pos 0 : red 2 0 {} red", "2 pos : red 3 0 {} red"},
     "size>=*",
     {3, 1, 0}},
    {"only positives <=",
     {"0 pos : red 4 0 {} red", "1 pos 2 : red 2 0 {} red", "2 pos : red 7 0 {} red"},
     "size<=*",
     {7, 4, 0}},
    {"only positives >=",
     {"0 pos : red 4 0 {} red", "1 pos 2 : red 2 0 {} red", "2 pos : red 7 0 {} red"},
     "size>=*",
     {2, 4, 0}},
    {"no known value", {"0 pos : red ? 0 {} red", "1 neg : red ? 0 {} red"}, "size<=*", {0, 0, 0}},
    {"missing values do not count",
     {"0 pos : red ? 0 {} red", "1 neg : red 5 0 {} red", "2 pos : red 6 0 {} red"},
     "size>=*",
     {6, 1, 0}},
};

TEST_F(ThresholdTest, SingleInstanceCases) {
    for (const threshold_case &c : Instance_cases) {
        SCOPED_TRACE(c.what);
        double p = -1, n = -1;
        double t = best_threshold(W, vref(gsym_t, form(c.cond), 0), pos, dataset(c.data), score_basis_t{0, 0},
                                  &p, &n);
        EXPECT_EQ(t, c.want.threshold);
        EXPECT_EQ(p, c.want.p);
        EXPECT_EQ(n, c.want.n);
    }
}

TEST_F(ThresholdTest, GainScoresAgainstTheCurrentInformation) {
    // I = info(2, 2); 1 keeps one positive and no negative, 3 both positives and one negative.
    vec_t *d = dataset({"0 pos : red 1 0 {} red", "1 neg : red 2 0 {} red", "2 pos : red 3 0 {} red",
                        "3 neg : red 4 0 {} red"});
    double I = info(&Settings, 2, 2), p, n;
    double t = best_threshold(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{I, 1}, &p, &n);
    double at1 = gain(&Settings, I, 1, 0), at3 = gain(&Settings, I, 2, 1);
    ASSERT_NE(at1, at3);
    EXPECT_EQ(t, at1 > at3 ? 1 : 3);
}

TEST_F(ThresholdTest, SweepTraceAtLevelFour) {
    Trace_level = 4;
    vec_t *d = dataset({"0 pos : red 1 0 {} red", "1 neg : red 2 0 {} red", "2 pos : red 3 0 {} red"});
    OutCapture out;
    double p, n;
    best_threshold(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{0, 0}, &p, &n);
    EXPECT_EQ(out.text(),
              "// finding threshold for size<='*'\n"
              "// threshold 1: lt=0/0,eq=1/0,gt=1/1,gain=1\n"
              "// threshold 2: lt=1/0,eq=0/1,gt=1/0,gain=0.75\n"
              "// threshold 3: lt=1/1,eq=1/0,gt=0/0,gain=1.75\n"
              "// threshold is 3 [gain=1.75, 2/1]\n");
    // Without negatives there is no sweep to trace.
    OutCapture pure;
    best_threshold(W, vref(gsym_t, form("size>=*"), 0), pos, dataset({"0 pos : red 1 0 {} red"}),
                   score_basis_t{0, 0}, &p, &n);
    EXPECT_EQ(pure.text(), "// finding threshold for size>='*'\n");
}

TEST_F(ThresholdTest, UnequalWeightsGiveTheSameSumsAsEqualOnes) {
    // Many equal values with different weights take the program's sort; the sums must still be
    // those of the values, whatever order equal values end up in.
    std::vector<std::string> rows;
    for (int i = 0; i < 60; i++)
        rows.push_back(std::to_string(i) + (i % 3 ? " pos " : " neg ") + (i % 2 ? "2" : "1") + " : red " +
                       std::to_string(i % 5) + " 0 {} red");
    std::vector<const char *> texts;
    for (const std::string &r : rows) texts.push_back(r.c_str());
    vec_t *d = dataset(texts);
    double p, n;
    double t = best_threshold(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{0, 0}, &p, &n);
    double want_p = 0, want_n = 0;
    for (int i = 0; i < 60; i++)
        if (i % 5 <= t) (i % 3 ? want_p : want_n) += i % 2 ? 2 : 1;
    EXPECT_EQ(p, want_p);
    EXPECT_EQ(n, want_n);
    EXPECT_EQ(vmax(W->threshold.pairs), 60);
}

// What a search answers and writes at trace level 4, as one text.
std::string search_record(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *d) {
    int saved = Trace_level;
    Trace_level = 4;
    OutCapture out;
    double p, n;
    double t = best_threshold(W, cond, cls, d, score_basis_t{0, 0}, &p, &n);
    Trace_level = saved;
    char result[96];
    std::snprintf(result, sizeof result, "=> %a %a %a\n", t, p, n);
    return out.text() + result;
}

// Rows "i class weight : red value 0 {} red" for the values given; a row in three is negative
// unless all are positive.
std::vector<std::string> size_rows(const std::vector<double> &values, const std::vector<double> &weights,
                                   bool all_positive) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < values.size(); i++) {
        char row[128];
        std::snprintf(row, sizeof row, "%zu %s %.17g : red %.17g 0 {} red", i,
                      all_positive || i % 3 ? "pos" : "neg",
                      weights.empty() ? 1.0 : weights[i % weights.size()], values[i]);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ThresholdTest, RankedDataSearchLikeTheSort) {
    // A ranked dataset is counted into rank slots instead of sorted; the answer and every trace
    // line must be those of the sort, and where the ranks cannot stand for the order (unequal
    // weights, zeros of both signs, values changed after ranking) the search sorts.
    std::vector<double> spread, repeated;
    for (int i = 0; i < 90; i++) spread.push_back((i * 37 % 90) / 4.0 - 5);
    for (int i = 0; i < 90; i++) repeated.push_back(i % 7 * 1.5);
    struct ranked_case {
        const char *what;
        std::vector<double> values, weights;
        bool all_positive;
    } cases[] = {
        {"distinct values", spread, {}, false},
        {"repeated values", repeated, {}, false},
        {"equal weights other than one", repeated, {0.1}, false},
        {"unequal weights", repeated, {1, 0.3, 2}, false},
        {"zeros of both signs", {0.0, -0.0, 1, 2, 0.0, 3, -0.0, 1, 2, 5, 6, 7}, {}, false},
        {"only positives", {1, 2, 3}, {}, true},
    };
    for (const ranked_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows = size_rows(c.values, c.weights, c.all_positive);
        std::vector<const char *> texts;
        for (const std::string &r : rows) texts.push_back(r.c_str());
        for (const char *cond : {"size<=*", "size>=*"}) {
            SCOPED_TRACE(cond);
            const gsym_t *g = vref(gsym_t, form(cond), 0);
            vec_t *sorted = dataset(texts);
            vec_t *ranked = dataset(texts);
            std::string want = search_record(W, g, pos, sorted);
            rank_values(ranked);
            ASSERT_GT(value_rank_count(SIZE), 0);
            EXPECT_EQ(search_record(W, g, pos, ranked), want);
            // A second search finds the slots clear.
            EXPECT_EQ(search_record(W, g, pos, ranked), want);
            // Values changed after ranking, in examples that carry the ranks but no row of codes:
            // the stale ranks are caught, not trusted. (The ranked dataset's own values never
            // change: its codes are read unchecked.)
            vec_t *stale = dataset(texts);
            for (int i = 0; i < vmax(stale); i++)
                example_value(vref(example_t, stale, i), SIZE)->rank =
                    example_value(vref(example_t, ranked, i), SIZE)->rank;
            example_value(vref(example_t, stale, 0), SIZE)->u.num = 1e9;
            example_value(vref(example_t, sorted, 0), SIZE)->u.num = 1e9;
            EXPECT_EQ(search_record(W, g, pos, stale), search_record(W, g, pos, sorted));
        }
    }
}

TEST_F(ThresholdTest, SparseViewsOfARankedDatasetSearchLikeTheSort) {
    // A view of far fewer examples than its attribute's ranks is searched by its sorted codes,
    // held or not, on one thread or split; the answer and every trace line must be those of the
    // sort. The values: most distinct, a run of one repeated value above them all (a split's
    // last part then ends in empty slots), missing ones, and zeros of both signs, which in a
    // view where they are the answer, or at trace level 4, only the sort can show. Of n = 90000
    // examples, too many ranks for a table of values: the search reads the chosen one's value
    // from its example.
    for (int n : {600, 90000}) {
        SCOPED_TRACE(n);
        std::vector<double> values;
        for (int i = 0; i < n; i++)
            values.push_back(i % 13 == 0   ? NAN
                             : i % 10 == 0 ? 1e6
                             : i % 17 == 0 ? (i % 2 ? -0.0 : 0.0)
                                           : (i * 7919 % n) / 8.0 - 20);
        std::vector<std::string> rows = size_rows(values, {}, false);
        for (size_t i = 0; i < rows.size(); i++) {
            std::string &r = rows[i];
            if (std::isnan(values[i])) r.replace(r.find("nan"), 3, "?");
            if (values[i] == 0) r.replace(r.find(' '), 4, " pos");  // the zeros all positive
        }
        std::vector<const char *> texts;
        for (const std::string &r : rows) texts.push_back(r.c_str());
        vec_t *ranked = dataset(texts), *sorted = dataset(texts);
        rank_values(ranked);
        ASSERT_GT(value_rank_count(SIZE), n * 2 / 3);
        value_column_t column;
        ASSERT_TRUE(value_column(SIZE, &column));
        EXPECT_EQ(column.value == nullptr, n > 65535);
        // A view: the examples that keep, of the first `upto`, their number modulo `step`.
        auto view = [&](const vec_t *from, int step, int keep, int upto) {
            vec_t *v = own(new_vec(sizeof(example_t), 16));
            for (int i = 0; i < upto; i++)
                if (i % step == keep) vpush(v, vref(example_t, from, i));
            return v;
        };
        struct sparse_case {
            const char *what;
            int step, keep, upto;
        } cases[] = {
            {"every fourth", 4, 1, n},    {"every seventeenth: the zeros", 17, 0, n},
            {"a handful", n / 12, 3, n},  {"positives only", 3, 1, n},
            {"one example", 1, 0, 1},     {"nothing known", 13, 0, n},
            {"every fiftieth", 50, 7, n},
        };
        // On one thread, and split over threads from the first example on.
        for (int threads : {1, 3, 8})
            for (const sparse_case &c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
                stop_thread_pool(&W->pool);
                W->pool = new_thread_pool(threads);
                W->pool.least_split = 1;
                vec_t *coded = view(ranked, c.step, c.keep, c.upto),
                      *plain = view(sorted, c.step, c.keep, c.upto);
                ASSERT_LT(vmax(coded), value_rank_count(SIZE));
                for (const char *cond : {"size<=*", "size>=*"}) {
                    SCOPED_TRACE(cond);
                    const gsym_t *g = vref(gsym_t, form(cond), 0);
                    for (int traced : {0, 1}) {
                        auto record = [&](const vec_t *d) {
                            if (traced) return search_record(W, g, pos, d);
                            double p, neg_weight;
                            double t = best_threshold(W, g, pos, d, score_basis_t{0, 0}, &p, &neg_weight);
                            char result[96];
                            std::snprintf(result, sizeof result, "%a %a %a", t, p, neg_weight);
                            return std::string(result);
                        };
                        std::string want = record(plain);
                        EXPECT_EQ(record(coded), want);
                        hold_view_statistics(&W->view, coded, pos);
                        EXPECT_EQ(record(coded), want) << "held";
                        release_view_statistics(&W->view);
                    }
                }
            }
    }
}

TEST_F(ThresholdTest, GainSweepsChooseWhatScoringEveryCandidateChooses) {
    // By gain, a sweep over rank or code slots passes over blocks of candidates that cannot beat
    // the best; what it chooses must be what scoring every candidate chooses, as the sort does
    // at trace level 4. The classes lean positive in one band of values, so the scores rise to
    // a peak and fall; the values are distinct or repeated, some missing, zeros of both signs
    // among them; the gains are of both signs, and against I = -1 every candidate without
    // positives ties at -0. Full ranked datasets sweep rank slots, sparse views code slots, held
    // or not, on one thread or split from the first slot on.
    const int n = 5000;
    for (int repeated : {0, 1}) {
        SCOPED_TRACE(repeated ? "repeated values" : "distinct values");
        std::vector<std::string> rows;
        uint64_t state = 99;
        for (int i = 0; i < n; i++) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            int draw = static_cast<int>((state >> 33) % 100);
            double value = repeated ? i * 7919 % 97 : (i * 7919 % n) / 8.0 - 100;
            bool band = value > 150 && value < 400;
            char row[128];
            if (i % 29 == 0)
                std::snprintf(row, sizeof row, "%d neg : red ? 0 {} red", i);
            else
                std::snprintf(row, sizeof row, "%d %s : red %.17g 0 {} red", i,
                              draw < (band ? 70 : 20) ? "pos" : "neg",
                              i % 31 == 0 ? (i % 2 ? -0.0 : 0.0) : value);
            rows.push_back(row);
        }
        std::vector<const char *> texts;
        for (const std::string &r : rows) texts.push_back(r.c_str());
        vec_t *ranked = dataset(texts), *sorted = dataset(texts);
        rank_values(ranked);
        auto view = [&](const vec_t *from, int step) {
            vec_t *v = own(new_vec(sizeof(example_t), 16));
            for (int i = 0; i < n; i++)
                if (i % step == 1 % step) vpush(v, vref(example_t, from, i));
            return v;
        };
        for (double I : {0.9, 0.2, -1.0, 6.0})
            for (const char *cond : {"size<=*", "size>=*"}) {
                const gsym_t *g = vref(gsym_t, form(cond), 0);
                auto answer = [&](const vec_t *d, int level) {
                    int saved = Trace_level;
                    Trace_level = level;
                    OutCapture out;
                    double p, neg_weight;
                    double t = best_threshold(W, g, pos, d, score_basis_t{I, 1}, &p, &neg_weight);
                    Trace_level = saved;
                    char result[96];
                    std::snprintf(result, sizeof result, "%a %a %a", t, p, neg_weight);
                    return std::string(result);
                };
                for (int step : {1, 3})
                    for (int threads : {1, 3}) {
                        SCOPED_TRACE(testing::Message() << cond << " I=" << I << " every " << step << ", "
                                                        << threads << " threads");
                        stop_thread_pool(&W->pool);
                        W->pool = new_thread_pool(threads);
                        W->pool.least_split = 1;
                        const vec_t *coded = view(ranked, step);
                        std::string want = answer(view(sorted, step), 4);
                        EXPECT_EQ(answer(coded, 0), want);
                        hold_view_statistics(&W->view, coded, pos);
                        EXPECT_EQ(answer(coded, 0), want) << "held";
                        release_view_statistics(&W->view);
                    }
            }
    }
}

const threshold_case Bag_cases[] = {
    // Bag 0 holds 1 and 5: it satisfies both size <= 1 and size >= 5.
    {"bag on both sides <=",
     {"0 pos : red 1 0 {} red", "0 pos : red 5 0 {} red", "1 neg : red 3 0 {} red"},
     "size<=*",
     {1, 1, 0}},
    {"bag on both sides >=",
     {"0 pos : red 1 0 {} red", "0 pos : red 5 0 {} red", "1 neg : red 3 0 {} red"},
     "size>=*",
     {5, 1, 0}},
    // 1 and 2 score the same (2 only closes bag 0): the threshold falls between them.
    {"middle of a run",
     {"0 pos : red 1 0 {} red", "0 pos : red 2 0 {} red", "1 neg : red 3 0 {} red"},
     "size<=*",
     {1.5, 1, 0}},
    // A bag counts with the weight and class of its first instance with a known value.
    {"first known instance",
     {"0 pos 3 : red ? 0 {} red", "0 neg 2 : red 4 0 {} red", "1 pos : red 1 0 {} red"},
     "size<=*",
     {1, 1, 0}},
    {"only positive bags",
     {"0 pos : red 1 0 {} red", "0 pos : red 4 0 {} red", "1 pos : red 2 0 {} red"},
     "size<=*",
     {4, 2, 0}},
};

TEST_F(ThresholdTest, BagLevelCases) {
    MIP = 1;
    for (const threshold_case &c : Bag_cases) {
        SCOPED_TRACE(c.what);
        double p = -1, n = -1;
        double t = best_threshold_MIP(W, vref(gsym_t, form(c.cond), 0), pos, dataset(c.data),
                                      score_basis_t{0, 0}, &p, &n);
        EXPECT_EQ(t, c.want.threshold);
        EXPECT_EQ(p, c.want.p);
        EXPECT_EQ(n, c.want.n);
    }
}

TEST_F(ThresholdTest, BagLevelPairOrderAndTrace) {
    MIP = 1;
    Trace_level = 4;
    // Bags listed out of number order: pairs go by value, then bag, then smallest first.
    vec_t *d = dataset({"2 neg : red 3 0 {} red", "0 pos : red 1 0 {} red", "0 pos : red 3 0 {} red",
                        "1 neg : red 3 0 {} red"});
    OutCapture out;
    double p, n;
    double t = best_threshold_MIP(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{0, 0}, &p, &n);
    std::vector<std::string> order;
    for (int i = 0; i < vmax(W->threshold.pairs); i++) {
        const pair_t *x = vref(pair_t, W->threshold.pairs, i);
        order.push_back(std::to_string(static_cast<int>(x->value)) + ":" + std::to_string(x->bag) +
                        (x->smallest ? "s" : "l"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1:0s", "3:0l", "3:1s", "3:1l", "3:2s", "3:2l"}));
    EXPECT_EQ(t, 1);
    EXPECT_EQ(out.text(),
              "// finding threshold for size<='*'\n"
              "// threshold 1: le=1/0,ge=1/2\n"
              "// threshold 3: le=1/2,ge=1/2\n"
              "// threshold is 1 [gain=1, 1/0]\n");
}

TEST_F(ThresholdTest, BagLevelRoundingBelowZeroIsZero) {
    // 0.7 + 0.7 + 0.7 less 0.7 three times leaves -2.2e-16: a rounding, not a lost bag.
    MIP = 1;
    Trace_level = 4;
    vec_t *d = dataset({"0 pos 0.7 : red 1 0 {} red", "1 pos 0.7 : red 2 0 {} red",
                        "2 pos 0.7 : red 3 0 {} red", "3 neg : red 9 0 {} red"});
    OutCapture out;
    double p, n;
    best_threshold_MIP(W, vref(gsym_t, form("size>=*"), 0), pos, d, score_basis_t{0, 0}, &p, &n);
    EXPECT_NE(out.text().find("// threshold 9: le=2.1/1,ge=0/1\n"), std::string::npos) << out.text();
}

TEST_F(ThresholdTest, ZerosOfBothSignsAreOneValue) {
    // Bag 0 holds +0 and bag 1 -0; enough other bags for the large-search sort. The group of
    // zeros shows the value of its first pair in bag order.
    MIP = 1;
    Trace_level = 4;
    std::vector<std::string> rows = {"0 pos : red 0 0 {} red", "1 pos : red -0 0 {} red"};
    for (int b = 2; b < 40; b++)
        rows.push_back(std::to_string(b) + " neg : red " + std::to_string(b) + " 0 {} red");
    std::vector<const char *> texts;
    for (const std::string &r : rows) texts.push_back(r.c_str());
    vec_t *d = dataset(texts);
    OutCapture out;
    double p, n;
    double t = best_threshold_MIP(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{0, 0}, &p, &n);
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(std::signbit(t));
    EXPECT_NE(out.text().find("// threshold 0: le=2/0,"), std::string::npos);
    EXPECT_EQ(out.text().find("-0"), std::string::npos);
}

TEST_F(ThresholdTest, ZerosOfBothSignsTakeTheProgramsSort) {
    // Equal weights, but whether the best group reads 0 or -0 depends on the order of equal
    // values: it must be the one the program's sort gives.
    std::vector<std::string> rows;
    for (int i = 0; i < 68; i++)
        rows.push_back(std::to_string(i) + " neg : red " + std::to_string(i + 1) + " 0 {} red");
    rows.push_back("68 pos : red -0 0 {} red");
    rows.push_back("69 pos : red 0 0 {} red");
    std::vector<const char *> texts;
    std::vector<double> values;
    for (const std::string &r : rows) texts.push_back(r.c_str());
    vec_t *d = dataset(texts);
    for (int i = 0; i < vmax(d); i++) values.push_back(example_value(vref(example_t, d, i), SIZE)->u.num);
    sort_items(values.data(), values.size(), sizeof(double), [](const void *x, const void *y) {
        double a = *static_cast<const double *>(x), b = *static_cast<const double *>(y);
        return (a > b) - (a < b);
    });
    double p, n;
    double t = best_threshold(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{0, 0}, &p, &n);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(std::signbit(t), std::signbit(values[0]));
    EXPECT_EQ(p, 2);
}

TEST_F(ThresholdTest, InfiniteWeightsAreNoShortfall) {
    // inf - inf is no negative sum: the sweep goes on with it.
    MIP = 1;
    Trace_level = 4;
    vec_t *d =
        dataset({"0 pos 1e308 : red 1 0 {} red", "1 pos 1e308 : red 1 0 {} red", "2 neg : red 2 0 {} red"});
    OutCapture out;
    double p, n;
    best_threshold_MIP(W, vref(gsym_t, form("size>=*"), 0), pos, d, score_basis_t{0, 1}, &p, &n);
    EXPECT_NE(out.text().find("// threshold 2: le=inf/1,ge="), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("nan/1\n"), std::string::npos) << out.text();
}

TEST_F(ThresholdDeathTest, BagLevelShortfallIsFatal) {
    // A negative weight makes the weight above a threshold truly negative.
    MIP = 1;
    vec_t *d = dataset({"0 pos : red 1 0 {} red", "1 pos -1 : red 2 0 {} red", "2 neg : red 3 0 {} red"});
    const gsym_t *c = vref(gsym_t, form("size>=*"), 0);
    EXPECT_EXIT(
        {
            Out = stderr;
            double p = 0;
            double n = 0;
            best_threshold_MIP(W, c, pos, d, score_basis_t{0, 1}, &p, &n);
        },
        ::testing::ExitedWithCode(1),
        "fatal: error in function \"best_threshold_MIP\" : num_pos_ge or num_neg_ge < 0 !!!");
}

// Soft counts with E = 0.5: bag 0 (positive) holds 1 and 2, bag 1 (negative) holds 3. Bag 0
// counts 0.5 with one instance covered and 0.75 with both; bag 1 counts 0.5.
const std::vector<const char *> Soft_data = {"0 pos : red 1 0 {} red", "0 pos : red 2 0 {} red",
                                             "1 neg : red 3 0 {} red"};

TEST_F(ThresholdTest, SoftCountsByHand) {
    MIP = 1;
    Trace_level = 4;
    vec_t *d = dataset(Soft_data);
    double p, n;
    OutCapture out;
    double t = best_threshold_soft(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{0, 0}, nullptr,
                                   nullptr, 0.5, &p, &n);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(p, 0.75);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out.text(),
              "// finding threshold for size<='*'\n"
              "// threshold 1: lt=0/0,eq=0.5/0,gt=0.5/0.5,gain=0.5\n"
              "// threshold 2: lt=0.5/0,eq=0.25/0,gt=0/0.5,gain=0.75\n"
              "// threshold 3: lt=0.75/0,eq=0/0.5,gt=0/0,gain=0.527778\n"
              "// threshold is 2 [gain=0.75, 0/0]\n");
    t = best_threshold_soft(W, vref(gsym_t, form("size>=*"), 0), pos, d, score_basis_t{0, 0}, nullptr,
                            nullptr, 0.5, &p, &n);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(p, 0.75);
    EXPECT_EQ(n, 0.5);
}

TEST_F(ThresholdTest, SoftCountsWeighEarlierCoveredInstances) {
    // One instance of bag 0 already covered: each of its shares is halved once more.
    MIP = 1;
    vec_t *d = dataset(Soft_data);
    state_array_t pos_counts = ALLOC_STATE_ARRAY(d), neg_counts = ALLOC_STATE_ARRAY(d);
    pos_counts.flags[0] = 1;
    neg_counts.flags[0] = 7;  // bag 0 has no negative instance: never read
    double p, n;
    double t = best_threshold_soft(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{0, 0},
                                   &pos_counts, &neg_counts, 0.5, &p, &n);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(p, 0.375);
    EXPECT_EQ(n, 0);
    FREE_STATE_ARRAY(pos_counts);
    FREE_STATE_ARRAY(neg_counts);
}

TEST_F(ThresholdTest, SoftHandsOverToBagsBelowTheErrorFloor) {
    MIP = 1;
    vec_t *d = dataset(Bag_cases[2].data);
    double p, n;
    EXPECT_EQ(best_threshold_soft(W, vref(gsym_t, form("size<=*"), 0), pos, d, score_basis_t{0, 0}, nullptr,
                                  nullptr, 1e-10, &p, &n),
              1.5);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(n, 0);
}

TEST_F(ThresholdTest, HeldSearchesOfSeveralAttributesLikeTheSort) {
    // Under one hold a step searches each attribute's <= and >= in turn, and the code search keeps
    // an attribute's groups for the next search of it: every search, in any order, on one thread
    // or split, must answer as the sort does, and a later hold of another view must not see the
    // groups of the last. Two wide attributes (size and width): distinct values with a run of
    // ties, missing values and both zeros.
    const int n = 90000;
    std::vector<std::string> rows;
    for (int i = 0; i < n; i++) {
        char row[160];
        double size = (i * 7919 % n) / 8.0 - 20,
               width = i % 101 == 0 ? 5.5 : static_cast<double>(int64_t{i} * 104729 % n) / 4.0;
        if (i % 17 == 0) size = i % 2 ? -0.0 : 0.0;
        char known_width[40];
        std::snprintf(known_width, sizeof known_width, "%.17g", width);
        std::snprintf(row, sizeof row, "%d %s : red %.17g %s {} red", i, i % 3 ? "pos" : "neg", size,
                      i % 29 == 0 ? "?" : known_width);
        rows.push_back(row);
    }
    std::vector<const char *> texts;
    for (const std::string &r : rows) texts.push_back(r.c_str());
    vec_t *ranked = dataset(texts), *sorted = dataset(texts);
    rank_values(ranked);
    ASSERT_GT(value_rank_count(SIZE), 65535);
    ASSERT_GT(value_rank_count(WIDTH), 65535);
    auto view = [&](const vec_t *from, int step) {
        vec_t *v = own(new_vec(sizeof(example_t), 16));
        for (int i = 0; i < n; i += step) vpush(v, vref(example_t, from, i));
        return v;
    };
    auto answer = [&](const char *cond, const vec_t *d) {
        double p, neg_weight;
        double t =
            best_threshold(W, vref(gsym_t, form(cond), 0), pos, d, score_basis_t{0, 0}, &p, &neg_weight);
        char result[96];
        std::snprintf(result, sizeof result, "%a %a %a", t, p, neg_weight);
        return std::string(result);
    };
    const char *order[] = {"size<=*", "size>=*", "width<=*", "width>=*", "size>=*", "width>=*", "width>=*"};
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        stop_thread_pool(&W->pool);
        W->pool = new_thread_pool(threads);
        W->pool.least_split = 1;
        for (int step : {2, 5, 40}) {
            SCOPED_TRACE(step);
            vec_t *coded = view(ranked, step), *plain = view(sorted, step);
            std::vector<std::string> want;
            for (const char *cond : order) want.push_back(answer(cond, plain));
            hold_view_statistics(&W->view, coded, pos);
            for (size_t k = 0; k < std::size(order); k++)
                EXPECT_EQ(answer(order[k], coded), want[k]) << order[k];
            release_view_statistics(&W->view);
        }
    }
}

TEST_F(ThresholdTest, PairsAreReusedAcrossSearches) {
    vec_t *big = dataset({"0 pos : red 1 0 {} red", "1 neg : red 2 0 {} red", "2 pos : red 3 0 {} red"});
    double p, n;
    best_threshold(W, vref(gsym_t, form("size<=*"), 0), pos, big, score_basis_t{0, 1}, &p, &n);
    void *storage = W->threshold.pairs->data;
    best_threshold(W, vref(gsym_t, form("size<=*"), 0), pos, dataset({"0 pos : red 1 0 {} red"}),
                   score_basis_t{0, 1}, &p, &n);
    EXPECT_EQ(W->threshold.pairs->data, storage);
    EXPECT_EQ(vmax(W->threshold.pairs), 1);
}

}  // namespace
