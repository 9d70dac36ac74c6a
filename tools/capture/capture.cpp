// Renders any program headlessly, frame-exact, with no window and no timer.
//
//   capture PROGRAM (--frames A-B | --seconds S) [--png DIR] [--video FILE]
//   capture --list | --help
//
// Frames are numbered from 1. Frames before the range are rendered but not
// written; DIR/PROGRAM-NNNNN.png is written for each frame of the range, and
// a video gets the range at the program's frame rate (see video_encoder.h).
// Bad arguments and failures: one line on stderr, exit status 2, and nothing
// of the run left behind; SIGINT, SIGTERM and SIGHUP also remove what the run
// wrote before the process ends by that signal.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture_options.h"
#include "fbcapture.h"
#include "png_writer.h"
#include "progress.h"
#include "program_registry.h"
#include "video_encoder.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int sig) { stop_signal = sig; }

// No SA_RESTART: a write to ffmpeg blocked on a full pipe returns at once.
void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    // A write to an ffmpeg that has quit fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
}

struct capture_run {
    const capture_options *options;
    bool palette_pass = false;  // a GIF's first pass: the video only, no PNG files
    uint64_t number = 0;  // frame now being rendered, from 1
    std::vector<std::string> written;
    bool made_dir = false;
    bool video_on = false;
    video_encoder video;
    std::string palette;  // a GIF's palette file, made by the first pass
    progress_meter meter;
    std::string error;
    capture_run *outer = nullptr;  // the run a GIF's palette pass works for
};

void capture_sink(void *context, const uint32_t *frame, int32_t width, int32_t height) {
    auto &run = *static_cast<capture_run *>(context);
    const capture_options &o = *run.options;
    ++run.number;
    if (run.video_on) progress_update(run.meter, run.number);
    if (run.number < o.first || run.number > o.last || !run.error.empty() || stop_signal) return;
    if (width != o.program->width || height != o.program->height) {
        run.error = "the program opened a " + std::to_string(width) + "x" + std::to_string(height) +
                    " frame, not the registered " + std::to_string(o.program->width) + "x" +
                    std::to_string(o.program->height);
        return;
    }
    if (!o.png_dir.empty() && !run.palette_pass) {
        char name[32];
        std::snprintf(name, sizeof name, "-%05llu.png", static_cast<unsigned long long>(run.number));
        const std::string path = o.png_dir + "/" + o.program->name + name;
        run.error = write_png(path, frame, width, height);
        if (!run.error.empty()) return;
        run.written.push_back(path);
    }
    if (run.video_on) run.error = video_write(run.video, frame);
}

// Removes everything the run wrote, and what the run it works for wrote.
void discard_output(capture_run &run) {
    progress_clear(run.meter);
    if (run.video_on) video_discard(run.video);
    run.video_on = false;
    for (const std::string &path : run.written) std::remove(path.c_str());
    if (run.made_dir) rmdir(run.options->png_dir.c_str());
    if (!run.palette.empty()) unlink(run.palette.c_str());
    if (run.outer) discard_output(*run.outer);
}

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "capture: %s\n", message.c_str());
    std::exit(2);
}

[[noreturn]] void fail_run(capture_run &run, const std::string &message) {
    discard_output(run);
    if (stop_signal) {
        const int sig = stop_signal;
        const char *name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
        std::fprintf(stderr, "capture: interrupted by %s; removed the partial output\n", name);
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    fail(message);
}

void list_programs() {
    for (const program_entry &p : all_programs())
        std::printf("%-12s %dx%d  %g frames/s\n", p.name, p.width, p.height, p.frames_per_second);
}

// DIR exists (made if need be) and is writable.
void prepare_png_dir(capture_run &run) {
    const std::string &dir = run.options->png_dir;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0777) != 0) fail("cannot create folder '" + dir + "': " + std::strerror(errno));
        run.made_dir = true;
    } else if (!S_ISDIR(st.st_mode)) {
        fail("'" + dir + "' is not a folder");
    }
    if (access(dir.c_str(), W_OK) != 0) fail_run(run, "folder '" + dir + "' is not writable");
}

