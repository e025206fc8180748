// crossval.cpp -- k-fold and leave-one-out cross-validation, the folds learned one after the
// other or, where nothing random can change a fold, side by side in worker processes.
#include "driver/crossval.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/threads.h"
#include "data/bags.h"
#include "data/loader.h"
#include "driver/output_file.h"
#include "driver/timer.h"
#include "learn/model.h"
#include "stats/sampling.h"

int Fold_workers = 0;

double mean_deviation(const double *v, double sum, int k) {
    if (k == 1) return 0;
    double m = sum / k, squares = 0;
    for (int i = 0; i < k; i++) squares += (v[i] - m) * (v[i] - m);
    double s = std::sqrt(squares / k);
    return s * (static_cast<double>(k) / (k - 1)) / std::sqrt(static_cast<double>(k));
}

// Writes one fold set to <fold_dir>/fold<fold><suffix>, through a temporary file renamed into
// place; a file that cannot be opened only costs its copy. Returns 0 when a file that was opened
// could not be written whole (a full disk), after naming it on standard error: it would look
// like a good fold, and the earlier file stays as it was.
static int write_fold_file(const char *fold_dir, int fold, const char *suffix, const vec_t *set, int bags) {
    size_t size = std::strlen(fold_dir) + std::strlen(suffix) + 32;
    char *path = static_cast<char *>(checked_calloc(size, 1));
    std::snprintf(path, size, "%s/fold%d%s", fold_dir, fold, suffix);
    pending_file_t file;
    if (!open_pending(&file, path)) {
        report_warning("can't write fold file %s", path);
        discard_pending(&file);
        safe_free(path);
        return 1;
    }
    safe_free(path);
    write_dataset(file.stream, set, bags);
    return finish_pending(&file);
}

// The figures of the folds so far, for the running average and the summary.
struct fold_report_t {
    double *errors;  // holdout error of each fold, in percent
    double *times;   // learning time of each fold, in seconds
    double error_sum, time_sum;
};

// Fold i's sets, its banner and its two files; a fold file that could not be written whole
// ends the run (after stop, when there are workers to stop).
static void start_fold(const settings_t *settings, vec_t *dataset, int i, int k, vec_t *train_set,
                       vec_t *test_set, const char *fold_dir, void (*stop)()) {
    if (settings->MIP)
        fold_split_MIP(dataset, i, k, train_set, test_set);
    else
        fold_split(dataset, i, k, train_set, test_set);
    progress_clear();  // the fold's text goes where the display may stand
    std::fputs("-------------------------", Out);
    std::fprintf(Out, " run %2d ", i + 1);
    std::fputs("-------------------------\n", Out);
    if (!write_fold_file(fold_dir, i + 1, ".data", train_set, settings->MIP) ||
        !write_fold_file(fold_dir, i + 1, ".test", test_set, settings->MIP)) {
        if (stop != nullptr) stop();
        close_replacement_file();
        end_program(1);
    }
}

// What fold i learns and measures, with its report up to the holdout error; its time and
// error in *t and *h.
static void learn_fold(int i, vec_t *train_set, vec_t *test_set, learner_t *L, const trainer_t *trainer,
                       double *t, double *h) {
    const settings_t *settings = L->settings;
    if (settings->MIP)
        std::fprintf(Out, "\nsize(data1)=%d , size(data2)=%d\n", count_bags(train_set), count_bags(test_set));
    start_timer();
    if (settings->Trace_level >= 1) {
        std::fprintf(Out, "// timing training %d...\n", i + 1);
        std::fflush(Out);
    }
    trainer->learn(L, train_set);
    progress_clear();
    *t = elapsed_seconds();
    if (settings->Trace_level >= 1) {
        std::fprintf(Out, "// training took %.2f sec\n", *t);
        std::fflush(Out);
    }
    *h = 100 * trainer->error(L, test_set);
    double g = 100 * trainer->error(L, train_set);
    std::fprintf(Out, "Error rate on training data is %g%%\n", g);
    std::fprintf(Out, "Error rate on holdout data is %g%%\n", *h);
}

static void end_fold(fold_report_t *r, int i, double t, double h) {
    std::fprintf(Out, "Running average of error rate is %g%%\n", (r->error_sum + h) / (i + 1));
    std::fputs("\n", Out);
    r->times[i] = t;
    r->errors[i] = h;
    r->time_sum += t;
    r->error_sum += h;
}

