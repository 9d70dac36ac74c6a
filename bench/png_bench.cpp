// The capture tool's PNG files against ffmpeg's PNG encoder and libpng at
// its defaults on the same frames: the size of each program's PNG set (at
// most ffmpeg's and libpng's) and the speed against ffmpeg (at least 1.5
// times ffmpeg's), on one processor (capture --jobs 1, ffmpeg -threads 1)
// and on every processor this process may use. Each repetition runs the
// four, in alternating order (A B, B A, ...) as this machine's processors
// run at two speeds; a speed line is the median over the repetitions of
// ffmpeg's time divided by the tool's.
//
// The tool's run renders and encodes (capture PROGRAM --png DIR --jobs P);
// ffmpeg reads the same frames, rendered here beforehand, as raw pixels
// (ffmpeg -f rawvideo -pix_fmt bgr0 -i RAW -pix_fmt rgb24 DIR/%05d.png), so
// its time has no rendering and no PNG decoding in it. Its files are those
// that re-encoding the tool's PNG files with ffmpeg gives. libpng encodes
// the same frames here, in this process, as the frames are rendered, with
// every setting at its default (zlib's default level, the row filter of
// each row chosen by libpng's own estimate); its time, on one processor, is
// shown beside the others.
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

#include <png.h>

#include <csetjmp>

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

// The bytes of a PNG file that libpng writes at its defaults for the
// 0x00RRGGBB frame, counted, not kept; 0 when libpng fails.
struct byte_count {
    uint64_t bytes = 0;
};
void count_bytes(png_structp png, png_bytep, png_size_t n) {
    static_cast<byte_count *>(png_get_io_ptr(png))->bytes += n;
}
void no_flush(png_structp) {}

