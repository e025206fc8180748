// runner.h -- starting the learner: where it is found, the private folder its output goes to,
// and the whole run behind "Run Halvik !!!". The learner is started from an argument vector,
// never through a shell, and only the output file comes back; its exit status is not read.
#pragma once
#include <type_traits>

#include "dialog_state.h"
#include "launch_args.h"

constexpr const char *OUTPUT_FILE_NAME = "halvik.out";  // inside the private folder of a run

// Folder searched for the learner before PATH; null means the launcher's own folder. Set once
// at start-up (tests point it at a fake learner).
extern const char *Learner_folder;

// Folder of the running program, from /proc/self/exe; owned, null when it cannot be told.
[[nodiscard]] char *own_folder();
// Full path of the learner: Halvik in Learner_folder (or the own folder) when executable
// there, else in the first absolute PATH entry that has it; the current folder is never
// searched. Owned; null when none is found.
[[nodiscard]] char *find_learner();
// Makes a folder only this user can enter under $TMPDIR (or /tmp) and returns the path of the
// output file inside it (owned); null when the folder cannot be made.
[[nodiscard]] char *make_output_folder();
// Removes the output file and then its folder; what cannot be removed is left.
void remove_output_folder(const char *output_path);
// Starts program with argv, standard input from /dev/null, and waits for it to end. 1 when it
// was started, 0 when it could not be.
int spawn_and_wait(const char *program, const launch_argv_t *argv);

// What became of one run; every status but RUN_DONE is for the caller to tell the user.
enum {
    RUN_DONE = 0,         // the output file was read into the transcript
    RUN_NO_OUTPUT = 1,    // the learner ran but left no output file to open, or there was no
                          // folder to write it in
    RUN_NOT_FOUND = 2,    // no learner in the first folder nor on PATH: nothing was started
    RUN_NOT_STARTED = 3,  // a learner was found but could not be started
};

struct launch_outcome_t {
    int status;  // RUN_*
    // Owned, or null: the output file (RUN_NO_OUTPUT), the folder searched before PATH
    // (RUN_NOT_FOUND; null when the launcher's own folder cannot be told), the learner
    // (RUN_NOT_STARTED).
    char *path;
    int error;  // errno of the failed start (RUN_NOT_STARTED), else 0
};
static_assert(std::is_trivially_copyable_v<launch_outcome_t>);

// One run of the learner on the fields of s: builds the argument list, appends the banner and
// display line to the transcript, runs the learner, appends its output file and removes it.
// Free the outcome with free_launch_outcome.
[[nodiscard]] launch_outcome_t launch_run(launcher_state_t *s);
void free_launch_outcome(launch_outcome_t *o);