// 1 when a fold learned apart from the others (from the random state the shuffle left, not
// the one the fold before it left) learns what it would learn in turn: learning draws no random
// number. The description-length class order hands on an order that only learning tells, so it
// stays serial as well.
static int folds_learn_apart(const settings_t *settings, const vec_t *dataset) {
    if (settings->Class_order == ORDER_MDL) return 0;
    return !learning_draws_random(settings, vmax(dataset));
}

// ---- Folds in worker processes ----
// A worker is forked for each fold once the parent has split it, so it inherits the shuffled
// data, the fold's sets and the class order the folds before it hand on (which the parent
// follows without learning). It writes everything to temporary files, which the parent copies
// to its own streams in fold order, so that the output is the serial run's. The fold files
// are written by the parent, in order, as the serial run writes them.

// One fold in a worker: its output files (unnamed temporary files, gone when closed) and its
// end.
struct worker_t {
    pid_t pid;  // 0 when the slot is free
    int fold;
    int ended;  // 1 once reaped, with its wait status
    int status;
    FILE *out;  // what the worker wrote to Out when Out is not standard output, else null
    FILE *std_out;
    FILE *std_err;
    FILE *result;  // its time and holdout error, two doubles
};

static worker_t *Workers = nullptr;  // the slots of the running cross-validation
static int Worker_slots = 0;
static pid_t Parent_pid = 0;

static void close_worker_files(worker_t *w) {
    FILE **files[] = {&w->out, &w->std_out, &w->std_err, &w->result};
    for (FILE **f : files) {
        if (*f != nullptr) std::fclose(*f);
        *f = nullptr;
    }
}

// Kills and reaps every worker still running and drops every worker's files: for any way the
// parent ends early, through an exit too (a worker, which has the table as well, leaves it be).
static void stop_workers() {
    if (Workers == nullptr || getpid() != Parent_pid) return;
    for (int s = 0; s < Worker_slots; s++) {
        worker_t *w = &Workers[s];
        if (w->pid == 0) continue;
        if (!w->ended) {
            kill(w->pid, SIGKILL);
            while (waitpid(w->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        close_worker_files(w);
        w->pid = 0;
    }
}

// A stop signal to the parent goes on to every worker still running, and the parent waits for
// them before it ends, so that no fold outlives the run. Runs in the signal handler: only
// kill and waitpid, on the slots as they stand.
static void forward_stop(int sig) {
    if (Workers == nullptr || getpid() != Parent_pid) return;
    for (int s = 0; s < Worker_slots; s++)
        if (Workers[s].pid > 0 && !Workers[s].ended) kill(Workers[s].pid, sig);
    for (int s = 0; s < Worker_slots; s++)
        if (Workers[s].pid > 0 && !Workers[s].ended)
            while (waitpid(Workers[s].pid, nullptr, 0) < 0 && errno == EINTR) {
            }
}

// The whole of the file's text to stream.
static void copy_text_of(FILE *file, FILE *stream) {
    if (file == nullptr) return;
    std::fflush(file);
    std::rewind(file);
    char block[8192];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) std::fwrite(block, 1, n, stream);
}

// The worker's side: fold i learned into its files, then _exit, so that nothing of the
// parent's (its exit handlers, its buffers) runs twice.
[[noreturn]] static void work_on_fold(worker_t *w, int i, vec_t *train_set, vec_t *test_set, learner_t *L,
                                      const trainer_t *trainer) {
    // The parent's signal handling and temporary files are not the worker's; a worker whose
    // parent has died (even by SIGKILL) stops too.
    forget_stop_handler();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != Parent_pid) _exit(1);
    progress_disable();
    // The folds already share the cores: a worker's walks stay on its one thread.
    forget_thread_pool(&L->work.pool);
    std::fflush(nullptr);
    dup2(fileno(w->std_out), 1);
    dup2(fileno(w->std_err), 2);
    if (w->out != nullptr) Out = w->out;  // the -o file stays the parent's
    double t = 0, h = 0;
    learn_fold(i, train_set, test_set, L, trainer, &t, &h);
    std::fwrite(&t, sizeof t, 1, w->result);
    std::fwrite(&h, sizeof h, 1, w->result);
    int failed =
        std::fflush(nullptr) != 0 || std::ferror(Out) || std::ferror(stdout) || std::ferror(w->result);
    if (failed) std::fprintf(stderr, "cannot write the output of fold %d: %s\n", i + 1, std::strerror(errno));
    // The fold's sets are known only to the frames above, which _exit never returns to.
    free_vec(train_set);
    free_vec(test_set);
    _exit(failed ? 1 : 0);
}

// Forks a worker for fold i in slot w, whose sets the parent has just split. Returns 0 when no
// worker could be had (no temporary file, no process), the slot left free.
static int start_worker(worker_t *w, int i, vec_t *train_set, vec_t *test_set, learner_t *L,
                        const trainer_t *trainer) {
    *w = worker_t{};
    w->std_out = std::tmpfile();
    w->std_err = std::tmpfile();
    w->result = std::tmpfile();
    if (Out != stdout) w->out = std::tmpfile();
    if (w->std_out == nullptr || w->std_err == nullptr || w->result == nullptr ||
        (Out != stdout && w->out == nullptr)) {
        close_worker_files(w);
        return 0;
    }
    std::fflush(nullptr);  // or the worker would write the parent's buffered text once more
    pid_t pid = fork();
    if (pid < 0) {
        close_worker_files(w);
        return 0;
    }
    if (pid == 0) work_on_fold(w, i, train_set, test_set, L, trainer);
    w->pid = pid;
    w->fold = i;
    return 1;
}

// Waits for one running worker to end; 0 when none is running.
static int reap_one() {
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        for (int s = 0; s < Worker_slots; s++)
            if (Workers[s].pid == pid && !Workers[s].ended) {
                Workers[s].ended = 1;
                Workers[s].status = status;
                return 1;
            }
    }
}

