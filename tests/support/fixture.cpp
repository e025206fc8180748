/*
 * Small file and text helpers for tests, binary in both directions so that bytes compare exactly.
 */
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string write_fixture(const std::string &name, const std::string &text) {
    std::string path = ::testing::TempDir() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    // A non-fatal check: a failed open marks the test failed, yet the path is still returned.
    EXPECT_NE(f, nullptr) << path;
    if (f != nullptr) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

std::string read_file(const std::string &path) {
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

std::string at_path(const std::string &text, const std::string &path) {
    std::string s;
    // One pass over text, so an "@" inside path itself is not expanded again.
    for (char c : text) s += c == '@' ? path : std::string(1, c);
    return s;
}

std::string without_temp_dir(std::string text) {
    const std::string dir = ::testing::TempDir();
    for (size_t at; (at = text.find(dir)) != std::string::npos;) text.erase(at, dir.size());
    return text;
}

std::string stream_text(FILE *f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    // c stays an int so that byte 0xFF is not taken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
}
