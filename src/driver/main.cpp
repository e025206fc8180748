// main.cpp -- the learner: options, load, run, exit.
#include <cstdio>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "driver/options.h"

int main(int argc, char **argv) {
    Out = stdout;
    run_options_t run;
    parse_command_line(argc, argv, &run);
    close_replacement_file();
    return 0;
}
