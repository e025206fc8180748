// companion.cpp -- the streams and the version text of the companion programs.
#include "driver/companion.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"

#ifndef HALVIK_VERSION
// Stands in when the build passes no version, so the version text and companion_release still have
// a string to give.
#define HALVIK_VERSION "unknown"
#endif
#ifndef HALVIK_BUILD_TYPE
#define HALVIK_BUILD_TYPE "unknown"
#endif

void start_companion_program() { Out = stderr; }

int end_companion_program(int status) {
    // The flush forces out text still buffered, so a late failure shows here; ferror catches an
    // earlier failed write, which a successful flush would hide.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // errno can be 0 when only the stream's error flag is set; EIO then gives the message a
        // reason.
        std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return status;
}

void print_companion_version(const char *program) {
    std::printf("%s (halvik) %s\n", program, HALVIK_VERSION);
#if defined(__clang__)
    // Clang defines __GNUC__ too, so it must be tested first.
    std::printf("build: %s, clang %d.%d.%d\n", HALVIK_BUILD_TYPE, __clang_major__, __clang_minor__,
                __clang_patchlevel__);
#elif defined(__GNUC__)
    std::printf("build: %s, g++ %d.%d.%d\n", HALVIK_BUILD_TYPE, __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    std::printf("build: %s\n", HALVIK_BUILD_TYPE);
#endif
}

const char *companion_release() { return HALVIK_VERSION; }

void companion_usage_error(const char *program, const char *what, const char *arg) {
    // what brings its own trailing blank when arg follows it.
    fatal_error("%s%s (%s --help shows the usage)", what, arg, program);
}

void companion_unknown_option(const char *program, char **argv) {
    // optopt is the letter of an unknown short option, 0 for an unknown long one.
    char letter[3] = {'-', static_cast<char>(optopt), '\0'};
    // In a bundle such as -mx, optind may not have moved past the word yet, so the letter is shown
    // as -x.
    companion_usage_error(program, "unknown option ", optopt != 0 ? letter : argv[optind - 1]);
}
