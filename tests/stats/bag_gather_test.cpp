// Bag-level searches by ranks and by gathers: every threshold and symbol search over bags
// answers, and traces, as the sort and the walk per symbol do, on a held view or not, on one
// thread or split over several, and falls back to them where the ranks cannot be trusted.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "core/threads.h"
#include "data/value_ranks.h"
#include "stats/stats_fixture.h"
#include "stats/symbol_search.h"
#include "stats/threshold_search.h"
#include "stats/view_statistics.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

using BagGatherTest = StatsTest;

// Bags of one to four instances whose lines are spread over the file (a bag's instances are not
// next to each other), with repeated and missing values, sets with a member twice, and the
// class of a bag's first instance not always that of the others (unless one_class is set).
std::vector<std::string> bag_rows(int bags, const std::vector<double> &weights, bool one_class = false) {
    const char *colours[] = {"red", "green", "blue"};
    const char *tags[] = {"{a}", "{b c}", "{}", "{a a b}", "{c}", "?"};
    std::vector<std::string> out;
    for (int i = 0; i < bags * 5 / 2; i++) {
        int bag = i * 7 % bags;
        char row[192];
        std::snprintf(row, sizeof row, "%d %s %g : %s %s %g %s %s", bag,
                      bag % 3 == 1 || (!one_class && i % 17 == 3) ? "pos" : "neg",
                      weights[static_cast<size_t>(i) % weights.size()],
                      i % 11 == 5 ? "?" : colours[i * 7 % 3],
                      i % 13 == 4 ? "?" : std::to_string(i * 5 % 23).c_str(), (i * 3 % 7) / 2.0, tags[i % 6],
                      colours[(i / 2) % 3]);
        out.push_back(row);
    }
    return out;
}

const char *const Conds[] = {"size<=*",  "colour=*", "width>=*", "tags~*",
                             "shade!=*", "size>=*",  "width<=*", "tags!~*"};

