// Held views: every search a growing step makes on its held view answers, and traces, as its
// own walk would, whichever search gathers the batch and in whatever order they come; views
// other than the held one, and the held one after release, get their own walks.
#include "stats/view_statistics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/threads.h"
#include "data/value_ranks.h"
#include "stats/stats_fixture.h"
#include "stats/symbol_search.h"
#include "stats/threshold_search.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

using ViewStatisticsTest = StatsTest;

// What a search on cond answers and writes at trace level 4 (or level), as one text.
std::string answer(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *d, int level = 4) {
    return search_answer(W, cond, cls, d, level);
}

// Rows with colour and shade from three symbols, size and width from a few repeated values,
// some of them missing; weight w, or cycling through weights.
std::vector<std::string> rows(int count, const std::vector<double> &weights) {
    const char *colours[] = {"red", "green", "blue"};
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        char row[160];
        std::snprintf(
            row, sizeof row, "%d %s %g : %s %s %g {} %s", i, i % 3 == 1 ? "pos" : "neg",
            weights[static_cast<size_t>(i) % weights.size()], i % 11 == 5 ? "?" : colours[i * 7 % 3],
            i % 13 == 4 ? "?" : std::to_string(i * 5 % 17).c_str(), (i * 3 % 7) / 2.0, colours[(i / 2) % 3]);
        out.push_back(row);
    }
    return out;
}

TEST_F(ViewStatisticsTest, HeldSearchesAnswerAsTheirOwnWalks) {
    const char *conds[] = {"size<=*", "colour=*", "width>=*", "shade!=*", "size>=*", "width<=*", "colour!=*"};
    struct weights_case {
        const char *what;
        std::vector<double> weights;
    } cases[] = {{"equal weights", {1}}, {"unequal weights: symbols held, thresholds walk", {1, 0.5, 2}}};
    for (const weights_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts = rows(60, c.weights);
        std::vector<const char *> lines;
        for (const std::string &t : texts) lines.push_back(t.c_str());
        vec_t *d = dataset(lines);
        rank_values(d);
        std::vector<std::string> want;
        for (const char *cond : conds) want.push_back(answer(W, vref(gsym_t, form(cond), 0), pos, d));
        // Three holds: the first learns what is wanted, the next gather it in one walk; the
        // order of the searches changes which one gathers.
        for (int round = 0; round < 3; round++) {
            hold_view_statistics(&W->view, d, pos);
            for (size_t k = 0; k < std::size(conds); k++) {
                size_t q = round == 2 ? std::size(conds) - 1 - k : k;
                SCOPED_TRACE(testing::Message() << "round " << round << ": " << conds[q]);
                EXPECT_EQ(answer(W, vref(gsym_t, form(conds[q]), 0), pos, d), want[q]);
            }
            release_view_statistics(&W->view);
        }
        // Another class, or another view, is not the held one.
        hold_view_statistics(&W->view, d, neg);
        EXPECT_EQ(answer(W, vref(gsym_t, form("size<=*"), 0), pos, d), want[0]);
        vec_t fewer = *d;
        fewer.max = 30;
        vec_t *copy = own(new_vec(sizeof(example_t), 30));
        vcopy(copy, &fewer);
        hold_view_statistics(&W->view, d, pos);
        EXPECT_EQ(
            answer(W, vref(gsym_t, form("colour=*"), 0), pos, copy),
            (release_view_statistics(&W->view), answer(W, vref(gsym_t, form("colour=*"), 0), pos, copy)));
    }
}

// Every walk split over threads (the least split lowered to one example) answers as one thread:
// held and not, at trace level 4 (whose sweeps stay whole) and below it, with unit weights and
// unequal ones, and with -0 and +0 in one attribute.
TEST_F(ViewStatisticsTest, SplitWalksAnswerAsOneThread) {
    const char *conds[] = {"size<=*", "colour=*", "width>=*", "shade!=*", "size>=*", "width<=*"};
    for (const std::vector<double> &weights : {std::vector<double>{1}, std::vector<double>{1, 0.5, 2}}) {
        std::vector<std::string> texts = rows(90, weights);
        texts.push_back("90 pos 1 : red -0 0 {} red");
        texts.push_back("91 neg 1 : blue 0 -0 {} green");
        std::vector<const char *> lines;
        for (const std::string &t : texts) lines.push_back(t.c_str());
        vec_t *d = dataset(lines);
        rank_values(d);
        std::vector<std::string> want;
        for (int level : {0, 4})
            for (const char *cond : conds)
                want.push_back(answer(W, vref(gsym_t, form(cond), 0), pos, d, level));
        for (int threads : {2, 3, 8}) {
            stop_thread_pool(&W->pool);
            W->pool = new_thread_pool(threads);
            W->pool.least_split = 1;
            for (int held = 0; held < 2; held++) {
                if (held) hold_view_statistics(&W->view, d, pos);
                size_t k = 0;
                for (int level : {0, 4})
                    for (const char *cond : conds) {
                        SCOPED_TRACE(testing::Message()
                                     << threads << " threads, held " << held << ", level " << level << ": "
                                     << cond << ", weights " << weights.size());
                        EXPECT_EQ(answer(W, vref(gsym_t, form(cond), 0), pos, d, level), want[k++]);
                    }
                release_view_statistics(&W->view);
            }
        }
    }
}

