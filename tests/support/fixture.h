// fixture.h -- small input files written for one test.
#pragma once
#include <string>

// Writes text to <TempDir>/<name> and returns the full path.
std::string write_fixture(const std::string &name, const std::string &text);
// text with every "@" replaced by path: expected diagnostics name the fixture that way.
std::string at_path(const std::string &text, const std::string &path);
// Everything in the file at path ("" when it cannot be read).
std::string read_file(const std::string &path);
