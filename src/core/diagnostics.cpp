// diagnostics.cpp -- Out, the replacement file and the error count.
#include "core/diagnostics.h"

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/progress.h"

thread_local FILE *Out = stdout;
constinit thread_local int Error_count = 0;
int Stop_at_error_limit = 1;
const char *Scan_name = "";
int Scan_line = 0;
void (*Exit_hook)(int status) = nullptr;

void end_program(int status) {
    progress_clear();
    if (Exit_hook != nullptr) {
        Exit_hook(status);
        assert(false && "Exit_hook returned");
    }
    std::exit(status);
}

// The message keeps its own line ends; ours comes after whatever it ends with.
// A progress display on the same terminal is wiped first, or the message would follow it.
PRINTF_LIKE(2, 0) static void write_message(const char *prefix, const char *format, va_list args) {
    progress_clear();
    std::fputs(prefix, Out);
    std::vfprintf(Out, format, args);
    std::fputc('\n', Out);
}

static void count_error() {
    Error_count++;
    if (Error_count > MAX_ERRORS && Stop_at_error_limit) {
        std::fputs("error limit exceeded, goodbye\n", Out);
        close_replacement_file();
        end_program(1);
    }
}

void fatal_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    write_message("fatal: ", format, args);
    va_end(args);
    close_replacement_file();
    end_program(1);
}

// Past the limit, in a program that goes on: the error counts, its message is not written.
static bool quiet_past_limit() {
    if (Stop_at_error_limit || Error_count < MAX_ERRORS) return false;
    Error_count++;
    return true;
}

void report_error(const char *format, ...) {
    if (quiet_past_limit()) return;
    va_list args;
    va_start(args, format);
    write_message("error: ", format, args);
    va_end(args);
    count_error();
}

void report_error_at(const char *format, ...) {
    if (quiet_past_limit()) return;
    progress_clear();
    std::fprintf(Out, "%s:%d: ", Scan_name, Scan_line);
    va_list args;
    va_start(args, format);
    write_message("", format, args);
    va_end(args);
    count_error();
}

void report_warning(const char *format, ...) {
    va_list args;
    va_start(args, format);
    write_message("warning: ", format, args);
    va_end(args);
}

// The -o file: its name (the caller's text, which lives for the run), and whether Out only
// holds its text back for now.
static const char *Replacement_name = nullptr;
static int Replacement_held = 0;
// The stream given with a settle function, and that function: null for a file written itself.
static FILE *Replacement_stream = nullptr;
static int (*Replacement_settle)(int keep) = nullptr;

void set_replacement_file(FILE *file, const char *name, int held, int (*settle)(int keep)) {
    Replacement_name = name;
    Replacement_held = held;
    Replacement_stream = settle != nullptr ? file : nullptr;
    Replacement_settle = settle;
    Out = file;
}

const char *held_replacement_file() { return Replacement_held ? Replacement_name : nullptr; }

// Copies what was written to the held-back stream into to, from its start; a failed write
// shows in to's error state when to is closed.
static void copy_held_text(FILE *held, FILE *to) {
    std::rewind(held);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, held)) > 0;)
        if (std::fwrite(block, 1, n, to) != n) return;
}

void release_replacement_file() {
    if (Replacement_settle != nullptr && Out == Replacement_stream) {
        Replacement_held = 0;  // the text is already in the file that will take the name
        return;
    }
    FILE *held = Out;
    FILE *file = std::fopen(Replacement_name, "w");
    if (file == nullptr) {
        // Matched as it stands by scripts and the tests, extra line end included.
        fatal_error("can't open stdout replacement file\n");
    }
    copy_held_text(held, file);
    std::fclose(held);
    Replacement_held = 0;
    Out = file;
}

void close_replacement_file() { end_replacement_file(0); }

void end_replacement_file(int quiet) {
    // A program whose diagnostics go to standard error has no replacement file.
    if (Out == stdout || Out == stderr) return;
    FILE *file = Out;
    Out = stdout;
    // Only the stream given with the settle function is settled by it: a fold's worker writes
    // its own stream in the place of the parent's.
    int (*settle)(int keep) = file == Replacement_stream ? Replacement_settle : nullptr;
    Replacement_settle = nullptr;
    Replacement_stream = nullptr;
    int failed = 0, error = 0, named = 0;
    if (Replacement_held) {
        // The run ended before it knew that the file is none of its inputs: the text goes to
        // stdout, and the file stays as it was.
        copy_held_text(file, stdout);
        if (settle != nullptr)
            settle(0);
        else
            std::fclose(file);
        Replacement_held = 0;
    } else if (settle != nullptr) {
        failed = named = !settle(1);  // closes the file; names it when that fails
    } else {
        failed = std::ferror(file) != 0;
        if (std::fclose(file) != 0) failed = 1;
        error = errno;
    }
    if (!quiet) std::fputs("replacement file closed\n", Out);
    if (failed) {
        if (!named)
            std::fprintf(stderr, "cannot write %s: %s\n",
                         Replacement_name != nullptr ? Replacement_name : "-o file",
                         std::strerror(error != 0 ? error : EIO));
        std::fflush(stdout);
        end_program(1);
    }
}
