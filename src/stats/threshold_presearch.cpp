// threshold_presearch.cpp -- a batch of threshold searches, each lane of the pool running its
// share of them on work areas of its own, the answers kept per attribute and operator.
#include "stats/threshold_presearch.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/memory.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "data/names.h"
#include "stats/threshold_search.h"
#include "stats/view_statistics.h"

namespace {

// What a search found ahead; current while its stamp is the last batch's.
struct answer_t {
    unsigned stamp;
    double threshold, p, n;
};
static_assert(std::is_trivially_copyable_v<answer_t>);

// Above this many examples a lane's areas would grow large (24 bytes per example and thread),
// and the view's searches split over the pool one after another instead.
constexpr int MOST_VIEW = 65536;

int answer_index(int attr, int op) { return 2 * attr + (op == OPGE ? 1 : 0); }

// The lanes, one per thread of the pool, made when first needed: each a serial work record of
// the same settings, whose searches grow its own areas.
work_t *lanes(work_t *W, int count) {
    presearch_work_t *S = &W->presearch;
    if (S->lane_count < count) {
        work_t *grown = static_cast<work_t *>(checked_calloc(static_cast<size_t>(count), sizeof(work_t)));
        if (S->lane_count > 0)
            std::memcpy(grown, S->lanes, static_cast<size_t>(S->lane_count) * sizeof(work_t));
        for (int k = S->lane_count; k < count; k++) {
            grown[k] = new_work(W->settings, W->grammar);
            stop_thread_pool(&grown[k].pool);
            grown[k].pool = new_thread_pool(1);
        }
        safe_free(S->lanes);
        S->lanes = grown;
        S->lane_count = count;
    }
    return S->lanes;
}

struct batch_t {
    work_t *lane;
    int lanes;
    const gsym_t *cond;
    int conds;
    const symbol_t *cls;
    const vec_t *view;
    score_basis_t basis;
    answer_t *answer;
    unsigned stamp;
};

// Lane k runs conditions k, k + lanes, ...: each lane's areas serve one task, and each answer
// is written by the task that found it.
void lane_task(void *context, int k) {
    const batch_t *B = static_cast<const batch_t *>(context);
    for (int i = k; i < B->conds; i += B->lanes) {
        const gsym_t *cond = &B->cond[i];
        answer_t *a = &B->answer[answer_index(cond->attr, cond->op)];
        a->threshold = best_threshold(&B->lane[k], cond, B->cls, B->view, B->basis, &a->p, &a->n);
    }
}

}  // namespace

bool presearch_may(const work_t *W, const vec_t *view, const symbol_t *cls) {
    const settings_t *s = W->settings;
    return !s->MIP && s->Trace_level < 4 && W->pool.threads > 1 && view->max <= MOST_VIEW &&
           view_held(&W->view, view, cls);
}

bool presearch_pays(const work_t *W, const vec_t *view, const symbol_t *cls, int count) {
    // Each search walks the view and then its candidates: a batch pays where its searches walk
    // twice as many examples as a walk worth splitting.
    return count >= 2 && presearch_may(W, view, cls) &&
           pool_splits(&W->pool,
                       static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{count} * view->max / 2)));
}

void presearch_thresholds(work_t *W, gsym_t *conds, int count, const symbol_t *cls, const vec_t *view,
                          score_basis_t basis) {
    presearch_work_t *S = &W->presearch;
    // Whatever ran before answers for no view from here on.
    if (++S->stamp == 0) {
        S->stamp = 1;
        if (S->answers.bytes > 0) std::memset(S->answers.data, 0, S->answers.bytes);
    }
    S->hold = 0;
    if (!presearch_may(W, view, cls)) return;
    int room = 2 * attr_count();
    answer_t *answer = reserve_items_keeping<answer_t>(&S->answers, static_cast<size_t>(room));
    // Each attribute and operator once, marked current now: one task searches it. (Marks of a
    // batch that does not run answer nothing: the batch holds no view.)
    int unique = 0;
    for (int i = 0; i < count; i++) {
        assert(conds[i].attr >= 0 && conds[i].attr < attr_count());
        assert(conds[i].op == OPLE || conds[i].op == OPGE);
        answer_t *a = &answer[answer_index(conds[i].attr, conds[i].op)];
        if (a->stamp == S->stamp) continue;
        a->stamp = S->stamp;
        conds[unique++] = conds[i];
    }
    count = unique;
    if (!presearch_pays(W, view, cls, count)) return;
    int n = W->pool.threads < count ? W->pool.threads : count;
    batch_t B = {.lane = lanes(W, n),
                 .lanes = n,
                 .cond = conds,
                 .conds = count,
                 .cls = cls,
                 .view = view,
                 .basis = basis,
                 .answer = answer,
                 .stamp = S->stamp};
    // Grown here rather than on the pool's threads, whose heaps would keep what the lanes outgrow.
    for (int k = 0; k < n; k++) reserve_code_search(&B.lane[k], view->max);
    run_tasks(&W->pool, n, lane_task, &B);
    S->hold = W->view.holds;
    S->basis = basis;
}

bool presearched_threshold(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *dataset,
                           score_basis_t basis, double *threshold, double *p, double *n) {
    const presearch_work_t *S = &W->presearch;
    if (S->hold == 0 || S->hold != W->view.holds || !view_held(&W->view, dataset, cls)) return false;
    // The basis is compared bit for bit: an I that differs in its last bit scores otherwise.
    if (basis.by_gain != S->basis.by_gain || std::memcmp(&basis.I, &S->basis.I, sizeof basis.I) != 0)
        return false;
    if (cond->attr < 0 || 2 * cond->attr + 1 >= static_cast<int>(S->answers.bytes / sizeof(answer_t)))
        return false;
    const answer_t *a = &static_cast<const answer_t *>(S->answers.data)[answer_index(cond->attr, cond->op)];
    if (a->stamp != S->stamp) return false;
    *threshold = a->threshold;
    *p = a->p;
    *n = a->n;
    return true;
}
