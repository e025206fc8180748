// transcript.h -- what one run adds to the transcript: the banner with the display line, then
// the learner's output file, read back with its control characters made blanks.
#pragma once
#include <cstdio>

#include "text_buffer.h"

constexpr int OUTPUT_READ_SIZE = 2048;  // characters taken by one read of the output

// The banner, the display line and the closing rule of one run.
void append_run_header(text_t *t, const char *display_line);
// Appends the output file stream line by line: each read takes at most OUTPUT_READ_SIZE
// characters up to and including a line end, every character below 32 becomes a blank, and
// "\n" follows each read.
void append_output_stream(text_t *t, FILE *stream);
// Opens path and appends it as append_output_stream does; 0 when it cannot be opened.
int append_output_file(text_t *t, const char *path);
