// diagnostics.h -- the one output stream and the four kinds of diagnostic.
// Everything the learner says goes to Out; bad input is reported here and either the caller goes
// on with a substitute value or the run ends through fatal_error (status 1).
#pragma once
#include <cstdio>

#if defined(__GNUC__)
#define PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define PRINTF_LIKE(f, a)
#endif

constexpr int MAX_ERRORS = 20;  // the 21st counted error ends the run

// The output stream and the error count belong to a thread: two learners that learn side by side
// on two threads each write to their own stream and count their own errors.
extern thread_local FILE *Out;        // results and diagnostics; stdout unless -o names a file
extern thread_local constinit int Error_count;  // counted errors so far; only grows
// 1 (the learner): the error past MAX_ERRORS ends the run. 0 (a program that reads everything
// before it writes anything): errors past MAX_ERRORS are counted but not written.
extern int Stop_at_error_limit;
extern const char *Scan_name;  // file named by positioned errors; set by the scanner
extern int Scan_line;          // line named by positioned errors; set by the scanner

// Called instead of std::exit when set. It must not return; a fuzz build installs one that
// unwinds to its driver so that a fatal stop ends one input rather than the whole process.
extern void (*Exit_hook)(int status);

// Ends the program with the status (through Exit_hook when one is installed).
[[noreturn]] void end_program(int status);

// "fatal: <message>\n", close the replacement file, end with status 1.
[[noreturn]] void fatal_error(const char *format, ...) PRINTF_LIKE(1, 2);
// "error: <message>\n", then counts one error.
void report_error(const char *format, ...) PRINTF_LIKE(1, 2);
// "<Scan_name>:<Scan_line>: <message>\n", then counts one error.
void report_error_at(const char *format, ...) PRINTF_LIKE(1, 2);
// "warning: <message>\n"; never counted.
void report_warning(const char *format, ...) PRINTF_LIKE(1, 2);

// When Out is a replacement file: closes it, makes stdout Out again and writes
// "replacement file closed\n" there. Otherwise does nothing. A file whose text could not all be
// written is named on standard error with the reason, and the run ends with status 1.
void close_replacement_file();
// The same without the closing notice: for a -o that replaces an earlier one.
void end_replacement_file(int quiet);
// Makes file (named name, a text that lasts the run) the replacement file. held is 1 when file only holds
// back the text meant for name, an existing file that must not be written before the run knows that it reads
// nothing from it: until release_replacement_file the text stays aside, and a run that ends
// first writes it to stdout and leaves the file alone. settle, when not null, owns file, which
// is a stand-in that becomes name: the held-back text is already where it belongs, and when the
// replacement ends settle(1) closes file and puts it in place (0 and the reason on standard
// error when that fails), settle(0) closes and drops it.
void set_replacement_file(FILE *file, const char *name, int held, int (*settle)(int keep));
// The name of the file whose text is held back, or null.
const char *held_replacement_file();
// Stops holding back. Without a settle function it truncates the held-back file, moves the
// text into it and makes it Out; a file that cannot be
// opened ends the run with "can't open stdout replacement file\n".
void release_replacement_file();
