// fixture.h -- small input files written for one test.
#pragma once
#include <cstdio>
#include <string>

// Writes text to <TempDir>/<name> and returns the full path.
std::string write_fixture(const std::string &name, const std::string &text);
// text with every "@" replaced by path: expected diagnostics name the fixture that way.
std::string at_path(const std::string &text, const std::string &path);
// Everything in the file at path ("" when it cannot be read).
std::string read_file(const std::string &path);
// text with the fixture directory taken out, so that positioned messages read "x.data:2: ...".
std::string without_temp_dir(std::string text);
// Everything written to the stream f, read from its start; f is closed.
std::string stream_text(FILE *f);
