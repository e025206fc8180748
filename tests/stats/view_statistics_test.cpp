// Held views: every search a growing step makes on its held view answers, and traces, as its
// own walk would, whichever search gathers the batch and in whatever order they come; views
// other than the held one, and the held one after release, get their own walks.
#include "stats/view_statistics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/value_ranks.h"
#include "stats/stats_fixture.h"
#include "stats/symbol_search.h"
#include "stats/threshold_search.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

namespace {

using ViewStatisticsTest = StatsTest;

// What a search on cond answers and writes at trace level 4, as one text.
std::string answer(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *d) {
    int saved = Trace_level;
    Trace_level = 4;
    OutCapture out;
    double p = -1, n = -1;
    std::string chosen;
    if (cond->op == OPLE || cond->op == OPGE) {
        char t[32];
        std::snprintf(t, sizeof t, "%a", best_threshold(W, cond, cls, d, score_basis_t{0.5, 1}, &p, &n));
        chosen = t;
    } else {
        const symbol_t *s = best_symbol(W, cond, cls, d, score_basis_t{0.5, 1}, nullptr, nullptr, &p, &n);
        chosen = s != nullptr ? s->name : "none";
        double P, N;
        stats_totals(W, &P, &N);
        for (int i = 0; i < stats_symbol_count(W); i++) {
            double sp, sn;
            symbol_pn(W, stats_symbol(W, i), &sp, &sn);
            chosen += " " + std::string(stats_symbol(W, i)->name) + ":" + std::to_string(sp) + "/" +
                      std::to_string(sn);
        }
        chosen += " of " + std::to_string(P) + "/" + std::to_string(N);
    }
    Trace_level = saved;
    char counts[64];
    std::snprintf(counts, sizeof counts, " %a %a", p, n);
    return out.text() + "=> " + chosen + counts;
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

TEST_F(ViewStatisticsTest, ValuesOutOfStepWithTheirRanksAreWalked) {
    std::vector<std::string> texts = rows(40, {1});
    std::vector<const char *> lines;
    for (const std::string &t : texts) lines.push_back(t.c_str());
    vec_t *ranked = dataset(lines), *d = dataset(lines);
    rank_values(ranked);
    // The ranked dataset's ranks on values of another, one of them changed: its slot no longer
    // orders it. (The ranked dataset's own values never change: its codes are read unchecked.)
    for (int i = 0; i < vmax(d); i++)
        example_value(vref(example_t, d, i), SIZE)->rank = example_value(vref(example_t, ranked, i), SIZE)->rank;
    example_value(vref(example_t, d, 3), SIZE)->u.num = 100;
    std::string want = answer(W, vref(gsym_t, form("size<=*"), 0), pos, d);
    hold_view_statistics(&W->view, d, pos);
    EXPECT_EQ(answer(W, vref(gsym_t, form("size<=*"), 0), pos, d), want);
    release_view_statistics(&W->view);
}

}  // namespace
