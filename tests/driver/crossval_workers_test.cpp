// Cross-validation with its folds in worker processes against the same learner with none: the
// whole output, trace included, the status and the fold files are the same on the bundled
// examples and on a generated problem, for k folds and leave-one-out, single- and
// multiple-instance, to standard output and to a -o file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/run_support.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace {

struct cv_case {
    const char *example;  // a bundled example, or "gen" for the generated problem
    std::vector<std::string> args;
    const char *seed = nullptr;  // HALVIK_SEED for the run, or none
};

const cv_case Cases[] = {
    {"orchard", {"-c", "-k5"}},
    {"orchard", {"-c", "-k10", "-v2"}},  // the class order each fold hands on shows
    {"orchard", {"-c", "-l", "-v1"}},
    {"orchard", {"-c", "-k4", "-aentropy", "-v1"}},
    {"orchard", {"-c", "-k4", "-r", "-A1", "-a-freq"}},
    {"orchard", {"-c", "-k3", "-v1", "-oresult.txt"}},
    {"orchard", {"-k4", "-v1"}},  // noisy data: the folds stay in one process
    {"molecules", {"-c", "-m", "-k3", "-v2"}},
    {"molecules", {"-c", "-m", "-l", "-E0.1"}},
    {"molecules", {"-c", "-m", "-V", "-k4", "-v1"}},
    {"gen", {"-c", "-k10", "-v1"}},
    {"gen", {"-c", "-l", "-O0", "-v1"}},
    {"gen", {"-c", "-k5", "-v1"}, "12345"},  // a seed of the environment reaches every worker
};

// What a run leaves: its output with the times taken out, its status, its fold files.
struct cv_run {
    std::string out, err, result, folds;
    int status;
};

std::string without_fold_times(const std::string &text) {
    static const std::regex average("Average time: [^\n]*\n");
    return std::regex_replace(without_times(without_stream_id(text)), average, "Average time: T\n");
}

cv_run run_in(const std::string &program, const cv_case &c, const std::string &dir) {
    std::vector<std::string> args = c.args;
    args.push_back(c.example);
    program_result r = run_program(program, args, dir);
    cv_run run{without_fold_times(r.out), r.err, "", "", r.status};
    if (std::filesystem::exists(dir + "/result.txt")) run.result = without_fold_times(read_file(dir + "/result.txt"));
    for (const std::string &name : {std::string("fold1.data"), std::string("fold1.test"), std::string("fold3.data")})
        run.folds += read_file(dir + "/folds/" + name) + "|";
    run.folds += files_in(dir + "/folds");
    return run;
}

TEST(CrossvalWorkers, OutputAndFoldFilesAreTheSerialRunsOwn) {
    std::string gen = fresh_dir("cvw_gen");
    program_result made = run_program("/usr/bin/python3", {MAKE_PROBLEM, gen + "/gen", "150", "3"});
    if (made.status != 0) GTEST_SKIP() << "no /usr/bin/python3 to generate the problem";
    for (const cv_case &c : Cases) {
        std::string label = std::string(c.example);
        for (const std::string &a : c.args) label += " " + a;
        SCOPED_TRACE(label);
        cv_run runs[2];
        const char *programs[2] = {SERIAL_PROGRAM, PARALLEL_PROGRAM};
        for (int p = 0; p < 2; p++) {
            std::string dir = fresh_dir("cvw_" + std::to_string(p));
            if (std::string(c.example) == "gen")
                for (const char *ext : {".names", ".data"})
                    std::filesystem::copy_file(gen + "/gen" + ext, dir + "/gen" + ext);
            else
                copy_example(c.example, dir);
            if (c.seed != nullptr) setenv("HALVIK_SEED", c.seed, 1);
            runs[p] = run_in(programs[p], c, dir);
            unsetenv("HALVIK_SEED");
        }
        EXPECT_EQ(runs[0].status, 0);
        EXPECT_NE((runs[0].out + runs[0].result).find("Average error:"), std::string::npos);
        EXPECT_EQ(runs[1].status, runs[0].status);
        EXPECT_EQ(runs[1].out, runs[0].out);
        EXPECT_EQ(runs[1].err, runs[0].err);
        EXPECT_EQ(runs[1].result, runs[0].result);
        EXPECT_EQ(runs[1].folds, runs[0].folds);
    }
}

}  // namespace
