// threads.h -- a small pool of threads that runs a batch of numbered tasks.
// A long walk over examples splits into tasks (ranges of the examples, or attributes), and the
// pool runs them on its threads and on the caller's, returning when all are done. The threads
// start with the first batch that has more than one task and wait between batches, so a
// batch allocates nothing. A pool belongs to one learner and is used from one thread at a
// time; what a task writes must be its own, and the caller sums the tasks' results in task
// order, so that results never depend on which thread ran what.
#pragma once
#include <type_traits>

struct pool_state_t;

struct thread_pool_t {
    int threads;          // threads a batch may use, the caller's among them; 1 or less runs
                          // every task on the caller
    pool_state_t *state;  // the running threads; null until a batch needs them
    int least_split;      // a walk over fewer examples than this stays on its caller's thread
};
static_assert(std::is_trivially_copyable_v<thread_pool_t>);

// The online cores of this machine (at least 1): the number of threads a run takes by default.
int online_cores();
// A pool of up to threads threads (0 asks for the online cores; at most 256) that splits walks
// of some ten thousand examples or more; no thread starts yet.
thread_pool_t new_thread_pool(int threads);
// Runs task(context, i) once for every i in 0 .. tasks-1 and returns when all have returned.
// Runs them on the caller alone when the pool has one thread or there is one task.
void run_tasks(thread_pool_t *pool, int tasks, void (*task)(void *context, int index), void *context);
// Stops and joins the pool's threads; the pool can start them again.
void stop_thread_pool(thread_pool_t *pool);
// In a child process made by fork, where the parent's threads do not exist: drops them without
// a join and leaves the pool serial.
void forget_thread_pool(thread_pool_t *pool);
// Whether a walk over examples examples is worth splitting over pool's threads.
inline bool pool_splits(const thread_pool_t *pool, int examples) {
    return pool != nullptr && pool->threads > 1 && examples >= pool->least_split;
}
