// threads.cpp -- the pool: a batch is posted under the lock with a new generation number,
// and every thread, the caller's among them, takes task numbers under the lock until none is
// left. The caller returns when all of its tasks have returned, not when every thread has
// looked in: a thread that wakes late takes part in whatever batch is current, or in none.
#include "core/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cassert>

#include "core/memory.h"

struct pool_state_t {
    pthread_mutex_t lock;
    pthread_cond_t start, done;
    pthread_t *thread;  // workers: threads - 1 of them
    int workers;
    // Under the lock:
    int stopping;
    void (*task)(void *, int);
    void *context;
    int tasks, next;
    std::atomic<long> generation;  // of the batch posted last; raised under the lock
    std::atomic<int> finished;     // tasks of the current batch that have returned
};

namespace {

// Batches often follow each other within microseconds: a thread waits this many pauses for
// the next (or for the last task) before it sleeps.
constexpr int SPINS = 4000;

void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes and runs tasks of the current batch until none is left; the lock is held on entry and
// on return.
void take_tasks(pool_state_t *s) {
    while (s->next < s->tasks) {
        int i = s->next++;
        void (*task)(void *, int) = s->task;
        void *context = s->context;
        int tasks = s->tasks;
        pthread_mutex_unlock(&s->lock);
        task(context, i);
        bool last = s->finished.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks;
        pthread_mutex_lock(&s->lock);
        if (last) pthread_cond_signal(&s->done);
    }
}

void *worker_main(void *arg) {
    pool_state_t *s = static_cast<pool_state_t *>(arg);
    long seen = 0;
    pthread_mutex_lock(&s->lock);
    for (;;) {
        if (s->generation.load(std::memory_order_relaxed) == seen && !s->stopping) {
            pthread_mutex_unlock(&s->lock);
            for (int k = 0; k < SPINS && s->generation.load(std::memory_order_acquire) == seen; k++) cpu_pause();
            pthread_mutex_lock(&s->lock);
            while (!s->stopping && s->generation.load(std::memory_order_relaxed) == seen)
                pthread_cond_wait(&s->start, &s->lock);
        }
        if (s->stopping) break;
        seen = s->generation.load(std::memory_order_relaxed);
        take_tasks(s);
    }
    pthread_mutex_unlock(&s->lock);
    return nullptr;
}

pool_state_t *start_threads(int threads) {
    pool_state_t *s = static_cast<pool_state_t *>(checked_calloc(1, sizeof(pool_state_t)));
    pthread_mutex_init(&s->lock, nullptr);
    pthread_cond_init(&s->start, nullptr);
    pthread_cond_init(&s->done, nullptr);
    s->generation.store(0);
    s->finished.store(0);
    s->thread = static_cast<pthread_t *>(checked_calloc(static_cast<size_t>(threads - 1), sizeof(pthread_t)));
    for (int k = 0; k < threads - 1; k++) {
        if (pthread_create(&s->thread[k], nullptr, worker_main, s) != 0) break;
        s->workers++;
    }
    return s;
}

}  // namespace

int online_cores() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores < 1 ? 1 : static_cast<int>(cores);
}

// More threads than this only wait on each other.
constexpr int MOST_THREADS = 256;

thread_pool_t new_thread_pool(int threads) {
    if (threads <= 0) threads = online_cores();
    // Below some ten thousand examples a walk takes about as long as waking the threads.
    return thread_pool_t{
        .threads = threads < MOST_THREADS ? threads : MOST_THREADS, .state = nullptr, .least_split = 16384};
}

void run_tasks(thread_pool_t *pool, int tasks, void (*task)(void *context, int index), void *context) {
    if (pool == nullptr || pool->threads <= 1 || tasks <= 1) {
        for (int i = 0; i < tasks; i++) task(context, i);
        return;
    }
    if (pool->state == nullptr) pool->state = start_threads(pool->threads);
    pool_state_t *s = pool->state;
    if (s->workers == 0) {  // no thread could be started: the caller does it all
        for (int i = 0; i < tasks; i++) task(context, i);
        return;
    }
    pthread_mutex_lock(&s->lock);
    assert(s->next >= s->tasks);  // no batch under way: a task may not start one
    s->task = task;
    s->context = context;
    s->tasks = tasks;
    s->next = 0;
    s->finished.store(0, std::memory_order_relaxed);
    s->generation.fetch_add(1, std::memory_order_release);
    pthread_cond_broadcast(&s->start);
    take_tasks(s);
    pthread_mutex_unlock(&s->lock);
    for (int k = 0; k < SPINS && s->finished.load(std::memory_order_acquire) < tasks; k++) cpu_pause();
    if (s->finished.load(std::memory_order_acquire) < tasks) {
        pthread_mutex_lock(&s->lock);
        while (s->finished.load(std::memory_order_acquire) < tasks) pthread_cond_wait(&s->done, &s->lock);
        pthread_mutex_unlock(&s->lock);
    }
}

void stop_thread_pool(thread_pool_t *pool) {
    pool_state_t *s = pool->state;
    if (s == nullptr) return;
    pthread_mutex_lock(&s->lock);
    s->stopping = 1;
    pthread_cond_broadcast(&s->start);
    pthread_mutex_unlock(&s->lock);
    for (int k = 0; k < s->workers; k++) pthread_join(s->thread[k], nullptr);
    pthread_mutex_destroy(&s->lock);
    pthread_cond_destroy(&s->start);
    pthread_cond_destroy(&s->done);
    safe_free(s->thread);
    safe_free(s);
    pool->state = nullptr;
}

void forget_thread_pool(thread_pool_t *pool) {
    // The block stays allocated: its lock may have been copied in any state, so it is not touched.
    pool->state = nullptr;
    pool->threads = 1;
}