std::string base_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renders the program from its start through the last frame of the range
// into the run's outputs: the video in `format` (with `palette` for a GIF),
// and the PNG files unless this is a palette pass. A failure ends the
// process through fail_run.
void render_pass(capture_run &run, video_format format, const std::string &video_path, const std::string &palette,
                 std::chrono::steady_clock::time_point started) {
    const capture_options &o = *run.options;
    if (!video_path.empty()) {
        const std::string error = video_open(run.video, video_path, format, o.program->width, o.program->height,
                                             o.program->frames_per_second, &stop_signal, palette);
        if (!error.empty()) fail_run(run, error);
        run.video_on = true;
        // A GIF renders every frame twice: the bar counts both passes.
        const bool gif = o.format == video_format::gif;
        progress_begin(run.meter, base_name(o.video_path) + (gif ? " (2 passes)" : ""), gif ? 2 * o.last : o.last,
                       format == video_format::gif ? o.last : 0, started, isatty(STDERR_FILENO) == 1);
    }
    const fbcapture_session capture(capture_sink, &run);
    program_instance program(*o.program);
    if (!program.start()) fail_run(run, "the program's framebuffer did not open");
    while (run.number < o.last && run.error.empty() && !stop_signal) program.step();
    if (!run.error.empty() || stop_signal) fail_run(run, run.error);
    if (run.video_on) {
        const std::string error = video_finish(run.video);
        if (!error.empty()) fail_run(run, error);
        run.video_on = false;
        progress_clear(run.meter);
    }
}

// A GIF's first pass: a fresh instance of the program renders the range
// into the palette file, and the second pass then starts another fresh
// instance. A failure here also removes what the outer run made.
void make_gif_palette(capture_run &run, std::chrono::steady_clock::time_point started) {
    const capture_options &o = *run.options;
    const size_t slash = o.video_path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "./" : o.video_path.substr(0, slash + 1);
    run.palette = dir + "." + base_name(o.video_path) + ".palette-" + std::to_string(getpid()) + ".png";
    capture_run pass{};
    pass.options = &o;
    pass.palette_pass = true;
    pass.outer = &run;
    render_pass(pass, video_format::gif_palette, run.palette, {}, started);
}

// The speed is the program's frames (pre-roll included) per second of
// wall time, and that against the program's own rate.
void print_summary(const capture_run &run, double seconds) {
    const capture_options &o = *run.options;
    const double fps = o.program->frames_per_second;
    const double rate = seconds > 0 ? static_cast<double>(run.number) / seconds : 0.0;
    std::fprintf(stderr, "capture: wrote %s (%s frames %llu-%llu, %dx%d, %.1f s at %g frames/s) in %.1f s: "
                 "%.0f frames/s, %.1fx real time\n",
                 o.video_path.c_str(), o.program->name, static_cast<unsigned long long>(o.first),
                 static_cast<unsigned long long>(o.last), o.program->width, o.program->height,
                 static_cast<double>(o.last - o.first + 1) / fps, video_rate(o.format, fps), seconds, rate,
                 rate / fps);
}

}  // namespace

int main(int argc, char **argv) {
    capture_options options;
    const std::string problem = parse_capture_options(argc, argv, options);
    if (!problem.empty()) fail(problem);
    if (options.what == capture_options::action::help) {
        std::fputs(capture_usage(), stdout);
        return 0;
    }
    if (options.what == capture_options::action::list) {
        list_programs();
        return 0;
    }

    const auto started = std::chrono::steady_clock::now();
    catch_stop_signals();
    capture_run run{};
    run.options = &options;
    if (!options.png_dir.empty()) prepare_png_dir(run);
    if (options.format == video_format::gif) make_gif_palette(run, started);
    render_pass(run, options.format, options.video_path, run.palette, started);
    if (!run.palette.empty()) unlink(run.palette.c_str());
    if (!options.video_path.empty())
        print_summary(run, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}
