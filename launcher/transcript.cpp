// transcript.cpp -- the run banner and the reading of the learner's output.
#include "transcript.h"

void append_run_header(text_t *t, const char *display_line) {
    text_append(t, "---------------------- calling Halvik -------------------\n");
    text_append(t, display_line);
    text_append(t, "\n---------------------------------------------------------\n");
}

void append_output_stream(text_t *t, FILE *stream) {
    char line[OUTPUT_READ_SIZE];
    for (;;) {
        // Read by character rather than fgets so that a NUL in the file is kept (as a blank)
        // instead of cutting the rest of its line.
        int n = 0, c = 0;
        while (n < OUTPUT_READ_SIZE && (c = std::getc(stream)) != EOF) {
            line[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        if (n == 0) break;
        for (int i = 0; i < n; i++)
            if (static_cast<unsigned char>(line[i]) < 32) line[i] = ' ';
        text_append_n(t, line, n);
        text_append(t, "\n");
        if (c == EOF) break;
    }
}

int append_output_file(text_t *t, const char *path) {
    FILE *stream = std::fopen(path, "r");
    if (stream == nullptr) return 0;
    append_output_stream(t, stream);
    std::fclose(stream);
    return 1;
}
