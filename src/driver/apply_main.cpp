// apply_main.cpp -- tolvek-apply: options, read, classify, report, exit.
#include "driver/apply.h"
#include "driver/companion.h"

int main(int argc, char **argv) {
    start_companion_program();
    apply_options_t o;
    parse_apply_command_line(argc, argv, &o);
    int status = run_apply(&o);
    free_apply_options(&o);
    return end_companion_program(status);
}
