// export_main.cpp -- tolvek-export: options, read, write the JSON, exit.
// The exported JSON alone goes to standard output, the diagnostics to standard error.
#include "driver/companion.h"
#include "driver/export.h"

int main(int argc, char **argv) {
    start_companion_program();
    export_options_t o;
    parse_export_command_line(argc, argv, &o);
    int status = run_export(&o);
    free_export_options(&o);
    return end_companion_program(status);
}
