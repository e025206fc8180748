// fuzz_support.cpp -- the shared driver of the reader targets.
// A fatal stop ends the learner through end_program; here Exit_hook takes it back to fuzz_one
// with longjmp. The learner holds no destructors, so nothing is skipped but what a real exit
// would skip too: the memory a reader held at its fatal stop. That memory is no leak of the
// program, so the blocks still live from an input that ended fatally are handed to the leak
// checker as ignored; every other input must free what it does not keep in a table.
#include "fuzz_support.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/scanner.h"
#include "data/bags.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

static std::jmp_buf Fatal_return;
static int Running = 0;  // 1 while a body runs: the only time a fatal stop may come

static int File_fd[FUZZ_FILE_SLOTS];
static char File_path[FUZZ_FILE_SLOTS][64];

// The blocks allocated and not yet freed while the current body runs: an open-addressing set
// of addresses, stamped with the input's number so that it need not be cleared between inputs.
// The hooks run inside malloc and free, so they must not allocate. The set lives in its own
// mapping, which the leak checker does not scan, and holds the addresses masked: a plain copy
// of every address would make every block look reachable, and scanning it would be slow.
struct live_block_t {
    uintptr_t block;  // the address XOR ADDRESS_MASK
    unsigned input;   // the input that used the slot; other values mean free
    int freed;        // a tombstone: keeps probe chains of this input whole
};
constexpr size_t LIVE_SLOTS = size_t{1} << 20;
constexpr uintptr_t ADDRESS_MASK = 0xa5a5a5a5a5a5a5a5u;
static live_block_t *Live;
static unsigned Input_number = 0;
static size_t Live_used = 0;   // slots taken in this input, tombstones included
static int Live_overflow = 0;  // more blocks than the set holds: some went untracked
static size_t *Live_taken;     // [LIVE_SLOTS / 2]: the slots taken in this input, Live_used of them

static size_t live_slot(const volatile void *p) {
    uint64_t h = reinterpret_cast<uintptr_t>(p) * 0x9e3779b97f4a7c15u;
    return static_cast<size_t>(h >> 44) & (LIVE_SLOTS - 1);
}

static void on_malloc(const volatile void *p, size_t) {
    if (!Running || p == nullptr) return;
    if (2 * (Live_used + 1) > LIVE_SLOTS) {
        Live_overflow = 1;
        return;
    }
    size_t i = live_slot(p);
    while (Live[i].input == Input_number) i = (i + 1) & (LIVE_SLOTS - 1);
    Live[i] = live_block_t{
        .block = reinterpret_cast<uintptr_t>(p) ^ ADDRESS_MASK, .input = Input_number, .freed = 0};
    Live_taken[Live_used++] = i;
}

static void on_free(const volatile void *p) {
    if (!Running || p == nullptr) return;
    for (size_t i = live_slot(p); Live[i].input == Input_number; i = (i + 1) & (LIVE_SLOTS - 1)) {
        if (Live[i].block == (reinterpret_cast<uintptr_t>(p) ^ ADDRESS_MASK) && !Live[i].freed) {
            Live[i].freed = 1;
            return;
        }
    }
}

// After a fatal stop: what the body still held is what a real exit would have left behind.
static void ignore_live_blocks() {
    if (Live_overflow) std::fprintf(stderr, "fuzz: too many blocks to track; leaks may be reported\n");
    for (size_t k = 0; k < Live_used; k++) {
        const live_block_t *b = &Live[Live_taken[k]];
        if (!b->freed) __lsan_ignore_object(reinterpret_cast<const void *>(b->block ^ ADDRESS_MASK));
    }
}

static void fuzz_exit_hook(int status) {
    // Any other status on a fatal stop is a fault of the learner, not of the input.
    if (status != 1 || !Running) {
        std::fprintf(stderr, "fuzz: end_program(%d) %s\n", status, Running ? "" : "outside a target");
        std::abort();
    }
    std::longjmp(Fatal_return, 1);
}

static void open_null_out() {
    // FUZZ_SHOW=1 shows the learner's output on standard error, to see why an input stops.
    Out = std::getenv("FUZZ_SHOW") != nullptr ? fdopen(dup(2), "w") : std::fopen("/dev/null", "w");
    if (Out == nullptr) {
        std::perror("fuzz: /dev/null");
        std::abort();
    }
}

void fuzz_init() {
    static int done = 0;
    if (done) return;
    done = 1;
    // close_replacement_file writes to stdout after a fatal stop: keep it quiet too.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    open_null_out();
    for (int i = 0; i < FUZZ_FILE_SLOTS; i++) {
        File_fd[i] = memfd_create("fuzz-input", 0);
        if (File_fd[i] < 0) {
            std::perror("fuzz: memfd_create");
            std::abort();
        }
        std::snprintf(File_path[i], sizeof File_path[i], "/proc/self/fd/%d", File_fd[i]);
    }
    set_default_settings();
    Exit_hook = fuzz_exit_hook;
    size_t bytes = LIVE_SLOTS * sizeof(live_block_t) + LIVE_SLOTS / 2 * sizeof(size_t);
    void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) std::abort();
    Live = static_cast<live_block_t *>(map);
    Live_taken = reinterpret_cast<size_t *>(Live + LIVE_SLOTS);
    if (__sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) == 0) {
        std::fprintf(stderr, "fuzz: cannot install the allocation hooks\n");
        std::abort();
    }
}

const char *fuzz_file(int slot, const uint8_t *data, size_t size) {
    assert(slot >= 0 && slot < FUZZ_FILE_SLOTS);
    int fd = File_fd[slot];
    if (ftruncate(fd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    return File_path[slot];
}

static void reset_run() {
    // A fatal stop closes the replacement file and makes stdout Out again.
    if (Out == stdout) open_null_out();
    if (scanner_stream() != nullptr) close_scanner();
    set_default_settings();
    reset_grammar(&Process_grammar);
    reset_names();
    reset_bags();
    Error_count = 0;
}

int fuzz_one(const uint8_t *data, size_t size, void (*body)(const uint8_t *data, size_t size)) {
    fuzz_init();
    reset_run();
    // Stamp 0 marks the slots no input has used yet.
    if (++Input_number == 0) Input_number = 1;
    Live_used = 0;
    Live_overflow = 0;
    // Written between setjmp and longjmp: must not live in a register.
    volatile int fatal = 0;
    Running = 1;
    if (setjmp(Fatal_return) == 0)
        body(data, size);
    else
        fatal = 1;
    Running = 0;
    if (fatal) ignore_live_blocks();
    reset_run();
    return fatal ? 0 : 1;
}
