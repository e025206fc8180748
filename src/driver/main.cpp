// main.cpp -- the learner: options, load, run, exit.
#include "core/diagnostics.h"
#include "driver/main_flow.h"
#include "driver/options.h"

int main(int argc, char **argv) {
    run_options_t run;
    parse_command_line(argc, argv, &run);
    int status = run_main_flow(&run);
    free_run_options(&run);
    close_replacement_file();
    return status;
}
