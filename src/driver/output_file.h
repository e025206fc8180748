// output_file.h -- output files that appear whole or not at all.
// A run writes each output (<stem>.hyp, <stem>.ntx, the -z file) into a temporary file beside
// it and renames it into place once it is complete, so a run that stops on bad data, a fatal
// error or an interrupt leaves the previous run's outputs as they were. The temporary files of
// a run are removed when it ends early, by exit or by SIGINT or SIGTERM (exit status 128 plus
// the signal's number).
#pragma once
#include <cstddef>
#include <cstdio>

struct pending_file_t {
    FILE *stream;  // the temporary file, open for writing; null when it could not be created
    char *path;    // where the output goes (owned)
    char *temp;    // the temporary file's path (owned)
};

// Creates a temporary file for path in path's folder, with the permissions a plain create
// would give (0666 less the umask); in a folder where no temporary file can be made, opens path
// itself. Returns 0 (and a null stream) for an empty path, an existing file that may not be
// written, or a file that cannot be created.
int open_pending(pending_file_t *f, const char *path);
// Closes the temporary file and renames it to its path. When that fails, writes a line naming
// the file and the reason to standard error, removes the temporary file and ends with status 1.
void commit_pending(pending_file_t *f);
// 1 when the file at target exists and is one of the files at inputs (null entries are
// skipped) or, with reads_stdin set, the file on standard input: the same file whatever its
// name. An output that is an input of the run must not be written over it.
int is_input_of_run(const char *target, const char *const *inputs, size_t count, int reads_stdin);
// The stream a companion tool writes its result to: for a path, its pending file in *f (commit
// it once complete), after checking that it is none of the inputs (as is_input_of_run); without
// one, fallback (*f zeroed). Ends through fatal_error when the path is an input or cannot be
// opened.
FILE *open_result(pending_file_t *f, const char *path, const char *const *inputs, size_t count, FILE *fallback);
