#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "support/fixture.h"

program_result run_program(const std::string &path, const std::vector<std::string> &args,
                           const std::string &dir, const std::string &stdin_text) {
    static int serial = 0;
    std::string tag = std::to_string(getpid()) + "_" + std::to_string(serial++);
    std::string in_path = write_fixture("run_in_" + tag, stdin_text);
    std::string out_path = in_path + ".out", err_path = in_path + ".err";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    program_result r;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

std::string without_stream_id(const std::string &text) {
    static const std::regex id("!!!! redirecting stdout to [^\n]* !!!!\n");
    return std::regex_replace(text, id, "!!!! redirecting stdout to ID !!!!\n");
}
