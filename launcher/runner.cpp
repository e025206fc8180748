// runner.cpp -- finding, starting and waiting for the learner.
#include "runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "transcript.h"

extern char **environ;

const char *Learner_folder = nullptr;

char *own_folder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return nullptr;
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    if (slash == nullptr) return nullptr;
    *slash = '\0';
    return copy_text(path[0] != '\0' ? path : "/");
}

// Owned "<folder>/<name>".
static char *join_path(const char *folder, size_t folder_len, const char *name) {
    size_t n = std::strlen(name);
    char *path = static_cast<char *>(checked_calloc(folder_len + n + 2, 1));
    std::memcpy(path, folder, folder_len);
    path[folder_len] = '/';
    std::memcpy(path + folder_len + 1, name, n);
    return path;
}

// 1 when path is a regular file this process may execute.
static int is_program(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

char *find_learner() {
    char *own = Learner_folder == nullptr ? own_folder() : nullptr;
    const char *first = Learner_folder != nullptr ? Learner_folder : own;
    if (first != nullptr) {
        char *path = join_path(first, std::strlen(first), LEARNER_NAME);
        safe_free(own);
        if (is_program(path)) return path;
        safe_free(path);
    }
    // An empty or relative PATH entry means the current folder, where a stray file named
    // Halvik would run in place of the learner: only absolute entries are searched.
    const char *search = std::getenv("PATH");
    for (const char *p = search != nullptr ? search : ""; *p != '\0';) {
        const char *end = std::strchr(p, ':');
        size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n > 0 && p[0] == '/') {
            char *path = join_path(p, n, LEARNER_NAME);
            if (is_program(path)) return path;
            safe_free(path);
        }
        if (end == nullptr) break;
        p = end + 1;
    }
    return nullptr;
}

// "<temporary folder>/brenmoor-XXXXXX", owned.
static char *folder_template() {
    const char *tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] == '\0') tmp = "/tmp";
    return join_path(tmp, std::strlen(tmp), "brenmoor-XXXXXX");
}

char *make_output_folder() {
    char *folder = folder_template();
    if (mkdtemp(folder) == nullptr) {
        safe_free(folder);
        return nullptr;
    }
    char *path = join_path(folder, std::strlen(folder), OUTPUT_FILE_NAME);
    safe_free(folder);
    return path;
}

void remove_output_folder(const char *output_path) {
    unlink(output_path);
    const char *slash = std::strrchr(output_path, '/');
    if (slash == nullptr) return;
    char *folder = copy_text(output_path);
    folder[slash - output_path] = '\0';
    rmdir(folder);
    safe_free(folder);
}

int spawn_and_wait(const char *program, const launch_argv_t *argv) {
    // The window is frozen while the learner runs, so it must not wait for a terminal: an
    // option reading standard input gets an empty one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program, &actions, nullptr, argv->argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;  // posix_spawn reports through its result, the caller reads errno
        return 0;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 1;
}

// The folder find_learner searches before PATH, owned; null when it cannot be told.
static char *first_folder() { return Learner_folder != nullptr ? copy_text(Learner_folder) : own_folder(); }

launch_outcome_t launch_run(launcher_state_t *s) {
    launch_outcome_t outcome = {};
    char *output_path = make_output_folder();
    int have_folder = output_path != nullptr;
    if (!have_folder) {
        // Shown in the display line and the message, so the user sees where it should have been.
        char *folder = folder_template();
        output_path = join_path(folder, std::strlen(folder), OUTPUT_FILE_NAME);
        safe_free(folder);
    }
    launch_args_t args;
    build_launch_args(s, output_path, &args);
    char *display = launch_display_line(&args);
    append_run_header(&s->output_text, display);
    safe_free(display);

    if (have_folder) {
        char *program = find_learner();
        if (program != nullptr) {
            launch_argv_t argv = make_launch_argv(&args);
            if (spawn_and_wait(program, &argv)) {
                safe_free(program);
            } else {
                int error = errno;
                std::fprintf(stderr, "Brenmoor: cannot start %s: %s\n", program, std::strerror(error));
                outcome = launch_outcome_t{.status = RUN_NOT_STARTED, .path = program, .error = error};
            }
            free_launch_argv(&argv);
        } else {
            outcome = launch_outcome_t{.status = RUN_NOT_FOUND, .path = first_folder(), .error = 0};
            std::fprintf(stderr, "Brenmoor: %s not found beside the launcher nor on PATH\n", LEARNER_NAME);
        }
    }
    free_launch_args(&args);

    // Without a learner there is no output to look for: the user hears why nothing ran, not
    // that a file is missing.
    int unread = outcome.status == RUN_DONE && !append_output_file(&s->output_text, output_path);
    if (have_folder) remove_output_folder(output_path);
    if (unread) {
        outcome.status = RUN_NO_OUTPUT;
        outcome.path = output_path;  // the caller names it
        return outcome;
    }
    safe_free(output_path);
    return outcome;
}

void free_launch_outcome(launch_outcome_t *o) {
    safe_free(o->path);
    *o = launch_outcome_t{};
}
