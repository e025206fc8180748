// crossval.cpp -- k-fold and leave-one-out cross-validation.
#include "driver/crossval.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/bags.h"
#include "data/loader.h"
#include "driver/timer.h"
#include "stats/sampling.h"

double mean_deviation(const double *v, double sum, int k) {
    if (k == 1) return 0;
    double m = sum / k, squares = 0;
    for (int i = 0; i < k; i++) squares += (v[i] - m) * (v[i] - m);
    double s = std::sqrt(squares / k);
    return s * (static_cast<double>(k) / (k - 1)) / std::sqrt(static_cast<double>(k));
}

// Writes one fold set to <fold_dir>/fold<fold><suffix>; a file that cannot be written only
// costs its copy.
static void write_fold_file(const char *fold_dir, int fold, const char *suffix, const vec_t *set) {
    size_t size = std::strlen(fold_dir) + std::strlen(suffix) + 32;
    char *path = static_cast<char *>(checked_calloc(size, 1));
    std::snprintf(path, size, "%s/fold%d%s", fold_dir, fold, suffix);
    FILE *file = std::fopen(path, "w");
    if (file == nullptr) {
        report_warning("can't write fold file %s", path);
        safe_free(path);
        return;
    }
    write_dataset(file, set);
    // A file that was opened but not written whole (a full disk) would look like a good fold.
    int failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0) failed = 1;
    if (failed) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, std::strerror(errno != 0 ? errno : EIO));
        close_replacement_file();
        end_program(1);
    }
    safe_free(path);
}

void cross_validate(int k, vec_t *dataset, train_fn train, error_fn error, const char *fold_dir) {
    int n = MIP ? count_bags(dataset) : vmax(dataset);
    // 0 asks for one fold per example; so does a count below it, and no example is one fold.
    if (k <= 0) k = n;
    if (k < 1) k = 1;
    if (Trace_level >= 1) {
        std::fprintf(Out, "// will use %d of %d examples for testing\n", n / k, vmax(dataset));
        std::fflush(Out);
    }
    double *errors = static_cast<double *>(checked_calloc(static_cast<size_t>(k), sizeof(double)));
    double *times = static_cast<double *>(checked_calloc(static_cast<size_t>(k), sizeof(double)));
    double error_sum = 0, time_sum = 0;
    vec_t *train_set = new_dataset(vmax(dataset)), *test_set = new_dataset(vmax(dataset));
    if (MIP)
        shuffle_by_class(dataset);
    else
        shuffle_for_folds(dataset, k);
    mkdir(fold_dir, 0777);  // may be there already; one that cannot be made shows in the warnings
    for (int i = 0; i < k; i++) {
        if (MIP)
            fold_split_MIP(dataset, i, k, train_set, test_set);
        else
            fold_split(dataset, i, k, train_set, test_set);
        std::fputs("-------------------------", Out);
        std::fprintf(Out, " run %2d ", i + 1);
        std::fputs("-------------------------\n", Out);
        write_fold_file(fold_dir, i + 1, ".data", train_set);
        write_fold_file(fold_dir, i + 1, ".test", test_set);
        if (MIP)
            std::fprintf(Out, "\nsize(data1)=%d , size(data2)=%d\n", count_bags(train_set),
                         count_bags(test_set));
        start_timer();
        if (Trace_level >= 1) {
            std::fprintf(Out, "// timing training %d...\n", i + 1);
            std::fflush(Out);
        }
        train(train_set);
        double t = elapsed_seconds();
        if (Trace_level >= 1) {
            std::fprintf(Out, "// training took %.2f sec\n", t);
            std::fflush(Out);
        }
        double h = 100 * error(test_set);
        double g = 100 * error(train_set);
        std::fprintf(Out, "Error rate on training data is %g%%\n", g);
        std::fprintf(Out, "Error rate on holdout data is %g%%\n", h);
        std::fprintf(Out, "Running average of error rate is %g%%\n", (error_sum + h) / (i + 1));
        std::fputs("\n", Out);
        times[i] = t;
        errors[i] = h;
        time_sum += t;
        error_sum += h;
    }
    std::fputs("============================", Out);
    std::fputs(" statistical summary ", Out);
    std::fputs("============================\n", Out);
    std::fprintf(Out, "Average error: %.2f%% +/- %.2f%%     <<\n", error_sum / k,
                 mean_deviation(errors, error_sum, k));
    std::fprintf(Out, "Average time:  %.2f  +/- %.2f\n", time_sum / k, mean_deviation(times, time_sum, k));
    safe_free(errors);
    safe_free(times);
    free_vec(train_set);
    free_vec(test_set);
}
