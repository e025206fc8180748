// export_main.cpp -- tolvek-export: options, read, write the document, exit.
// The document alone goes to standard output, the diagnostics to standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/companion.h"
#include "driver/export.h"

int main(int argc, char **argv) {
    start_companion_program();
    export_options_t o;
    parse_export_command_line(argc, argv, &o);
    int status = run_export(&o);
    free_export_options(&o);
    // A full disk or a closed pipe loses what was written: that is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return status;
}
