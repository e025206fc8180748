// timer.h -- the one wall-clock timer of the learner: loading, a single run and every fold of
// cross-validation are timed with it, one interval at a time.
#pragma once

// Remembers the current wall-clock time, to the millisecond.
void start_timer();
// Seconds since the last start_timer: (seconds now - seconds then) plus (milliseconds now -
// milliseconds then) / 1000. Wall-clock time, so it can go backwards if the clock is set back.
double elapsed_seconds();
