/*
 * Swaps the global Out for a temporary file and puts it back on destruction, so nested captures
 * must end in reverse order.
 */
#include "support/out_capture.h"

#include "core/diagnostics.h"

OutCapture::OutCapture() : saved(Out), file(std::tmpfile()) { Out = file; }

OutCapture::~OutCapture() {
    Out = saved;
    std::fclose(file);
}

std::string OutCapture::text() {
    std::fflush(file);
    long end = std::ftell(file);
    std::string s(static_cast<size_t>(end), '\0');
    std::rewind(file);
    size_t got = std::fread(s.data(), 1, s.size(), file);
    s.resize(got);
    // Back to the end, so later writes append and the next ftell gives the full length.
    std::fseek(file, 0, SEEK_END);
    return s;
}
