// export_main.cpp -- tolvek-export: options, read, write the document, exit.
// The document is made whole before a byte of it is written, so a failure's diagnostic never
// lands inside one.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/export.h"

int main(int argc, char **argv) {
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
