// apply_main.cpp -- tolvek-apply: options, read, classify, report, exit.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/apply.h"
#include "driver/companion.h"

int main(int argc, char **argv) {
    start_companion_program();
    apply_options_t o;
    parse_apply_command_line(argc, argv, &o);
    int status = run_apply(&o);
    free_apply_options(&o);
    // A full disk or a closed pipe loses what was written: that is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return status;
}
