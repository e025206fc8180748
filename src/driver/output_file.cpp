// output_file.cpp -- temporary output files renamed into place.
#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"

// The temporary files not yet renamed. A fixed table, because the signal handler must not
// allocate; a run has at most three outputs open at a time.
constexpr int MAX_PENDING = 8;
static char *Pending[MAX_PENDING];
static volatile sig_atomic_t Cleanup_installed = 0;

static void remove_pending() {
    for (char *&temp : Pending)
        if (temp != nullptr) unlink(temp);  // the texts belong to their pending_file_t
}

static void on_exit_cleanup() { remove_pending(); }

extern "C" void on_signal(int sig) {
    remove_pending();
    _exit(128 + sig);
}

static void install_cleanup() {
    if (Cleanup_installed) return;
    Cleanup_installed = 1;
    std::atexit(on_exit_cleanup);
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

static void forget(const char *temp) {
    for (char *&t : Pending)
        if (t == temp) t = nullptr;
}

int open_pending(pending_file_t *f, const char *path) {
    install_cleanup();
    f->stream = nullptr;
    f->path = copy_text(path);
    f->temp = join_texts(path, ".XXXXXX");
    // What a plain create would refuse is refused here too: no name, or a file that may not be
    // written (a folder in its place shows when it is renamed onto).
    if (path[0] == '\0') return 0;
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISDIR(st.st_mode) && access(path, W_OK) != 0) return 0;
    int slot = -1;
    for (int i = 0; i < MAX_PENDING; i++)
        if (Pending[i] == nullptr) slot = i;
    if (slot < 0) return 0;
    // Blocked while the name is entered, so that an interrupt either finds it or finds no file.
    sigset_t block, saved;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &saved);
    int fd = mkstemp(f->temp);
    if (fd >= 0) Pending[slot] = f->temp;
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (fd < 0) {
        // No temporary file in that folder (it may not be writable while the file is): write the
        // file itself, as a plain create would.
        safe_free(f->temp);
        f->temp = nullptr;
        f->stream = std::fopen(path, "w");
        return f->stream != nullptr;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    f->stream = fdopen(fd, "w");
    if (f->stream == nullptr) {
        close(fd);
        unlink(f->temp);
        forget(f->temp);
        return 0;
    }
    return 1;
}

void commit_pending(pending_file_t *f) {
    int failed = std::ferror(f->stream) != 0;  // a write that failed earlier (a full disk)
    if (std::fclose(f->stream) != 0) failed = 1;
    f->stream = nullptr;
    int error = errno;
    if (!failed && f->temp != nullptr && std::rename(f->temp, f->path) != 0) {
        failed = 1;
        error = errno;
    }
    if (failed) {
        std::fprintf(stderr, "cannot write %s: %s\n", f->path, std::strerror(error != 0 ? error : EIO));
        if (f->temp != nullptr) {
            unlink(f->temp);
            forget(f->temp);
        }
        close_replacement_file();
        end_program(1);
    }
    if (f->temp != nullptr) forget(f->temp);
    safe_free(f->temp);
    safe_free(f->path);
    f->temp = f->path = nullptr;
}

// 1 when path names the file that st describes (the same device and inode, whatever the name).
static int same_file(const char *path, const struct stat *st) {
    struct stat other;
    return path != nullptr && stat(path, &other) == 0 && other.st_dev == st->st_dev &&
           other.st_ino == st->st_ino;
}

int is_input_of_run(const char *target, const char *const *inputs, size_t count, int reads_stdin) {
    struct stat st;
    if (stat(target, &st) != 0) return 0;
    struct stat in;
    if (reads_stdin && fstat(0, &in) == 0 && same_file(target, &in)) return 1;
    for (size_t i = 0; i < count; i++)
        if (same_file(inputs[i], &st)) return 1;
    return 0;
}

FILE *open_result(pending_file_t *f, const char *path, const char *const *inputs, size_t count, FILE *fallback) {
    *f = pending_file_t{};
    if (path == nullptr) return fallback;
    if (is_input_of_run(path, inputs, count, 0)) fatal_error("output file %s is also an input of the run", path);
    if (!open_pending(f, path)) fatal_error("can't open output file %s", path);
    return f->stream;
}
