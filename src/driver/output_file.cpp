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
static void (*volatile Stop_hook)(int sig) = nullptr;
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static void remove_pending() {
    for (char *&temp : Pending)
        if (temp != nullptr) unlink(temp);  // the texts belong to their pending_file_t
}

static void on_exit_cleanup() { remove_pending(); }

extern "C" void on_signal(int sig) {
    if (void (*hook)(int) = Stop_hook) hook(sig);
    remove_pending();
    _exit(128 + sig);
}

void install_stop_handler(void (*hook)(int sig)) {
    if (hook != nullptr) Stop_hook = hook;
    if (Cleanup_installed) return;
    Cleanup_installed = 1;
    std::atexit(on_exit_cleanup);
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // One stop at a time: a second signal waits until the first has ended the run.
    for (int sig : STOP_SIGNALS) sigaddset(&action.sa_mask, sig);
    for (int sig : STOP_SIGNALS) sigaction(sig, &action, nullptr);
}

void clear_stop_hook() { Stop_hook = nullptr; }

void forget_stop_handler() {
    Stop_hook = nullptr;
    for (char *&temp : Pending) temp = nullptr;  // the texts stay with the process that owns them
    for (int sig : STOP_SIGNALS) std::signal(sig, SIG_DFL);
}

static void forget(const char *temp) {
    for (char *&t : Pending)
        if (t == temp) t = nullptr;
}

// The file that writing to path reaches: path itself, or the end of the chain of symbolic links
// that starts there (a link that names no file yet leads to the file it would create). Null
// for a chain that does not end, which a plain open would refuse too.
static char *output_target(const char *path) {
    char *target = copy_text(path);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(target, &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        size_t cap = static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1;
        char *link = static_cast<char *>(checked_calloc(cap + 1, 1));
        ssize_t n = readlink(target, link, cap);
        if (n < 0 || static_cast<size_t>(n) >= cap) {
            safe_free(link);
            break;
        }
        // A relative link is read from the folder that holds it.
        const char *slash = std::strrchr(target, '/');
        if (link[0] != '/' && slash != nullptr) {
            size_t folder = static_cast<size_t>(slash - target) + 1;
            char *next = static_cast<char *>(checked_calloc(folder + static_cast<size_t>(n) + 1, 1));
            std::memcpy(next, target, folder);
            std::memcpy(next + folder, link, static_cast<size_t>(n));
            safe_free(link);
            link = next;
        }
        safe_free(target);
        target = link;
    }
    safe_free(target);
    return nullptr;
}

// Blocks the stop signals while a temporary file's name is entered or dropped, so that a
// signal either finds it in the table or finds no file.
static void block_stop_signals(sigset_t *saved) {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : STOP_SIGNALS) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, saved);
}

// open_pending, or with direct_allowed unset open_pending_temp.
static int open_output(pending_file_t *f, const char *path, int direct_allowed) {
    install_stop_handler(nullptr);
    f->stream = nullptr;
    f->temp = nullptr;
    // What a plain create would refuse is refused here too: no name, or a file that may not be
    // written (a folder in its place shows when it is renamed onto).
    f->path = path[0] != '\0' ? output_target(path) : nullptr;
    if (f->path == nullptr) {
        f->path = copy_text(path);
        return 0;
    }
    struct stat st;
    int exists = stat(f->path, &st) == 0;
    if (exists && !S_ISDIR(st.st_mode) && access(f->path, W_OK) != 0) return 0;
    int slot = -1;
    for (int i = 0; i < MAX_PENDING; i++)
        if (Pending[i] == nullptr) slot = i;
    if (slot < 0) return 0;
    int fd = -1;
    // A device, FIFO or socket is written itself: renaming a file onto it would replace it.
    if (!exists || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        f->temp = join_texts(f->path, ".XXXXXX");
        sigset_t saved;
        block_stop_signals(&saved);
        fd = mkstemp(f->temp);
        if (fd >= 0) Pending[slot] = f->temp;
        sigprocmask(SIG_SETMASK, &saved, nullptr);
    }
    if (fd < 0 && !direct_allowed) {
        safe_free(f->temp);
        f->temp = nullptr;
        return 0;
    }
    if (fd < 0) {
        // No temporary file in that folder (it may not be writable while the file is): write the
        // file itself, as a plain create would.
        safe_free(f->temp);
        f->temp = nullptr;
        f->stream = std::fopen(f->path, "w");
        return f->stream != nullptr;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    f->stream = fdopen(fd, "w+");  // readable too: a held-back -o text is read back from it
    if (f->stream == nullptr) {
        close(fd);
        unlink(f->temp);
        forget(f->temp);
        return 0;
    }
    return 1;
}

int open_pending(pending_file_t *f, const char *path) { return open_output(f, path, 1); }

int open_pending_temp(pending_file_t *f, const char *path) { return open_output(f, path, 0); }

// Drops the temporary file from the table and frees f's texts.
static void release_texts(pending_file_t *f) {
    if (f->temp != nullptr) {
        sigset_t saved;
        block_stop_signals(&saved);
        forget(f->temp);
        sigprocmask(SIG_SETMASK, &saved, nullptr);
    }
    safe_free(f->temp);
    safe_free(f->path);
    f->temp = f->path = nullptr;
}

int finish_pending(pending_file_t *f) {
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
        if (f->temp != nullptr) unlink(f->temp);
    }
    release_texts(f);
    return !failed;
}

void commit_pending(pending_file_t *f) {
    if (finish_pending(f)) return;
    close_replacement_file();
    end_program(1);
}

void discard_pending(pending_file_t *f) {
    if (f->stream != nullptr) std::fclose(f->stream);
    f->stream = nullptr;
    if (f->temp != nullptr) unlink(f->temp);
    release_texts(f);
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

FILE *open_result(pending_file_t *f, const char *path, const char *const *inputs, size_t count,
                  FILE *fallback) {
    *f = pending_file_t{};
    if (path == nullptr) return fallback;
    if (is_input_of_run(path, inputs, count, 0))
        fatal_error("output file %s is also an input of the run", path);
    if (!open_pending(f, path)) fatal_error("can't open output file %s", path);
    return f->stream;
}