uint64_t libpng_file_size(const uint32_t *frame, int32_t width, int32_t height, std::vector<uint8_t> &row) {
    byte_count sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &sink, count_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    row.resize(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t *in = frame + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(in[x] >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return sink.bytes;
}

// Frames 1 to n of the program as raw 0x00RRGGBB pixels in `file`; its
// frame size in width and height; the bytes and the seconds libpng takes
// for them. False when the file could not be written or libpng failed.
bool render_raw(const program_entry &p, long n, const fs::path &file, int32_t &width, int32_t &height,
                uint64_t &libpng_bytes, double &libpng_seconds) {
    FILE *out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    program_instance program(p);
    program.prepare();
    bool ok = true;
    std::vector<uint8_t> row;
    libpng_bytes = 0;
    libpng_seconds = 0;
    for (long k = 0; ok && k < n; ++k) {
        program.draw();
        ok = std::fwrite(program.frame().data(), sizeof(uint32_t), program.frame().size(), out) == program.frame().size();
        const auto start = clock_type::now();
        const uint64_t bytes = libpng_file_size(program.frame().data(), p.width, p.height, row);
        libpng_seconds += std::chrono::duration<double>(clock_type::now() - start).count();
        ok = ok && bytes > 0;
        libpng_bytes += bytes;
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
    std::printf("%ld frames a run, %d repetitions; on one processor (capture --jobs 1, ffmpeg -threads 1) and on "
                "%d (capture --jobs %d, ffmpeg's own threads)\n",
                frames, repetitions, processors, processors);
    std::printf("%-10s %11s %11s %11s %8s %8s %8s %8s %8s %8s %8s\n", "program", "PNG bytes", "libpng's",
                "ffmpeg's", "x libpng", "x ffmpeg", "ours 1", "ffmpeg 1", "libpng 1", "x speed1", "x speed");
    std::printf("%-10s %11s %11s %11s %8s %8s %8s %8s %8s %8s %8s\n", "", "", "", "", "", "", "(s)", "(s)", "(s)",
                "", "");
    struct result {
        std::string name;
        double to_libpng, to_ffmpeg, speed_one, speed_all;
    };
    std::vector<result> results;
    int status = 0;
    for (const program_entry &p : all_programs()) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
        const fs::path raw = scratch / (std::string(p.name) + ".raw");
        int32_t width = 0, height = 0;
        uint64_t libpng_bytes = 0;
        double libpng_seconds = 0;
        if (!render_raw(p, frames, raw, width, height, libpng_bytes, libpng_seconds)) {
            std::printf("%-10s failed to render or to encode with libpng\n", p.name);
            status = 1;
            continue;
        }
        const fs::path ours = scratch / "ours", theirs = scratch / "ffmpeg";
        const auto capture = [&](int jobs) {
            return std::vector<std::string>{tool,    p.name,        "--frames", "1-" + std::to_string(frames),
                                            "--png", ours.string(), "--jobs",   std::to_string(jobs)};
        };
        const auto ffmpeg = [&](bool one) {
            std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt",
                                             "bgr0", "-s", std::to_string(width) + "x" + std::to_string(height),
                                             "-i", raw.string(), "-pix_fmt", "rgb24"};
            // After the input: the encoder's threads.
            if (one) args.insert(args.end(), {"-threads", "1"});
            args.insert(args.end(), {"-y", (theirs / "%05d.png").string()});
            return args;
        };
        // The tool's run and ffmpeg's, in the order of the repetition; the
        // seconds of each, negative when one failed.
        const auto pair_of_runs = [&](int r, const std::vector<std::string> &a, const std::vector<std::string> &b,
                                      double &t_ours, double &t_theirs) {
            std::error_code error;
            fs::remove_all(ours, error);
            fs::remove_all(theirs, error);
            fs::create_directories(theirs);
            if (r % 2 == 0) {
                t_ours = timed_run(a);
                t_theirs = timed_run(b);
            } else {
                t_theirs = timed_run(b);
                t_ours = timed_run(a);
            }
        };
        std::vector<double> our_times, their_times, ratios_one, ratios_all;
        uint64_t our_bytes = 0, their_bytes = 0;
        bool failed = false;
        for (int r = 0; r < repetitions && !failed; ++r) {
            double t_ours = 0, t_theirs = 0, t_ours_all = 0, t_theirs_all = 0;
            pair_of_runs(r, capture(1), ffmpeg(true), t_ours, t_theirs);
            if (t_ours >= 0 && t_theirs >= 0) pair_of_runs(r + 1, capture(processors), ffmpeg(false), t_ours_all, t_theirs_all);
            if (t_ours < 0 || t_theirs < 0 || t_ours_all < 0 || t_theirs_all < 0) {
                std::printf("%-10s %s failed\n", p.name, t_ours < 0 || t_ours_all < 0 ? "the capture tool" : "ffmpeg");
                failed = true;
                break;
            }
            our_times.push_back(t_ours);
            their_times.push_back(t_theirs);
            ratios_one.push_back(t_theirs / t_ours);
            ratios_all.push_back(t_theirs_all / t_ours_all);
            our_bytes = bytes_in(ours);
            their_bytes = bytes_in(theirs);
        }
        std::error_code error;
        fs::remove(raw, error);
        if (failed) {
            status = 1;
            continue;
        }
        const result r{p.name, static_cast<double>(our_bytes) / static_cast<double>(libpng_bytes),
                       static_cast<double>(our_bytes) / static_cast<double>(their_bytes), median(ratios_one),
                       median(ratios_all)};
        std::printf("%-10s %11llu %11llu %11llu %8.3f %8.3f %8.3f %8.3f %8.3f %8.2f %8.2f\n", p.name,
                    static_cast<unsigned long long>(our_bytes), static_cast<unsigned long long>(libpng_bytes),
                    static_cast<unsigned long long>(their_bytes), r.to_libpng, r.to_ffmpeg, median(our_times),
                    median(their_times), libpng_seconds, r.speed_one, r.speed_all);
        results.push_back(r);
    }
    std::printf("\n");
    const auto size_line = [](const result &r, const char *other, double ratio) {
        std::printf("%s PNG bytes / %s: %.3f", r.name.c_str(), other, ratio);
        if (ratio <= size_limit)
            std::printf("; limit %.2f: %.1f%% under\n", size_limit, (1 - ratio / size_limit) * 100);
        else
            std::printf("; limit %.2f: OVER, %.3f x the limit\n", size_limit, ratio / size_limit);
    };
    const auto speed_line = [](const result &r, const char *where, double ratio) {
        std::printf("%s ffmpeg's time / ours, %s: %.2f", r.name.c_str(), where, ratio);
        if (ratio >= speed_limit)
            std::printf("; at least %.2f: %.0f%% over\n", speed_limit, (ratio / speed_limit - 1) * 100);
        else
            std::printf("; at least %.2f: SHORT, %.2f x the limit\n", speed_limit, ratio / speed_limit);
    };
    for (const result &r : results) {
        size_line(r, "libpng's", r.to_libpng);
        size_line(r, "ffmpeg's", r.to_ffmpeg);
        speed_line(r, "one processor", r.speed_one);
        speed_line(r, "all", r.speed_all);
    }
    std::error_code error;
    fs::remove_all(scratch, error);
    return status;
}
