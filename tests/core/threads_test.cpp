// The thread pool: every task of a batch runs once and has returned when the batch does, for
// any number of threads and tasks, batch after batch, and after the threads are stopped.
#include "core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct batch_t {
    std::vector<std::atomic<int>> *runs;
    int scale;
};

void count_run(void *context, int i) {
    batch_t *b = static_cast<batch_t *>(context);
    (*b->runs)[static_cast<size_t>(i)].fetch_add(b->scale, std::memory_order_relaxed);
}

TEST(ThreadPool, EveryTaskRunsOnceBeforeTheBatchReturns) {
    for (int threads : {1, 2, 7}) {
        thread_pool_t pool = new_thread_pool(threads);
        EXPECT_EQ(pool.threads, threads);
        for (int round = 0; round < 2; round++) {
            for (int tasks : {0, 1, 3, 7, 50}) {
                for (int batch = 0; batch < 20; batch++) {
                    std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
                    batch_t b = {&runs, batch + 1};
                    run_tasks(&pool, tasks, count_run, &b);
                    for (int i = 0; i < tasks; i++)
                        ASSERT_EQ(runs[static_cast<size_t>(i)].load(), batch + 1)
                            << threads << " threads, " << tasks << " tasks, task " << i;
                }
            }
            stop_thread_pool(&pool);  // and the next round starts them again
            EXPECT_EQ(pool.state, nullptr);
        }
    }
}

TEST(ThreadPool, CountsAndForgetting) {
    EXPECT_GE(online_cores(), 1);
    EXPECT_EQ(new_thread_pool(0).threads, online_cores());
    EXPECT_EQ(new_thread_pool(100000).threads, 256);
    thread_pool_t pool = new_thread_pool(3);
    EXPECT_FALSE(pool_splits(&pool, pool.least_split - 1));
    EXPECT_TRUE(pool_splits(&pool, pool.least_split));
    EXPECT_FALSE(pool_splits(nullptr, 1 << 30));
    std::vector<std::atomic<int>> runs(4);
    batch_t b = {&runs, 1};
    run_tasks(&pool, 4, count_run, &b);
    // What a forked child does: the threads are not its own; the pool goes on serially.
    pool_state_t *state = pool.state;
    forget_thread_pool(&pool);
    EXPECT_FALSE(pool_splits(&pool, 1 << 30));
    run_tasks(&pool, 4, count_run, &b);
    for (std::atomic<int> &r : runs) EXPECT_EQ(r.load(), 2);
    pool.state = state;  // in this process they are: stop them
    pool.threads = 3;
    stop_thread_pool(&pool);
}

}  // namespace