// The parent's side of fold i, whose worker has ended: its banner and files, the worker's
// output, and its figures; a worker that failed ends the run as the fold would have ended it.
static void finish_worker_fold(const settings_t *settings, worker_t *w, vec_t *dataset, int k,
                               vec_t *train_set, vec_t *test_set, const char *fold_dir,
                               fold_report_t *report) {
    int i = w->fold;
    start_fold(settings, dataset, i, k, train_set, test_set, fold_dir, stop_workers);
    copy_text_of(w->out, Out);
    copy_text_of(w->std_out, stdout);
    std::fflush(stdout);
    copy_text_of(w->std_err, stderr);
    double figures[2];
    int normal = WIFEXITED(w->status) && WEXITSTATUS(w->status) == 0;
    int got = 0;
    if (normal) {
        std::rewind(w->result);
        got = std::fread(figures, sizeof(double), 2, w->result) == 2;
    }
    close_worker_files(w);
    w->pid = 0;
    if (normal && got) {
        end_fold(report, i, figures[0], figures[1]);
        return;
    }
    // The worker said what went wrong, and closed the -o file as far as the user can see.
    int status = 1;
    if (WIFEXITED(w->status) && WEXITSTATUS(w->status) != 0)
        status = WEXITSTATUS(w->status);
    else if (WIFSIGNALED(w->status))
        std::fprintf(stderr, "fold %d: worker process ended by signal %d (%s)\n", i + 1, WTERMSIG(w->status),
                     strsignal(WTERMSIG(w->status)));
    else
        std::fprintf(stderr, "fold %d: worker process gave no result\n", i + 1);
    stop_workers();
    end_replacement_file(1);
    end_program(status);
}

static worker_t *slot_of_fold(int i) {
    for (int s = 0; s < Worker_slots; s++)
        if (Workers[s].pid != 0 && Workers[s].fold == i) return &Workers[s];
    return nullptr;
}

static worker_t *free_slot() {
    for (int s = 0; s < Worker_slots; s++)
        if (Workers[s].pid == 0) return &Workers[s];
    return nullptr;
}

