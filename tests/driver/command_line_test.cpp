// The learner's command line, run as the real program.
#include <gtest/gtest.h>

#include "support/run_program.h"

TEST(CommandLine, ProgramRuns) {
    program_result r = run_program(PROGRAM, {"stem"});
    EXPECT_EQ(r.status, 0);
}