// A group of -0 and +0 both shows what the sort shows, the values ranked or not, held or not,
// where it is the chosen threshold and where the trace lists it.
TEST_F(ViewStatisticsTest, SignedZerosShowAsTheSortShowsThem) {
    std::vector<std::string> texts;
    const char *sizes[] = {"-0", "0", "-1", "1", "2", "-0", "3", "0", "-2", "4"};
    for (int i = 0; i < 40; i++) {
        const char *size = sizes[i % 10];
        bool low = size[0] == '-' || size[0] == '0';
        texts.push_back(std::to_string(i) + (low != (i % 13 == 7) ? " pos" : " neg") + " 1 : red " + size +
                        " 1 {} red");
    }
    std::vector<const char *> lines;
    for (const std::string &t : texts) lines.push_back(t.c_str());
    vec_t *sorted = dataset(lines), *d = dataset(lines);
    rank_values(d);
    for (const char *cond : {"size<=*", "size>=*"})
        for (int level : {0, 4}) {
            std::string want = answer(W, vref(gsym_t, form(cond), 0), pos, sorted, level);
            for (int threads : {1, 3}) {
                stop_thread_pool(&W->pool);
                W->pool = new_thread_pool(threads);
                W->pool.least_split = 1;
                SCOPED_TRACE(testing::Message()
                             << cond << " at level " << level << ", " << threads << " threads");
                EXPECT_EQ(answer(W, vref(gsym_t, form(cond), 0), pos, d, level), want);
                hold_view_statistics(&W->view, d, pos);
                EXPECT_EQ(answer(W, vref(gsym_t, form(cond), 0), pos, d, level), want);
                release_view_statistics(&W->view);
            }
        }
}

TEST_F(ViewStatisticsTest, ValuesOutOfStepWithTheirRanksAreWalked) {
    std::vector<std::string> texts = rows(40, {1});
    std::vector<const char *> lines;
    for (const std::string &t : texts) lines.push_back(t.c_str());
    vec_t *ranked = dataset(lines), *d = dataset(lines);
    rank_values(ranked);
    // The ranked dataset's ranks on values of another, one of them changed: its slot no longer
    // orders it. (The ranked dataset's own values never change: its codes are read unchecked.)
    for (int i = 0; i < vmax(d); i++)
        example_value(vref(example_t, d, i), SIZE)->rank =
            example_value(vref(example_t, ranked, i), SIZE)->rank;
    example_value(vref(example_t, d, 3), SIZE)->u.num = 100;
    std::string want = answer(W, vref(gsym_t, form("size<=*"), 0), pos, d);
    hold_view_statistics(&W->view, d, pos);
    EXPECT_EQ(answer(W, vref(gsym_t, form("size<=*"), 0), pos, d), want);
    release_view_statistics(&W->view);
}

}  // namespace

// Views of many examples and attributes of many values: a size of hundreds of ranks (its filled
// ranks noted apart), a colour of a thousand symbols, missing values and ties, every example
// weighing 1. The whole view reads its columns in ascending rows; a shuffled part of it holds
// fewer examples than the size has ranks.
TEST_F(ViewStatisticsTest, LargeViewsAnswerAsTheirOwnWalks) {
    const char *conds[] = {"size<=*", "colour=*", "width>=*", "colour!=*", "size>=*", "shade=*"};
    std::string names = "pos, neg.\ncolour: c0";
    for (int k = 1; k < 1000; k++) names += ", c" + std::to_string(k);
    use_names((names + ".\nsize: continuous.\nwidth: continuous.\ntags: set.\nshade: red, blue.\n").c_str());
    pos = intern_symbol("pos");
    std::vector<std::string> texts;
    for (int i = 0; i < 6000; i++) {
        char row[160];
        const std::string colour = "c" + std::to_string(i * 7919 % 1000);
        std::snprintf(row, sizeof row, "%d %s 1 : %s %s %g {} %s", i, (i * 31 % 7) < 3 ? "pos" : "neg",
                      i % 17 == 3 ? "?" : colour.c_str(),
                      i % 19 == 2 ? "?" : std::to_string((i * 37 % 900) / 10.0 - 40).c_str(),
                      (i * 3 % 7) / 2.0, i % 5 == 0 ? "red" : "blue");
        texts.push_back(row);
    }
    std::vector<const char *> lines;
    for (const std::string &t : texts) lines.push_back(t.c_str());
    vec_t *d = dataset(lines);
    rank_values(d);
    vec_t *part = own(new_vec(sizeof(example_t), 400));
    for (int k = 0; k < 400; k++) vpush(part, vref(example_t, d, k * 2347 % 6000));
    for (vec_t *view : {d, part}) {
        SCOPED_TRACE(testing::Message() << view->max << " examples");
        std::vector<std::string> want;
        for (const char *cond : conds) want.push_back(answer(W, vref(gsym_t, form(cond), 0), pos, view));
        for (int round = 0; round < 2; round++) {
            hold_view_statistics(&W->view, view, pos);
            for (size_t k = 0; k < std::size(conds); k++) {
                SCOPED_TRACE(testing::Message() << "round " << round << ": " << conds[k]);
                EXPECT_EQ(answer(W, vref(gsym_t, form(conds[k]), 0), pos, view), want[k]);
            }
            release_view_statistics(&W->view);
        }
    }
}
