// main.cpp -- the learner: options, load, run, exit.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "driver/crossval.h"
#include "driver/main_flow.h"
#include "driver/options.h"

int main(int argc, char **argv) {
#ifdef FOLD_WORKERS
    Fold_workers = FOLD_WORKERS;  // a test build with a fixed number of fold workers
#endif
    settings_t settings;
    run_options_t run;
    parse_command_line(argc, argv, &settings, &run);
    int status = run_main_flow(&settings, &run);
    free_run_options(&run);
    close_replacement_file();
    // A full disk or a closed pipe loses what was written: that is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return status;
}
