// run_support.h -- what the whole-program tests of the learner share.
#pragma once
#include <string>

// The output with the times a run reports replaced by T, so that it compares exactly.
std::string without_times(const std::string &out);
// A fresh folder <TempDir>/<name> (emptied when it exists); returns its path.
std::string fresh_dir(const std::string &name);
// Copies the files of the bundled example into the folder at dir.
void copy_example(const std::string &example, const std::string &dir);
// The names of the files in dir, sorted, joined by blanks.
std::string files_in(const std::string &dir);
