// import_main.cpp -- tolvek-import: a CSV or ARFF table made into a names file, a data file
// and, on request, a stratified test file, for the learner.
#include "driver/companion.h"
#include "driver/import_flow.h"

int main(int argc, char **argv) {
    start_companion_program();
    import_options_t o;
    parse_import_options(argc, argv, &o);
    run_import(&o);
    return end_companion_program(0);
}
