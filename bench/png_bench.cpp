// The capture tool's PNG files against ffmpeg's PNG encoder on the same
// frames, both on every processor this process may use: the size of each
// program's PNG set (at most ffmpeg's) and the speed (at least 1.5 times
// ffmpeg's). Each repetition runs both, in alternating order (A B, B A, ...)
// as this machine's processors run at two speeds; the speed line is the
// median over the repetitions of ffmpeg's time divided by the tool's.
//
// The tool's run renders and encodes (capture PROGRAM --png DIR --jobs P);
// ffmpeg reads the same frames, rendered here beforehand, as raw pixels
// (ffmpeg -f rawvideo -pix_fmt bgr0 -i RAW -pix_fmt rgb24 DIR/%05d.png), so
// its time has no rendering and no PNG decoding in it. Its files are those
// that re-encoding the tool's PNG files with ffmpeg gives.
//
//   bench_png [--frames=N] [--tool=PATH] [PROGRAM...]
//     N: 313 by default; --benchmark_repetitions=R sets the repetitions
//     (5 by default), other --benchmark_ flags are ignored
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_runner.h"
#include "program_registry.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr double size_limit = 1.0;   // the tool's bytes / ffmpeg's, at most
constexpr double speed_limit = 1.5;  // ffmpeg's time / the tool's, at least

// Runs argv[0] found on PATH, its output and errors into /dev/null; the
// seconds it took, or a negative value when it failed.
double timed_run(const std::vector<std::string> &args) {
    std::vector<std::string> all = args;
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = clock_type::now();
    pid_t pid;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

uint64_t bytes_in(const fs::path &dir) {
    uint64_t total = 0;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// Frames 1 to n of the program as raw 0x00RRGGBB pixels in `file`; its
// frame size in width and height. False when the file could not be written.
bool render_raw(const program_entry &p, long n, const fs::path &file, int32_t &width, int32_t &height) {
    FILE *out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    program_instance program(p);
    program.prepare();
    bool ok = true;
    for (long k = 0; ok && k < n; ++k) {
        program.draw();
        ok = std::fwrite(program.frame().data(), sizeof(uint32_t), program.frame().size(), out) == program.frame().size();
    }
    ok = std::fclose(out) == 0 && ok;
    width = p.width;
    height = p.height;
    return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    long frames = 313;
    int repetitions = 5;
    std::string tool;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--frames=", 0) == 0) {
            frames = std::atol(a.c_str() + 9);
        } else if (a.rfind("--tool=", 0) == 0) {
            tool = a.substr(7);
        } else if (a.rfind("--benchmark_repetitions=", 0) == 0) {
            repetitions = std::atoi(a.c_str() + 24);
        } else if (a.rfind("--benchmark_", 0) == 0) {
        } else if (a[0] != '-' && find_program(a.c_str())) {
            only.push_back(a);
        } else {
            std::fprintf(stderr, "bench_png: unknown argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (frames < 1 || repetitions < 1) {
        std::fprintf(stderr, "bench_png: --frames and --benchmark_repetitions need a count above 0\n");
        return 2;
    }
    if (tool.empty()) tool = built_capture_tool();
    cpu_set_t cpus;
    const int processors = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    char temp_template[] = "/tmp/bench_png.XXXXXX";
    if (!mkdtemp(temp_template)) {
        std::perror("bench_png: mkdtemp");
        return 2;
    }
    const fs::path scratch = temp_template;
    std::printf("%ld frames a run, %d repetitions, both on %d processors (capture --jobs %d, ffmpeg's own threads)\n",
                frames, repetitions, processors, processors);
    std::printf("%-10s %12s %12s %8s %10s %10s %8s\n", "program", "PNG bytes", "ffmpeg's", "x size", "ours (s)",
                "ffmpeg (s)", "x speed");
    struct result {
        std::string name;
        double size_ratio, speed_ratio;
    };
    std::vector<result> results;
    int status = 0;
    for (const program_entry &p : all_programs()) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
        const fs::path raw = scratch / (std::string(p.name) + ".raw");
        int32_t width = 0, height = 0;
        if (!render_raw(p, frames, raw, width, height)) {
            std::printf("%-10s failed to render\n", p.name);
            status = 1;
            continue;
        }
        const fs::path ours = scratch / "ours", theirs = scratch / "ffmpeg";
        const std::vector<std::string> capture = {tool,    p.name,        "--frames", "1-" + std::to_string(frames),
                                                  "--png", ours.string(), "--jobs",   std::to_string(processors)};
        const std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt",
                                                 "bgr0", "-s", std::to_string(width) + "x" + std::to_string(height),
                                                 "-i", raw.string(), "-pix_fmt", "rgb24", "-y",
                                                 (theirs / "%05d.png").string()};
        std::vector<double> our_times, their_times, ratios;
        uint64_t our_bytes = 0, their_bytes = 0;
        bool failed = false;
        for (int r = 0; r < repetitions && !failed; ++r) {
            std::error_code error;
            fs::remove_all(ours, error);
            fs::remove_all(theirs, error);
            fs::create_directories(theirs);
            double t_ours, t_theirs;
            if (r % 2 == 0) {
                t_ours = timed_run(capture);
                t_theirs = timed_run(ffmpeg);
            } else {
                t_theirs = timed_run(ffmpeg);
                t_ours = timed_run(capture);
            }
            if (t_ours < 0 || t_theirs < 0) {
                std::printf("%-10s %s failed\n", p.name, t_ours < 0 ? "the capture tool" : "ffmpeg");
                failed = true;
                break;
            }
            our_times.push_back(t_ours);
            their_times.push_back(t_theirs);
            ratios.push_back(t_theirs / t_ours);
            our_bytes = bytes_in(ours);
            their_bytes = bytes_in(theirs);
        }
        std::error_code error;
        fs::remove(raw, error);
        if (failed) {
            status = 1;
            continue;
        }
        const double size_ratio = static_cast<double>(our_bytes) / static_cast<double>(their_bytes);
        const double speed_ratio = median(ratios);
        std::printf("%-10s %12llu %12llu %8.3f %10.3f %10.3f %8.2f\n", p.name,
                    static_cast<unsigned long long>(our_bytes), static_cast<unsigned long long>(their_bytes),
                    size_ratio, median(our_times), median(their_times), speed_ratio);
        results.push_back({p.name, size_ratio, speed_ratio});
    }
    std::printf("\n");
    for (const result &r : results) {
        std::printf("%s PNG bytes / ffmpeg's: %.3f", r.name.c_str(), r.size_ratio);
        if (r.size_ratio <= size_limit)
            std::printf("; limit %.2f: %.1f%% under\n", size_limit, (1 - r.size_ratio / size_limit) * 100);
        else
            std::printf("; limit %.2f: OVER, %.3f x the limit\n", size_limit, r.size_ratio / size_limit);
        std::printf("%s ffmpeg's time / ours: %.2f", r.name.c_str(), r.speed_ratio);
        if (r.speed_ratio >= speed_limit)
            std::printf("; at least %.2f: %.0f%% over\n", speed_limit, (r.speed_ratio / speed_limit - 1) * 100);
        else
            std::printf("; at least %.2f: SHORT, %.2f x the limit\n", speed_limit, r.speed_ratio / speed_limit);
    }
    std::error_code error;
    fs::remove_all(scratch, error);
    return status;
}
