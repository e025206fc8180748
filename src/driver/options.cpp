// options.cpp -- placeholder until the option parser lands.
#include "driver/options.h"

#include <cstring>

#include "core/memory.h"

void parse_command_line(int argc, char **argv, run_options_t *run) {
    *run = {};
    run->folds = 5;
    if (argc > 1) run->file_stem = copy_text(argv[argc - 1]);
}
