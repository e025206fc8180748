// fake_learner.cpp -- stands in for the learner in the launcher's tests: writes every argument
// it received, one "arg N: <text>" line each, into the file named by its -o argument. With an
// argument -Zskip it writes nothing, as a learner that never opened its output would; with
// -Zlong it adds 70000 characters of output.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    const char *out_path = nullptr;
    bool skip = false, lots = false;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "-o", 2) == 0) out_path = argv[i] + 2;
        if (std::strcmp(argv[i], "-Zskip") == 0) skip = true;
        if (std::strcmp(argv[i], "-Zlong") == 0) lots = true;
    }
    if (out_path == nullptr || skip) return 3;
    FILE *out = std::fopen(out_path, "w");
    if (out == nullptr) return 4;
    for (int i = 0; i < argc; i++) std::fprintf(out, "arg %d: <%s>\n", i, argv[i]);
    if (lots)
        for (int i = 0; i < 1000; i++) std::fprintf(out, "%069d\n", i);
    std::fclose(out);
    return 5;  // the launcher must not care
}
