// runner.h -- starting the learner: where it is found, the private folder its output goes to,
// and the whole run behind "Run Halvik !!!". The learner is started from an argument vector,
// never through a shell, and only the output file comes back; its exit status is not read.
#pragma once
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

// One run of the learner on the fields of s: builds the argument list, appends the banner and
// display line to the transcript, runs the learner, appends its output file and removes it.
// Returns null when the output was read, else the owned path of the file that could not be
// opened (the caller tells the user).
[[nodiscard]] char *launch_run(launcher_state_t *s);