TEST_F(BagGatherTest, SearchesAnswerAsTheSortAndTheWalkPerSymbol) {
    MIP = 1;
    struct data_case {
        const char *what;
        std::vector<double> weights;
        std::vector<std::string> extra;  // more rows
        bool stale;                      // a value changed after ranking
        bool one_class;                  // a bag's instances share its class: codes gather by rows
        bool shuffled;                   // the view in another order than the rows, some twice
    } cases[] = {
        {"unit weights", {1}, {}, false, false, false},
        {"unequal weights: thresholds sort, symbols gather", {1, 0.5, 2}, {}, false, false, false},
        {"-0 and +0 in one attribute",
         {1},
         {"3 pos 1 : red -0 0 {a} red", "5 neg 1 : blue 0 -0 {b} green"},
         false,
         false,
         false},
        {"ranks of another ranking", {1}, {}, true, false, false},
        {"one class a bag", {1}, {}, false, true, false},
        {"one class a bag, shuffled view", {1}, {}, false, true, true},
        {"one class a bag, shuffled view, -0 and +0",
         {1},
         {"3 pos 1 : red -0 0 {a} red", "5 pos 1 : blue 0 -0 {b} green"},
         false,
         true,
         true},
        {"one class a bag, unequal weights, shuffled view", {1, 0.5, 2}, {}, false, true, true},
    };
    for (const data_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts = bag_rows(40, c.weights, c.one_class);
        texts.insert(texts.end(), c.extra.begin(), c.extra.end());
        std::vector<const char *> lines;
        for (const std::string &t : texts) lines.push_back(t.c_str());
        // The unranked copy sorts and walks per symbol at trace level 4: the answers to match.
        vec_t *plain = dataset(lines);
        vec_t *d = dataset(lines);
        rank_values(d);
        ASSERT_GT(value_rank_count(SIZE), 0);
        if (c.stale) {
            // A value changed, and then another dataset ranked: the view's examples have no
            // codes any more, and their ranks do not order their values.
            example_value(vref(example_t, d, 2), SIZE)->u.num = 1e9;
            example_value(vref(example_t, plain, 2), SIZE)->u.num = 1e9;
            rank_values(dataset(lines));
        }
        if (c.shuffled) {
            // Both from the end in steps, and their first five examples once more at the end: the
            // view meets its symbols in another order than the rows.
            for (vec_t *v : {plain, d}) {
                vec_t *copy = own(vcopy(new_vec(sizeof(example_t), vmax(v)), v));
                int count = vmax(copy), step = 7;
                while (std::gcd(step, count) != 1) step++;
                v->max = 0;
                for (int i = 0; i < count; i++)
                    vpush(v, vref(example_t, copy, (count - 1 - i * step % count)));
                for (int i = 0; i < 5; i++) vpush(v, vref(example_t, copy, i));
            }
        }
        // The plain search's trace at level 4; below it only its answer is compared.
        // The plain answers, of the whole view and of the view less its last ten examples.
        auto answers_of_plain = [&] {
            std::vector<std::string> record;
            for (const char *cond : Conds)
                record.push_back(search_answer(W, vref(gsym_t, form(cond), 0), pos, plain, 4));
            return record;
        };
        std::vector<std::string> want_all = answers_of_plain();
        plain->max -= 10;
        std::vector<std::string> want_fewer = answers_of_plain();
        std::vector<std::string> want = want_all;
        auto answer_only = [](const std::string &record) { return record.substr(record.rfind("=> ")); };
        auto expect_all = [&](const std::string &how) {
            for (int level : {0, 4})
                for (size_t k = 0; k < std::size(Conds); k++) {
                    SCOPED_TRACE(testing::Message() << how << ", level " << level << ": " << Conds[k]);
                    std::string got = search_answer(W, vref(gsym_t, form(Conds[k]), 0), pos, d, level);
                    EXPECT_EQ(got, level == 4 ? want[k] : answer_only(want[k]));
                }
        };
        for (int threads : {1, 3}) {
            stop_thread_pool(&W->pool);
            W->pool = new_thread_pool(threads);
            W->pool.least_split = 1;
            std::string how = std::to_string(threads) + " threads";
            expect_all(how + ", not held");
            // Two holds of the same view, the second after it lost examples: it gathers anew.
            for (int hold = 0; hold < 2; hold++) {
                hold_view_statistics(&W->view, d, pos);
                expect_all(how + ", held");
                release_view_statistics(&W->view);
                d->max = hold == 0 ? d->max - 10 : d->max + 10;
                want = hold == 0 ? want_fewer : want_all;
            }
            // A search for another class during the hold walks for itself; the held searches
            // after it gather again.
            hold_view_statistics(&W->view, d, pos);
            EXPECT_EQ(search_answer(W, vref(gsym_t, form("size<=*"), 0), pos, d, 4), want[0]);
            plain->max += 10;
            std::string other = search_answer(W, vref(gsym_t, form("colour=*"), 0), neg, plain, 4);
            plain->max -= 10;
            EXPECT_EQ(search_answer(W, vref(gsym_t, form("colour=*"), 0), neg, d, 4), other);
            EXPECT_EQ(search_answer(W, vref(gsym_t, form("width>=*"), 0), pos, d, 0), answer_only(want[2]));
            release_view_statistics(&W->view);
        }
    }
}

TEST_F(BagGatherTest, ManySymbolsWalkPerSymbol) {
    // More symbols than a gather lists: the search walks for them, with the same sums.
    MIP = 1;
    std::string names = "pos, neg.\ncolour: ";
    for (int s = 0; s < 70; s++) names += (s ? ", c" : "c") + std::to_string(s);
    names += ".\nsize: continuous.\nwidth: continuous.\ntags: set.\nshade: red, green, blue.\n";
    use_names(names.c_str());
    std::vector<std::string> texts;
    for (int i = 0; i < 200; i++)
        texts.push_back(std::to_string(i % 50) + (i % 4 ? " neg" : " pos") + " : c" +
                        std::to_string(i * 13 % 70) + " 1 1 {} red");
    std::vector<const char *> lines;
    for (const std::string &t : texts) lines.push_back(t.c_str());
    vec_t *d = dataset(lines);
    const gsym_t *cond = vref(gsym_t, form("colour=*"), 0);
    std::string want = search_answer(W, cond, pos, d, 4);
    want = want.substr(want.rfind("=> "));
    hold_view_statistics(&W->view, d, pos);
    EXPECT_EQ(search_answer(W, cond, pos, d, 0), want);
    release_view_statistics(&W->view);
    EXPECT_EQ(search_answer(W, cond, pos, d, 0), want);
}

}  // namespace
