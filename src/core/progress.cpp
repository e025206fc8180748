// progress.cpp -- the display's stream, its last drawn width and the clock of the rate limit.
#include "core/progress.h"

#include <unistd.h>

#include <ctime>

constexpr int MAX_WIDTH = 79;       // a longer line would wrap, and \r could not redraw it
constexpr long long MIN_GAP = 100;  // ms between two draws

static FILE *Stream = nullptr;   // stderr once progress_begin has run
static int Shown = 0;            // 1 after progress_begin chose to show it
static int Drawn_width = 0;      // characters on the line now; 0 when it is clear
static long long Last_draw = 0;  // ms, monotonic
static long long Gap = MIN_GAP;
static int Fold = 0, Folds = 0;                // the fold being learned here, from 1; 0 outside folds
static int Pass = 0, Passes = 0;               // 0 the covering, then the optimisation passes
static int Draw_next = 0;                      // 1: the next update is drawn whatever the clock says
static int Class_number = 0, Class_count = 0;  // the class being learnt of how many; 0: not shown
static int Drawn_class = 0;                    // Class_number when the line was last drawn

static long long now_ms() {
    timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Trace lines on out would be written into the middle of the display when out is a terminal
// too, so then the trace itself is the progress.
void progress_begin(FILE *out, int trace_level) {
    Stream = stderr;
    Shown = isatty(2) && !(isatty(fileno(out)) && trace_level >= 1);
}

static void draw(const char *text, int width) {
    std::fputc('\r', Stream);
    std::fwrite(text, 1, static_cast<size_t>(width), Stream);
    for (int i = width; i < Drawn_width; i++) std::fputc(' ', Stream);  // what a longer line left
    std::fflush(Stream);
    Drawn_width = width;
}

// The display is the process's one line on its terminal: while it is off, nothing of it is
// touched, so that learners on other threads may report as they like.
void progress_fold(int fold, int folds) {
    if (!Shown) return;
    Fold = fold;
    Folds = folds;
    Draw_next = 1;
}

void progress_pass(int pass, int passes) {
    if (!Shown) return;
    Pass = pass;
    Passes = passes;
    // Each pass of a class the line shows is drawn; a class not drawn yet waits for the limit.
    if (Drawn_width > 0 && Drawn_class == Class_number) Draw_next = 1;
}

void progress_update(const char *cls, int rule, int rules, int covered) {
    if (!Shown) return;
    long long t = now_ms();
    if (Drawn_width > 0 && !Draw_next && t - Last_draw < Gap) return;
    Last_draw = t;
    Draw_next = 0;
    Drawn_class = Class_number;
    char fold[32] = "", place[32] = "";
    if (Folds > 0) std::snprintf(fold, sizeof fold, "fold %d of %d: ", Fold, Folds);
    if (Class_count > 1) std::snprintf(place, sizeof place, " (%d of %d)", Class_number, Class_count);
    char text[MAX_WIDTH + 1];
    int n = Pass == 0 ? std::snprintf(text, sizeof text, "%sclass %s%s: %d rule%s, %d examples covered", fold,
                                      cls, place, rules, rules == 1 ? "" : "s", covered)
                      : std::snprintf(text, sizeof text, "%sclass %s%s, pass %d of %d: rule %d of %d", fold,
                                      cls, place, Pass, Passes, rule, rules);
    if (n < 0) return;
    draw(text, n < MAX_WIDTH ? n : MAX_WIDTH);
}

void progress_folds_apart(int done, int running, int folds) {
    if (!Shown) return;
    Last_draw = now_ms();
    char text[MAX_WIDTH + 1];
    int n = std::snprintf(text, sizeof text, "folds: %d of %d done, %d running", done, folds, running);
    if (n < 0) return;
    draw(text, n < MAX_WIDTH ? n : MAX_WIDTH);
}

void progress_class(int number, int count) {
    if (!Shown) return;
    Class_number = number;
    Class_count = count;
}

void progress_clear() {
    if (!Shown || Drawn_width == 0) return;
    std::fputc('\r', Stream);
    for (int i = 0; i < Drawn_width; i++) std::fputc(' ', Stream);
    std::fputc('\r', Stream);
    std::fflush(Stream);
    Drawn_width = 0;
}

void progress_disable() {
    progress_clear();
    Shown = 0;
}

void progress_use_stream(FILE *stream, int is_terminal, int no_rate_limit) {
    Stream = stream;
    Shown = is_terminal != 0;
    Drawn_width = 0;
    Gap = no_rate_limit ? 0 : MIN_GAP;
    Fold = Folds = Pass = Passes = Draw_next = Drawn_class = 0;
}
