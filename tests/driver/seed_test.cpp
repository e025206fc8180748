// HALVIK_SEED, run as the real learner: it seeds the generator instead of the fixed start or
// -R's clock, -v1 says so, and a run without it is the run it always was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/run_support.h"
#include "support/fixture.h"
#include "support/run_program.h"

namespace {

// The run's output without times, under HALVIK_SEED=seed (none for null).
program_result seeded_run(const char *seed, const std::vector<std::string> &args, const std::string &dir) {
    if (seed != nullptr) setenv("HALVIK_SEED", seed, 1);
    program_result r = run_program(PROGRAM, args, dir);
    unsetenv("HALVIK_SEED");
    r.out = without_times(r.out);
    return r;
}

TEST(Seed, EnvironmentSeedReplacesFixedStartAndClock) {
    std::string dir = fresh_dir("seed_runs");
    copy_example("orchard", dir);
    // Noisy learning and cross-validation both draw: the fold shuffle and the pruning split.
    std::vector<std::string> args = {"-k3", "-v1", "orchard"};
    program_result plain = seeded_run(nullptr, args, dir);
    program_result empty = seeded_run("", args, dir);
    program_result one = seeded_run("1", args, dir);
    program_result a = seeded_run("4242", args, dir), b = seeded_run("4242", args, dir);
    program_result clock = seeded_run("4242", {"-R", "-k3", "-v1", "orchard"}, dir);
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out.find("HALVIK_SEED"), std::string::npos);
    EXPECT_EQ(empty.out, plain.out);  // set but empty: as if unset
    // Seed 1 is the generator's own start: the same draws, one line more.
    const std::string line = "// random seed 4242 from HALVIK_SEED\n";
    EXPECT_NE(a.out.find(line), std::string::npos) << a.out;
    const std::string line_one = "// random seed 1 from HALVIK_SEED\n";
    size_t at = one.out.find(line_one);
    ASSERT_NE(at, std::string::npos) << one.out;
    EXPECT_EQ(one.out.substr(0, at) + one.out.substr(at + line_one.size()), plain.out);
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, plain.out);
    // -R's clock gives way to the variable: the output is the seeded run's but for -R's lines.
    EXPECT_NE(clock.out.find(line), std::string::npos);
    EXPECT_EQ(clock.out.substr(clock.out.find(line)), a.out.substr(a.out.find(line)));
}

TEST(Seed, BadSeedStopsTheRun) {
    std::string dir = fresh_dir("seed_bad");
    copy_example("orchard", dir);
    for (const char *bad : {"x", "-1", "12a", "4294967296", "99999999999999999999", " 7"}) {
        SCOPED_TRACE(bad);
        program_result r = seeded_run(bad, {"orchard"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("fatal: HALVIK_SEED must be an integer from 0 to 4294967295, not " + std::string(bad)),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(seeded_run("4294967295", {"orchard"}, dir).status, 0);
}

}  // namespace