// The k folds of the shuffled dataset with at most workers of them learning at a time. Folds
// that end early wait for the ones before them, up to as many again as run.
static void folds_in_workers(int workers, vec_t *dataset, int k, vec_t *train_set, vec_t *test_set,
                             learner_t *L, const trainer_t *trainer, const char *fold_dir,
                             fold_report_t *report) {
    static int exit_handler = 0;
    if (!exit_handler) exit_handler = std::atexit(stop_workers) == 0;
    Parent_pid = getpid();
    // Workers must stay to be waited for, even when whoever started the run ignores SIGCHLD.
    struct sigaction wait_for_workers = {}, saved_action = {};
    wait_for_workers.sa_handler = SIG_DFL;
    sigemptyset(&wait_for_workers.sa_mask);
    sigaction(SIGCHLD, &wait_for_workers, &saved_action);
    Worker_slots = 2 * workers;
    Workers = static_cast<worker_t *>(checked_calloc(static_cast<size_t>(Worker_slots), sizeof(worker_t)));
    install_stop_handler(forward_stop);
    vec_t *own_train = new_dataset(vmax(dataset)), *own_test = new_dataset(vmax(dataset));
    int next = 0, running = 0;
    for (int done = 0; done < k;) {
        while (next < k && running < workers) {
            worker_t *w = free_slot();
            if (w == nullptr) break;
            if (L->settings->MIP)
                fold_split_MIP(dataset, next, k, train_set, test_set);
            else
                fold_split(dataset, next, k, train_set, test_set);
            if (!start_worker(w, next, train_set, test_set, L, trainer)) break;
            // The order this fold's learning hands on to the next fold.
            follow_class_order(L, train_set);
            next++;
            running++;
        }
        progress_folds_apart(done, running, k);
        worker_t *w = slot_of_fold(done);
        if (w != nullptr && w->ended) {
            finish_worker_fold(L->settings, w, dataset, k, own_train, own_test, fold_dir, report);
            done++;
        } else if (w != nullptr) {
            if (!reap_one()) {
                stop_workers();
                fatal_error("cannot wait for the worker process of fold %d: %s", done + 1,
                            std::strerror(errno));
            }
            running--;
        } else {
            // No worker could be started for this fold and none runs before it: it is
            // learned here, as in the serial run.
            double t, h;
            start_fold(L->settings, dataset, done, k, own_train, own_test, fold_dir, stop_workers);
            progress_fold(done + 1, k);
            learn_fold(done, own_train, own_test, L, trainer, &t, &h);
            progress_fold(0, 0);
            end_fold(report, done, t, h);
            done++;
            next++;
        }
    }
    progress_folds_apart(k, 0, k);
    stop_workers();
    clear_stop_hook();
    sigaction(SIGCHLD, &saved_action, nullptr);
    safe_free(Workers);
    Workers = nullptr;
    Worker_slots = 0;
    free_vec(own_train);
    free_vec(own_test);
}

static int worker_count(const settings_t *settings, int k) {
    long cpus = Fold_workers > 0 ? Fold_workers : settings->Threads > 0 ? settings->Threads : online_cores();
    if (cpus < 1) cpus = 1;
    return cpus < k ? static_cast<int>(cpus) : k;
}

void cross_validate(learner_t *L, int k, vec_t *dataset, const trainer_t *trainer, const char *fold_dir) {
    const settings_t *settings = L->settings;
    int n = settings->MIP ? count_bags(dataset) : vmax(dataset);
    // 0 asks for one fold per example; so does a count below it, and no example is one fold.
    // More folds than examples would leave folds empty, each counted as no error at all.
    if (k > n && n > 0) {
        report_warning("%d folds asked for but only %d %s: using %d folds", k, n,
                       settings->MIP ? "bags" : "examples", n);
        k = n;
    }
    if (k <= 0) k = n;
    if (k < 1) k = 1;
    if (settings->Trace_level >= 1) {
        std::fprintf(Out, "// will use %d of %d examples for testing\n", n / k, vmax(dataset));
        std::fflush(Out);
    }
    fold_report_t report = {};
    report.errors = static_cast<double *>(checked_calloc(static_cast<size_t>(k), sizeof(double)));
    report.times = static_cast<double *>(checked_calloc(static_cast<size_t>(k), sizeof(double)));
    vec_t *train_set = new_dataset(vmax(dataset)), *test_set = new_dataset(vmax(dataset));
    if (settings->MIP)
        shuffle_by_class(&L->work, dataset);
    else
        shuffle_for_folds(&L->work, dataset, k);
    mkdir(fold_dir, 0777);  // may be there already; one that cannot be made shows in the warnings
    int workers = worker_count(settings, k);
    if (workers > 1 && folds_learn_apart(settings, dataset)) {
        folds_in_workers(workers, dataset, k, train_set, test_set, L, trainer, fold_dir, &report);
    } else {
        for (int i = 0; i < k; i++) {
            double t, h;
            start_fold(settings, dataset, i, k, train_set, test_set, fold_dir, nullptr);
            progress_fold(i + 1, k);
            learn_fold(i, train_set, test_set, L, trainer, &t, &h);
            end_fold(&report, i, t, h);
        }
        progress_fold(0, 0);
    }
    progress_clear();
    std::fputs("============================", Out);
    std::fputs(" statistical summary ", Out);
    std::fputs("============================\n", Out);
    std::fprintf(Out, "Average error: %.2f%% +/- %.2f%%     <<\n", report.error_sum / k,
                 mean_deviation(report.errors, report.error_sum, k));
    std::fprintf(Out, "Average time:  %.2f  +/- %.2f\n", report.time_sum / k,
                 mean_deviation(report.times, report.time_sum, k));
    safe_free(report.errors);
    safe_free(report.times);
    free_vec(train_set);
    free_vec(test_set);
}
