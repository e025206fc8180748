// timer.cpp -- wall-clock time split into whole seconds and milliseconds, as the timing lines
// of the learner report it.
#include "driver/timer.h"

#include <ctime>

static long long Start_seconds = 0;  // whole seconds at the last start_timer
static int Start_millis = 0;         // milliseconds within that second

// The current wall-clock time as whole seconds and milliseconds 0 .. 999.
static void now(long long *seconds, int *millis) {
    std::timespec ts = {};
    std::timespec_get(&ts, TIME_UTC);
    *seconds = static_cast<long long>(ts.tv_sec);
    *millis = static_cast<int>(ts.tv_nsec / 1000000);
}

void start_timer() { now(&Start_seconds, &Start_millis); }

double elapsed_seconds() {
    long long seconds = 0;
    int millis = 0;
    now(&seconds, &millis);
    return static_cast<double>(seconds - Start_seconds) + (millis - Start_millis) / 1000.0;
}
