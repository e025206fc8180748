// Cross-validation with stand-in learning and error functions: fold sizes, reports, bag-level
// folds, the deviation, and fold files that cannot be written.
#include "driver/crossval.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics.h"
#include "core/random.h"
#include "data/bags.h"
#include "driver/run_support.h"
#include "stats/stats_fixture.h"
#include "support/fixture.h"
#include "support/out_capture.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

namespace {

using CrossvalTest = StatsTest;

// What the stand-ins saw: the training set sizes, and the sets the error function measured.
std::vector<int> Trained;
std::vector<std::vector<int>> Measured;  // bag numbers of each measured set
std::vector<double> Errors;              // the errors to give, in turn; 0 when used up

void note_train(learner_t *, vec_t *d) { Trained.push_back(vmax(d)); }
double give_error(learner_t *, vec_t *d) {
    Measured.push_back(bag_numbers(d));
    double e = Measured.size() <= Errors.size() ? Errors[Measured.size() - 1] : 0;
    return e;
}

std::vector<const char *> ten() {
    static std::vector<std::string> rows;
    static std::vector<const char *> texts;
    if (texts.empty()) {
        for (int i = 0; i < 10; i++)
            rows.push_back(std::to_string(i) + (i % 2 ? " pos" : " neg") + " : red 1 1 {} red");
        for (const std::string &r : rows) texts.push_back(r.c_str());
    }
    return texts;
}

// The stand-ins as cross-validation calls them; they keep no hypothesis.
const trainer_t *with(void (*learn)(learner_t *, vec_t *), double (*error)(learner_t *, vec_t *)) {
    static trainer_t trainer;
    trainer = trainer_t{learn, error};
    return &trainer;
}

// A learner on the settings the tests set.
learner_t *test_learner() {
    static learner_t learner = new_learner(&Settings, &Process_grammar);
    return &learner;
}

void reset_stand_ins() {
    Trained.clear();
    Measured.clear();
    Errors.clear();
}

TEST_F(CrossvalTest, ThreeFoldsOfTen) {
    Trace_level = 1;
    reset_stand_ins();
    // holdout, then training error, per fold
    Errors = {0.1, 0.05, 0.2, 0.05, 0.3, 0.05};
    vec_t *d = dataset(ten());
    std::string dir = fresh_dir("cv_three");
    OutCapture out;
    cross_validate(test_learner(), 3, d, with(note_train, give_error), (dir + "/folds").c_str());
    EXPECT_EQ(Trained, (std::vector<int>{7, 7, 6}));
    ASSERT_EQ(Measured.size(), 6u);
    EXPECT_EQ(Measured[0].size(), 3u);
    EXPECT_EQ(Measured[2].size(), 3u);
    EXPECT_EQ(Measured[4].size(), 4u);
    std::string text = without_times(out.text());
    EXPECT_EQ(text.substr(0, text.find("\n") + 1), "// will use 3 of 10 examples for testing\n");
    EXPECT_NE(text.find("------------------------- run  1 -------------------------\n"
                        "// timing training 1...\n"),
              std::string::npos);
    EXPECT_NE(text.find("Error rate on training data is 5%\nError rate on holdout data is 20%\n"
                        "Running average of error rate is 15%\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("============================ statistical summary ============================\n"
                        "Average error: 20.00% +/- 7.07%     <<\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(files_in(dir + "/folds"), "fold1.data fold1.test fold2.data fold2.test fold3.data fold3.test");
}

TEST_F(CrossvalTest, LeaveOneOutAndOneFold) {
    reset_stand_ins();
    vec_t *d = dataset(ten());
    std::string dir = fresh_dir("cv_loo");
    {
        OutCapture out;
        cross_validate(test_learner(), 0, d, with(note_train, give_error), dir.c_str());
    }
    EXPECT_EQ(Trained, std::vector<int>(10, 9));
    reset_stand_ins();
    OutCapture out;
    cross_validate(test_learner(), 1, d, with(note_train, give_error), dir.c_str());
    EXPECT_EQ(Measured[0].size(), 10u);  // the one test set is everything
    EXPECT_NE(out.text().find("Average error: 0.00% +/- 0.00%     <<\n"), std::string::npos);
}

// More folds than examples left some folds empty, each counted as no error; a count near the
// largest int overflowed the fold shuffle. Both learn one fold per example, with a warning.
TEST_F(CrossvalTest, MoreFoldsThanExamplesAreOneFoldPerExample) {
    for (int k : {11, INT_MAX - 5, INT_MAX}) {
        SCOPED_TRACE(k);
        reset_stand_ins();
        vec_t *d = dataset(ten());
        std::string dir = fresh_dir("cv_many");
        OutCapture out;
        cross_validate(test_learner(), k, d, with(note_train, give_error), dir.c_str());
        EXPECT_EQ(Trained, std::vector<int>(10, 9));
        EXPECT_EQ(
            out.text().substr(0, out.text().find('\n') + 1),
            "warning: " + std::to_string(k) + " folds asked for but only 10 examples: using 10 folds\n");
    }
}

TEST_F(CrossvalTest, BagFoldsKeepBagsWhole) {
    MIP = 1;
    Trace_level = 1;
    reset_stand_ins();
    std::vector<std::string> rows;
    for (int i = 0; i < 12; i++)
        rows.push_back(std::to_string(i / 3) + (i / 3 % 2 ? " pos" : " neg") + " : red 1 1 {} red");
    std::vector<const char *> texts;
    for (const std::string &r : rows) texts.push_back(r.c_str());
    vec_t *d = dataset(texts);
    std::string dir = fresh_dir("cv_bags");
    OutCapture out;
    cross_validate(test_learner(), 0, d, with(note_train, give_error), dir.c_str());
    EXPECT_EQ(Trained.size(), 4u);
    EXPECT_EQ(out.text().substr(0, out.text().find('\n') + 1), "// will use 1 of 12 examples for testing\n");
    // Folds are cut in each class's run of bags: every bag is tested once, whole, and never
    // trained on in its fold.
    std::multiset<int> tested;
    for (size_t f = 0; f < 4; f++) {
        std::set<int> test(Measured[2 * f].begin(), Measured[2 * f].end());
        EXPECT_EQ(Measured[2 * f].size(), 3 * test.size());
        tested.insert(test.begin(), test.end());
        for (int b : Measured[2 * f + 1]) EXPECT_EQ(test.count(b), 0u);
    }
    EXPECT_EQ(tested, (std::multiset<int>{0, 1, 2, 3}));
    EXPECT_NE(out.text().find("\nsize(data1)=4 , size(data2)=0\n"), std::string::npos);
    // Counted in bags, not instances.
    reset_stand_ins();
    OutCapture more;
    cross_validate(test_learner(), 5, d, with(note_train, give_error), dir.c_str());
    EXPECT_EQ(Trained.size(), 4u);
    EXPECT_NE(more.text().find("warning: 5 folds asked for but only 4 bags: using 4 folds\n"),
              std::string::npos);
}

TEST_F(CrossvalTest, UnwritableFoldFilesAreWarnedAbout) {
    reset_stand_ins();
    vec_t *d = dataset(ten());
    OutCapture out;
    cross_validate(test_learner(), 2, d, with(note_train, give_error), "/nonexistent/folds");
    EXPECT_NE(out.text().find("warning: can't write fold file /nonexistent/folds/fold1.data\n"),
              std::string::npos);
    EXPECT_EQ(Trained.size(), 2u);
}

// ---- Folds in worker processes ----
// The stand-ins below keep nothing between calls: a worker starts from the parent's state,
// so what a fold writes and measures depends only on its own sets.

std::string bag_text(const vec_t *d) {
    std::string s;
    for (int b : bag_numbers(d)) s += " " + std::to_string(b);
    return s;
}

// Writes the training set to Out and to standard output; errors follow the bag numbers.
void print_train(learner_t *, vec_t *d) {
    std::fprintf(Out, "trained on%s\n", bag_text(d).c_str());
    std::printf("on stdout %d\n", vmax(d));
}
double bag_error(learner_t *, vec_t *d) {
    int sum = 0;
    for (int b : bag_numbers(d)) sum += b;
    return (sum % 7) / 10.0;
}

// Cross-validation of d with k folds and that many workers; what reached Out, standard
// output and the fold files, with the times taken out.
struct cv_text {
    std::string out, std_out, folds;
};
cv_text run_cv(int workers, int k, vec_t *d, void (*train)(learner_t *, vec_t *), const std::string &dir) {
    Fold_workers = workers;
    std::string std_out_path = dir + "/stdout.txt";
    std::fflush(stdout);
    int saved = dup(1);
    FILE *f = std::fopen(std_out_path.c_str(), "w");
    dup2(fileno(f), 1);
    cv_text r;
    {
        OutCapture out;
        cross_validate(test_learner(), k, d, with(train, bag_error), (dir + "/folds").c_str());
        r.out = without_times(out.text());
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(f);
    Fold_workers = 0;
    r.std_out = read_file(std_out_path);
    for (const char *name : {"fold1.data", "fold1.test", "fold2.test", "fold3.data"})
        r.folds += read_file(dir + "/folds/" + name) + "|";
    std::filesystem::remove_all(dir + "/folds");
    // The summary's time and deviation come from the folds' own clocks.
    size_t t = r.out.find("Average time:");
    if (t != std::string::npos) r.out.erase(t);
    return r;
}

TEST_F(CrossvalTest, FoldsInWorkersWriteWhatTheSerialRunWrites) {
    Noisy = 0;
    Trace_level = 1;
    std::string dir = fresh_dir("cv_workers");
    std::vector<std::string> rows;
    for (int i = 0; i < 23; i++)
        rows.push_back(std::to_string(i / (i < 12 ? 1 : 2)) + (i % 3 ? " pos" : " neg") +
                       " : red 1 1 {} red");
    std::vector<const char *> texts;
    for (const std::string &r : rows) texts.push_back(r.c_str());
    for (int mip : {0, 1})
        for (int k : {3, 7, 0}) {
            SCOPED_TRACE("MIP " + std::to_string(mip) + ", k " + std::to_string(k));
            MIP = mip;
            // Each run shuffles the same data from the same generator state.
            seed_random(&test_learner()->work.random, 5);
            cv_text serial = run_cv(1, k, dataset(texts), print_train, dir);
            seed_random(&test_learner()->work.random, 5);
            cv_text parallel = run_cv(3, k, dataset(texts), print_train, dir);
            EXPECT_EQ(parallel.out, serial.out);
            EXPECT_EQ(parallel.std_out, serial.std_out);
            EXPECT_EQ(parallel.folds, serial.folds);
            EXPECT_NE(serial.out.find("trained on"), std::string::npos);
            EXPECT_NE(serial.out.find("Average error:"), std::string::npos);
        }
}

TEST_F(CrossvalTest, OptionsThatDrawWhileLearningKeepTheFoldsHere) {
    struct {
        const char *name;
        void (*set)();
        int in_workers;
    } cases[] = {
        {"clean data", [] {}, 1},
        {"noisy data", [] { Noisy = 1; }, 0},
        {"subsamples", [] { Max_sample = 5; }, 0},
        {"subsamples of all", [] { Max_sample = 10; }, 1},
        {"improvements", [] { Improve_numerical = 1; }, 0},
        {"mdl order", [] { Class_order = ORDER_MDL; }, 0},
    };
    std::string dir = fresh_dir("cv_which");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_default_settings();
        Noisy = 0;
        c.set();
        reset_stand_ins();
        vec_t *d = dataset(ten());
        Fold_workers = 3;
        {
            OutCapture out;
            cross_validate(test_learner(), 3, d, with(note_train, bag_error), dir.c_str());
        }
        Fold_workers = 0;
        // A fold learned in a worker leaves no trace in this process.
        EXPECT_EQ(Trained.size(), c.in_workers ? 0u : 3u);
    }
}

// The training sets of the folds, by the bags they hold, as the serial run meets them.
std::vector<std::string> Fold_sets;
int fold_of(const vec_t *d) {
    for (size_t i = 0; i < Fold_sets.size(); i++)
        if (Fold_sets[i] == bag_text(d)) return static_cast<int>(i) + 1;
    return 0;
}
void record_sets(learner_t *, vec_t *d) { Fold_sets.push_back(bag_text(d)); }

std::string Pid_file;  // where fold 3 notes its process
int Fault_signal = 0;  // fold 2 ends by this signal, or through fatal_error when 0

// Fold 2 fails once fold 3 has started (in a worker, it then runs side by side), and fold 3
// would take long, so that a worker left running would outlive the run.
void failing_train(learner_t *, vec_t *d) {
    int fold = fold_of(d);
    std::fprintf(Out, "learning fold %d\n", fold);
    if (fold == 3) {
        FILE *f = std::fopen(Pid_file.c_str(), "w");
        std::fprintf(f, "%d\n", static_cast<int>(getpid()));
        std::fclose(f);
        std::this_thread::sleep_for(std::chrono::seconds(30));
    }
    if (fold != 2) return;
    for (int i = 0; i < 500 && Fold_workers > 1 && !std::filesystem::exists(Pid_file); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Fault_signal != 0) raise(Fault_signal);
    fatal_error("fold %d cannot be learned", fold);
}

TEST_F(CrossvalTest, AFailingWorkerEndsTheRunAsItsFoldWould) {
    Noisy = 0;
    std::string dir = fresh_dir("cv_fail");
    vec_t *d = dataset(ten());
    seed_random(&test_learner()->work.random, 9);
    Fold_workers = 1;
    {
        OutCapture out;
        cross_validate(test_learner(), 4, d, with(record_sets, bag_error), dir.c_str());
    }
    ASSERT_EQ(Fold_sets.size(), 4u);
    Pid_file = dir + "/fold3.pid";
    auto run = [&](int workers, const std::string &out_name) {
        Fold_workers = workers;
        seed_random(&test_learner()->work.random, 9);
        d = dataset(ten());
        Out = std::fopen((dir + "/" + out_name).c_str(), "w");
        cross_validate(test_learner(), 4, d, with(failing_train, bag_error), dir.c_str());
        std::exit(0);
    };
    EXPECT_EXIT(run(1, "serial.txt"), ::testing::ExitedWithCode(1), "");
    std::string serial = read_file(dir + "/serial.txt");
    EXPECT_NE(serial.find("fatal: fold 2 cannot be learned\n"), std::string::npos) << serial;
    std::filesystem::remove(Pid_file);
    EXPECT_EXIT(run(3, "parallel.txt"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(without_times(read_file(dir + "/parallel.txt")), without_times(serial));

    // Fold 3's worker was stopped with the run, not left to finish.
    int pid = std::stoi(read_file(Pid_file));
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);

    // A worker killed by a signal: the folds before it, its banner, a line on standard error
    // and status 1 (what it had not yet flushed is lost, as it would be here).
    std::filesystem::remove(Pid_file);
    Fault_signal = SIGKILL;
    EXPECT_EXIT(run(3, "killed.txt"), ::testing::ExitedWithCode(1),
                "fold 2: worker process ended by signal 9");
    Fault_signal = 0;
    std::string killed = read_file(dir + "/killed.txt");
    EXPECT_NE(killed.find("Running average of error rate is 60%\n\n------------------------- run  2 ---"),
              std::string::npos)
        << killed;
    EXPECT_EQ(killed.find("run  3"), std::string::npos) << killed;
    Fold_sets.clear();
}

std::string Worker_dir;  // where each fold's worker notes its process

// Notes the worker's process in a file of its own, then learns for longer than any test runs.
void endless_train(learner_t *, vec_t *d) {
    std::string path = Worker_dir + "/worker" + std::to_string(getpid());
    FILE *f = std::fopen((path + ".tmp").c_str(), "w");
    std::fclose(f);
    std::rename((path + ".tmp").c_str(), path.c_str());
    (void)d;
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

// The processes the running workers noted, once count of them have.
std::vector<pid_t> noted_workers(size_t count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 1000 && pids.size() < count; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pids.clear();
        for (const auto &e : std::filesystem::directory_iterator(Worker_dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("worker", 0) == 0 && name.find('.') == std::string::npos)
                pids.push_back(std::stoi(name.substr(6)));
        }
    }
    return pids;
}

// 1 while pid is a live process (a zombie waiting for its new parent is none).
bool alive(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
           stat[paren + 2] != 'X';
}

// A stop signal to the run reaches its workers, which it waits for before ending with 128 plus
// the signal; a run killed outright takes its workers with it. Once the workers ran on, orphaned,
// until their folds were learnt.
TEST_F(CrossvalTest, StoppingTheRunStopsItsWorkers) {
    Noisy = 0;
    Worker_dir = fresh_dir("cv_stop");
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL}) {
        SCOPED_TRACE(sig);
        std::filesystem::remove_all(Worker_dir);
        std::filesystem::create_directory(Worker_dir);
        pid_t run = fork();
        if (run == 0) {
            Fold_workers = 3;
            vec_t *d = dataset(ten());
            Out = std::fopen((Worker_dir + ".out").c_str(), "w");
            cross_validate(test_learner(), 5, d, with(endless_train, bag_error),
                           (Worker_dir + "/folds").c_str());
            _exit(0);
        }
        std::vector<pid_t> workers = noted_workers(3);
        ASSERT_EQ(workers.size(), 3u);
        kill(run, sig);
        int status = 0;
        waitpid(run, &status, 0);
        if (sig == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status));
            for (int i = 0; i < 400 && (alive(workers[0]) || alive(workers[1]) || alive(workers[2])); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status;
        }
        for (pid_t w : workers) EXPECT_FALSE(alive(w)) << w;
    }
}

TEST(MeanDeviation, Examples) {
    const double v[] = {10, 20, 30};
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", mean_deviation(v, 60, 3));
    EXPECT_STREQ(text, "7.07");
    EXPECT_EQ(mean_deviation(v, 10, 1), 0);
}

}  // namespace
