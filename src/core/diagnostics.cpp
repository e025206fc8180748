// diagnostics.cpp -- Out, the replacement file and the error count.
#include "core/diagnostics.h"

#include <cassert>
#include <cstdarg>
#include <cstdlib>

FILE *Out = stdout;
int Error_count = 0;
const char *Scan_name = "";
int Scan_line = 0;
void (*Exit_hook)(int status) = nullptr;

void end_program(int status) {
    if (Exit_hook != nullptr) {
        Exit_hook(status);
        assert(false && "Exit_hook returned");
    }
    std::exit(status);
}

// The message keeps its own line ends; ours comes after whatever it ends with.
PRINTF_LIKE(2, 0) static void write_message(const char *prefix, const char *format, va_list args) {
    std::fputs(prefix, Out);
    std::vfprintf(Out, format, args);
    std::fputc('\n', Out);
}

static void count_error() {
    Error_count++;
    if (Error_count > MAX_ERRORS) {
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

void report_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    write_message("error: ", format, args);
    va_end(args);
    count_error();
}

void report_error_at(const char *format, ...) {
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

void close_replacement_file() {
    if (Out == stdout) return;
    std::fclose(Out);
    Out = stdout;
    std::fputs("replacement file closed\n", Out);
}
