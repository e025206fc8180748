// Threshold searches run ahead: each answer taken is the one the search gives on its own, to the
// bit (and the valuation of a refinement takes it), and none is taken for another hold, view, class or basis,
// nor where the batch must not run (the trace shows the searches, one thread, a view too small).
#include "stats/threshold_presearch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/threads.h"
#include "data/value_ranks.h"
#include "stats/refinement_value.h"
#include "stats/stats_fixture.h"
#include "stats/threshold_search.h"
#include "stats/view_statistics.h"

namespace {

const score_basis_t BASIS = {0.5, 1};
// The pool's least split in these tests: a batch of two searches pays from 1000 examples on.
const int LEAST_SPLIT = 1000;

class ThresholdPresearchTest : public StatsTest {
  protected:
    // count rows whose size and width take many values, repeated ones, -0 and +0 and missing
    // ones; weights cycle through weights. The texts live in texts.
    vec_t *rows(int count, const std::vector<double> &weights, std::vector<std::string> *texts);
};

vec_t *ThresholdPresearchTest::rows(int count, const std::vector<double> &weights,
                                    std::vector<std::string> *texts) {
    for (int i = 0; i < count; i++) {
        char row[160];
        const char *size = i % 97 == 3 ? "?" : i % 89 == 7 ? "-0" : i % 83 == 1 ? "0" : nullptr;
        std::string size_text = size != nullptr ? size : std::to_string((i * 37 % 501) / 4.0);
        std::snprintf(row, sizeof row, "%d %s %g : red %s %g {} blue", i, (i * 7 % 5) < 2 ? "pos" : "neg",
                      weights[static_cast<size_t>(i) % weights.size()], size_text.c_str(),
                      static_cast<double>(i * 13 % 29));
        texts->push_back(row);
    }
    std::vector<const char *> lines;
    for (const std::string &s : *texts) lines.push_back(s.c_str());
    return dataset(lines);
}

// The answer of cond as a text of its bits: threshold, p and n.
std::string bits(double threshold, double p, double n) {
    char text[128];
    std::snprintf(text, sizeof text, "%a %a %a", threshold, p, n);
    return text;
}

std::string searched(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *d) {
    double p, n;
    double t = best_threshold(W, cond, cls, d, BASIS, &p, &n);
    return bits(t, p, n);
}

TEST_F(ThresholdPresearchTest, AnswersAreTheSearchesOwn) {
    const char *texts[] = {"size<=*", "size>=*", "width<=*", "width>=*"};
    for (const std::vector<double> &weights : {std::vector<double>{1}, std::vector<double>{1, 0.5, 2}}) {
        SCOPED_TRACE(testing::Message() << weights.size() << " weights");
        std::vector<std::string> rows;
        vec_t *d = this->rows(3000, weights, &rows);
        rank_values(d);
        std::vector<gsym_t> conds;
        std::vector<std::string> want;
        for (const char *text : texts) {
            conds.push_back(*vref(gsym_t, form(text), 0));
            want.push_back(searched(W, &conds.back(), pos, d));
        }
        stop_thread_pool(&W->pool);
        W->pool = new_thread_pool(4);
        W->pool.least_split = LEAST_SPLIT;
        hold_view_statistics(&W->view, d, pos);
        presearch_thresholds(W, conds.data(), static_cast<int>(conds.size()), pos, d, BASIS);
        for (size_t k = 0; k < conds.size(); k++) {
            SCOPED_TRACE(texts[k]);
            double t, p, n;
            ASSERT_TRUE(presearched_threshold(W, &conds[k], pos, d, BASIS, &t, &p, &n));
            EXPECT_EQ(bits(t, p, n), want[k]);
            // What the valuation of a refinement takes.
            atom_t constant = best_constant(W, &conds[k], pos, d, BASIS, nullptr, nullptr, 0, &p, &n);
            EXPECT_EQ(bits(constant.num, p, n), want[k]);
        }
        double t, p, n;
        // Another class or basis is searched anew.
        EXPECT_FALSE(presearched_threshold(W, &conds[0], neg, d, BASIS, &t, &p, &n));
        EXPECT_FALSE(presearched_threshold(W, &conds[0], pos, d, score_basis_t{0.25, 1}, &t, &p, &n));
        EXPECT_FALSE(presearched_threshold(W, &conds[0], pos, d, score_basis_t{0.5, 0}, &t, &p, &n));
        // So is an operator not run ahead, and the view once released or held anew.
        presearch_thresholds(W, conds.data(), 2, pos, d, BASIS);
        EXPECT_TRUE(presearched_threshold(W, &conds[1], pos, d, BASIS, &t, &p, &n));
        EXPECT_FALSE(presearched_threshold(W, &conds[2], pos, d, BASIS, &t, &p, &n));
        release_view_statistics(&W->view);
        EXPECT_FALSE(presearched_threshold(W, &conds[1], pos, d, BASIS, &t, &p, &n));
        hold_view_statistics(&W->view, d, pos);
        EXPECT_FALSE(presearched_threshold(W, &conds[1], pos, d, BASIS, &t, &p, &n));
        release_view_statistics(&W->view);
    }
}

TEST_F(ThresholdPresearchTest, RunsOnlyWhereItMay) {
    std::vector<std::string> rows;
    vec_t *d = this->rows(3000, {1}, &rows);
    rank_values(d);
    std::vector<gsym_t> conds = {*vref(gsym_t, form("size<=*"), 0), *vref(gsym_t, form("width>=*"), 0)};
    vec_t small = *d;
    small.max = 500;
    struct run_case {
        const char *what;
        int threads, level;
        const vec_t *view;
        bool held;
        bool runs;
    } cases[] = {
        {"several threads, held view", 4, 0, d, true, true},
        {"one thread", 1, 0, d, true, false},
        {"the trace shows the searches", 4, 4, d, true, false},
        {"a view too small for a batch", 4, 0, &small, true, false},
        {"a view not held", 4, 0, d, false, false},
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.what);
        stop_thread_pool(&W->pool);
        W->pool = new_thread_pool(c.threads);
        W->pool.least_split = LEAST_SPLIT;
        int saved = Trace_level;
        Trace_level = c.level;
        if (c.held) hold_view_statistics(&W->view, c.view, pos);
        EXPECT_EQ(presearch_pays(W, c.view, pos, 2), c.runs);
        presearch_thresholds(W, conds.data(), 2, pos, c.view, BASIS);
        double t, p, n;
        EXPECT_EQ(presearched_threshold(W, &conds[0], pos, c.view, BASIS, &t, &p, &n), c.runs);
        release_view_statistics(&W->view);
        Trace_level = saved;
    }
}

}  // namespace
