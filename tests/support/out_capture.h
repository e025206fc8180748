// out_capture.h -- points Out at a temporary file for one scope and reads back what was written.
#pragma once
#include <cstdio>
#include <string>

struct OutCapture {
    FILE *saved;
    FILE *file;
    OutCapture();
    ~OutCapture();
    OutCapture(const OutCapture &) = delete;
    OutCapture &operator=(const OutCapture &) = delete;
    std::string text();  // everything written so far
};
