// companion.cpp -- the streams and the version text of the companion programs.
#include "driver/companion.h"

#include <cstdio>

#include "core/diagnostics.h"

#ifndef HALVIK_VERSION
#define HALVIK_VERSION "unknown"
#endif
#ifndef HALVIK_BUILD_TYPE
#define HALVIK_BUILD_TYPE "unknown"
#endif

void start_companion_program() { Out = stderr; }

void print_companion_version(const char *program) {
    std::printf("%s (halvik) %s\n", program, HALVIK_VERSION);
#if defined(__clang__)
    std::printf("build: %s, clang %d.%d.%d\n", HALVIK_BUILD_TYPE, __clang_major__, __clang_minor__,
                __clang_patchlevel__);
#elif defined(__GNUC__)
    std::printf("build: %s, g++ %d.%d.%d\n", HALVIK_BUILD_TYPE, __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    std::printf("build: %s\n", HALVIK_BUILD_TYPE);
#endif
}
