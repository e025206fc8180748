// output_file.h -- output files that appear whole or not at all.
// A run writes each output (<stem>.hyp, <stem>.ntx, the -z file, the -o file, the fold files)
// into a temporary file beside it and renames it into place once it is complete, so a run that
// stops on bad data, a full disk, a fatal error or a signal leaves the previous run's outputs as
// they were. A symbolic link is followed: the file it names is replaced and the link stays. A
// device, FIFO or socket is written itself, as a plain open would, never replaced. The temporary
// files of a run are removed when it ends early, by exit or by SIGINT, SIGTERM, SIGHUP or SIGQUIT
// (exit status 128 plus the signal's number).
#pragma once
#include <cstddef>
#include <cstdio>

struct pending_file_t {
    FILE *stream;  // the temporary file, open for writing; null when it could not be created
    char *path;    // where the output goes (owned)
    char *temp;    // the temporary file's path (owned)
};

// Creates a temporary file for path (the file a symbolic link names, when path is one) in its
// folder, with the permissions a plain create would give (0666 less the umask); for an existing
// file that is no regular file or folder, or in a folder where no temporary file can be made,
// opens the file itself. f->path is then the file written. Returns 0 (and a null stream) for an
// empty path, a loop of links, an existing file that may not be written, or a file that cannot
// be created.
int open_pending(pending_file_t *f, const char *path);
// open_pending, but 0 (and nothing opened) where it would open the file itself.
int open_pending_temp(pending_file_t *f, const char *path);
// Closes the temporary file and renames it to its path. When that fails, writes a line naming
// the file and the reason to standard error, removes the temporary file and returns 0; 1 when
// the file is in place. Either way f's texts are freed.
int finish_pending(pending_file_t *f);
// finish_pending, ending the run with status 1 when it fails.
void commit_pending(pending_file_t *f);
// Closes the stream and removes the temporary file: the output is not wanted after all.
void discard_pending(pending_file_t *f);
// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run: hook (when not null) runs first,
// in the signal handler, then the temporary files are removed and the process exits with 128
// plus the signal's number. A null hook leaves the one set before in force; clear_stop_hook
// drops it. A process forked from the run (a fold's worker) keeps none of this.
void install_stop_handler(void (*hook)(int sig));
void clear_stop_hook();
// In a forked process: the signals back to their default actions and the temporary files left
// to the process that made them.
void forget_stop_handler();
// 1 when the file at target exists and is one of the files at inputs (null entries are
// skipped) or, with reads_stdin set, the file on standard input: the same file whatever its
// name. An output that is an input of the run must not be written over it.
int is_input_of_run(const char *target, const char *const *inputs, size_t count, int reads_stdin);
// The stream a companion tool writes its result to: for a path, its pending file in *f (commit
// it once complete), after checking that it is none of the inputs (as is_input_of_run); without
// one, fallback (*f zeroed). Ends through fatal_error when the path is an input or cannot be
// opened.
FILE *open_result(pending_file_t *f, const char *path, const char *const *inputs, size_t count,
                  FILE *fallback);
