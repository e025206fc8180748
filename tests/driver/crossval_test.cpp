// Cross-validation with stand-in learning and error functions: fold sizes, reports, bag-level
// folds, the deviation, and fold files that cannot be written.
#include "driver/crossval.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "data/bags.h"
#include "driver/run_support.h"
#include "stats/stats_fixture.h"
#include "support/out_capture.h"

namespace {

using CrossvalTest = StatsTest;

// What the stand-ins saw: the training set sizes, and the sets the error function measured.
std::vector<int> Trained;
std::vector<std::vector<int>> Measured;  // bag numbers of each measured set
std::vector<double> Errors;              // the errors to give, in turn; 0 when used up

void note_train(vec_t *d) { Trained.push_back(vmax(d)); }
double give_error(vec_t *d) {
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
    cross_validate(3, d, note_train, give_error, (dir + "/folds").c_str());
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
        cross_validate(0, d, note_train, give_error, dir.c_str());
    }
    EXPECT_EQ(Trained, std::vector<int>(10, 9));
    reset_stand_ins();
    OutCapture out;
    cross_validate(1, d, note_train, give_error, dir.c_str());
    EXPECT_EQ(Measured[0].size(), 10u);  // the one test set is everything
    EXPECT_NE(out.text().find("Average error: 0.00% +/- 0.00%     <<\n"), std::string::npos);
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
    cross_validate(0, d, note_train, give_error, dir.c_str());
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
}

TEST_F(CrossvalTest, UnwritableFoldFilesAreWarnedAbout) {
    reset_stand_ins();
    vec_t *d = dataset(ten());
    OutCapture out;
    cross_validate(2, d, note_train, give_error, "/nonexistent/folds");
    EXPECT_NE(out.text().find("warning: can't write fold file /nonexistent/folds/fold1.data\n"),
              std::string::npos);
    EXPECT_EQ(Trained.size(), 2u);
}

TEST(MeanDeviation, Examples) {
    const double v[] = {10, 20, 30};
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", mean_deviation(v, 60, 3));
    EXPECT_STREQ(text, "7.07");
    EXPECT_EQ(mean_deviation(v, 10, 1), 0);
}

}  // namespace
