/*
 * Sets up a folder for one run and turns what the run leaves into strings that compare exactly.
 * fresh_dir comes before copy_example, whose copies need an existing folder and fail on a name
 * already there.
 */
#include "driver/run_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <vector>

std::string without_times(const std::string &out) {
    // A time needs exactly two decimals and a line end to match: " took 0.03 sec" becomes " took T
    // sec", other forms stay.
    static const std::regex load(" in [0-9]+\\.[0-9][0-9] sec\n"), took(" took [0-9]+\\.[0-9][0-9] sec\n"),
        learning("Learning time: +[0-9]+\\.[0-9][0-9] sec\n");
    std::string s = std::regex_replace(out, load, " in T sec\n");
    s = std::regex_replace(s, took, " took T sec\n");
    // The blanks before the time go too, as their number can vary with its width.
    return std::regex_replace(s, learning, "Learning time:     T sec\n");
}

std::string fresh_dir(const std::string &name) {
    std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void copy_example(const std::string &example, const std::string &dir) {
    for (const auto &entry : std::filesystem::directory_iterator(std::string(EXAMPLES_DIR) + "/" + example))
        std::filesystem::copy_file(entry.path(), std::filesystem::path(dir) / entry.path().filename());
}

std::string files_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    // The iterator gives names in no fixed order.
    std::sort(names.begin(), names.end());
    std::string s;
    for (const std::string &n : names) s += (s.empty() ? "" : " ") + n;
    return s;
}
