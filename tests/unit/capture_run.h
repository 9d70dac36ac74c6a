#pragma once
// Running the capture tool (or any program) from a test as users run it:
// started with its output in files, waited for with a limit, and what it
// leaves in a folder compared file by file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_tool_command.h"
#include "scratch_folder.h"

extern char **environ;

namespace capture_test {

namespace fs = std::filesystem;

struct run_result {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

inline std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a program by its path (or by name on the PATH) with stdout and
// stderr going to files in `io` (stdout to `stdout_path` instead when
// given, stderr to `stderr_path`); PATH replaced when `path_env` is given.
inline pid_t start(const std::vector<std::string> &args, const scratch &io, const std::string &path_env = {},
            const std::string &stdout_path = {}, const std::string &stderr_path = {}) {
    std::vector<std::string> all = args;
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char **e = environ; *e; ++e)
        if (path_env.empty() || std::string_view(*e).substr(0, 5) != "PATH=") env_text.push_back(*e);
    if (!path_env.empty()) env_text.push_back("PATH=" + path_env);
    std::vector<char *> env;
    for (std::string &e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = stdout_path.empty() ? io / "stdout" : stdout_path;
    const std::string err = stderr_path.empty() ? io / "stderr" : stderr_path;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

inline run_result finish(pid_t pid, const scratch &io) {
    run_result r;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = read_file(io.path() / "stdout");
    r.err = read_file(io.path() / "stderr");
    return r;
}

inline run_result run(const std::vector<std::string> &args, const std::string &path_env = {},
               const std::string &stdout_path = {}) {
    scratch io;
    return finish(start(args, io, path_env, stdout_path), io);
}

// Waits up to `seconds` for the process to end; then kills it. The result
// of a process that had to be killed has signal SIGKILL and `hung` set.
struct timed_result : run_result {
    bool hung = false;
};
inline timed_result finish_within(pid_t pid, const scratch &io, int seconds) {
    timed_result r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.hung = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const run_result done = [&] {
        run_result d;
        if (WIFEXITED(status)) d.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) d.signal = WTERMSIG(status);
        d.out = read_file(io.path() / "stdout");
        d.err = read_file(io.path() / "stderr");
        return d;
    }();
    static_cast<run_result &>(r) = done;
    return r;
}

// Whether the process has ended: gone, or a zombie nobody has reaped yet.
inline bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t paren = text.rfind(')');
    return paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
}

// A command of the build's programs: in a cross build under the emulator
// the tests themselves run under (qemu-user does not start a foreign
// program for an emulated one).
inline std::vector<std::string> emulated(std::vector<std::string> args) {
    const std::vector<std::string> emulator = {CAPTURE_TOOL_EMULATOR};
    args.insert(args.begin(), emulator.begin(), emulator.end());
    return args;
}

inline std::vector<std::string> capture(std::vector<std::string> args) {
    args.insert(args.begin(), CAPTURE_TOOL);
    return emulated(std::move(args));
}

// The capture tool's arguments with "@" at the start of one standing for
// the folder `out`.
inline std::vector<std::string> in_folder(const std::vector<std::string> &args, const scratch &out) {
    std::vector<std::string> all;
    for (const std::string &a : args) all.push_back(a[0] == '@' ? out.path().string() + a.substr(1) : a);
    return all;
}


// Each file of a folder (hidden ones too) by name: its inode and bytes.
inline std::map<std::string, std::pair<ino_t, std::string>> snapshot(const fs::path &dir) {
    std::map<std::string, std::pair<ino_t, std::string>> files;
    for (const std::string &name : entries(dir)) {
        struct stat st {};
        lstat((dir / name).c_str(), &st);
        files[name] = {st.st_ino, read_file(dir / name)};
    }
    return files;
}

// Waits up to 20 s for a file to appear.
inline bool wait_for_file(const fs::path &file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
}

// A stand-in ffmpeg in `bin`: a shell script whose body gets the output
// file (the last argument, without "file:") as $out.
inline void write_fake_ffmpeg(const scratch &bin, const std::string &body) {
    std::ofstream script(bin / "ffmpeg");
    script << "#!/bin/sh\n"
              "for a; do out=$a; done\n"
              "out=${out#file:}\n"
           << body << "\n";
    script.close();
    chmod((bin / "ffmpeg").c_str(), 0755);
}

}  // namespace capture_test
