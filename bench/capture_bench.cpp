// Recording speed of the capture tool for every registered program, in the
// program's frames per second of wall time and as a multiple of the
// program's own rate (1x: as fast as the program runs live):
//   render       its frames 1 to N headlessly in this process, no output
//   png          capture --png, rendering plus one PNG file per frame
//   mp4 webm gif capture --video, rendering piped to ffmpeg and encoded
// The capture runs are the real tool (build/.../bin/capture beside this
// program), so they include ffmpeg's start and its last frames.
//
//   bench_capture [--seconds=S] [PROGRAM...]    S: 5 by default
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fbcapture.h"
#include "program_registry.h"

extern char **environ;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// Runs the capture tool; the wall time in seconds, or a negative number
// when it failed.
double time_capture(const std::string &tool, const std::vector<std::string> &args) {
    std::vector<std::string> all = {tool};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = clock_type::now();
    pid_t pid;
    const int err = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double t = seconds_since(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

void print_cell(double frames, double seconds, double rate) {
    if (seconds <= 0) {
        std::printf(" %16s", "failed");
        return;
    }
    char cell[32];
    std::snprintf(cell, sizeof cell, "%.0f (%.1fx)", frames / seconds, frames / seconds / rate);
    std::printf(" %16s", cell);
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 5;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            seconds = std::atof(argv[i] + 10);
            if (!(seconds > 0)) {
                std::fprintf(stderr, "bench_capture: --seconds needs a duration above 0\n");
                return 2;
            }
        } else {
            if (!find_program(argv[i])) {
                std::fprintf(stderr, "bench_capture: unknown program '%s'\n", argv[i]);
                return 2;
            }
            only.push_back(argv[i]);
        }
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string tool = (self.parent_path() / "capture").string();
    char temp_template[] = "/tmp/bench_capture.XXXXXX";
    const char *temp = mkdtemp(temp_template);
    if (!temp) {
        std::perror("bench_capture: mkdtemp");
        return 2;
    }
    const std::string dir = temp;

    std::printf("frames per second of wall time (x the program's own rate), %g s of each program\n\n", seconds);
    std::printf("%-10s %6s %16s %16s %16s %16s %16s\n", "program", "rate", "render", "png", "mp4", "webm", "gif");
    for (const program_entry &p : all_programs()) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
        const long frames = std::lround(seconds * p.frames_per_second);
        std::printf("%-10s %6g", p.name, p.frames_per_second);
        std::fflush(stdout);

        // Rendering alone: the baseline every output adds its cost to.
        auto start = clock_type::now();
        program_instance program(p);
        const bool started = program.start();
        for (long n = 0; started && n < frames; ++n) program.step();
        print_cell(static_cast<double>(frames), started ? seconds_since(start) : -1, p.frames_per_second);
        std::fflush(stdout);

        const std::string range = "1-" + std::to_string(frames);
        const std::string png_dir = dir + "/png-" + p.name;
        print_cell(static_cast<double>(frames), time_capture(tool, {p.name, "--frames", range, "--png", png_dir}),
                   p.frames_per_second);
        std::filesystem::remove_all(png_dir);
        for (const char *ext : {"mp4", "webm", "gif"}) {
            std::fflush(stdout);
            const std::string video = dir + "/" + p.name + "." + ext;
            print_cell(static_cast<double>(frames), time_capture(tool, {p.name, "--frames", range, "--video", video}),
                       p.frames_per_second);
            std::filesystem::remove(video);
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
