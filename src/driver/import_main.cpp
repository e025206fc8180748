// import_main.cpp -- tolvek-import: a CSV or ARFF table made into a names file, a data file
// and, on request, a stratified test file, for the learner.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/companion.h"
#include "driver/import_flow.h"

int main(int argc, char **argv) {
    start_companion_program();
    import_options_t o;
    parse_import_options(argc, argv, &o);
    run_import(&o);
    // A full disk or a closed pipe loses what was written: that is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}
