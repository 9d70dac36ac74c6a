// Renders any program headlessly, frame-exact, with no window and no timer.
//
//   capture PROGRAM (--frames A-B | --seconds S) [--png DIR] [--video FILE] [--jobs N]
//                   [--scale N | --fit WxH] [--share]
//   capture --list | --help | --version
//
// Frames are numbered from 1. The program draws each frame through the
// registry into its own state, where it is read; frames before the range are
// drawn but not written; DIR/PROGRAM-NNNNN.png is written for each frame of
// the range (on the threads of a png_pool), and a video gets the range at the
// program's frame rate (see video_encoder.h). Bad arguments and failures: one line on
// stderr, exit status 2, and nothing of the run left behind; SIGINT, SIGTERM
// and SIGHUP also remove what the run wrote before the process ends by that
// signal. Files of earlier runs are replaced only when the run succeeds
// (see output_files.h), and a run holds the folders it writes into
// (folder_hold). Whatever reaches the terminal from arguments or from ffmpeg
// passes through printable().
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture_options.h"
#include "frame_scale.h"
#include "output_files.h"
#include "png_pool.h"
#include "printable.h"
#include "progress.h"
#include "program_registry.h"
#include "project_version.h"
#include "video_encoder.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;

// The name the tool was started by (argv[0] without its folder: capture in
// the build, glowtros-capture installed), which its messages begin with.
std::string tool_name = "capture";

void on_stop_signal(int sig) { stop_signal = sig; }

// No SA_RESTART: a write to ffmpeg blocked on a full pipe returns at once.
void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    // A write to an ffmpeg that has quit fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit fails with EFBIG instead, which the
    // error line then names.
    std::signal(SIGXFSZ, SIG_IGN);
}

// What the run is doing, for the line an exhausted memory gives; a fixed
// buffer, since naming it must not need memory.
char step[256] = "starting";
template <typename... Args>
void set_step(const char *format, Args... args) {
    std::snprintf(step, sizeof step, format, args...);
}
// Memory set aside at start and given back when memory runs out, so that
// the clean-up and the error line have some.
char *reserve = nullptr;

struct capture_run {
    const capture_options *options;
    bool palette_pass = false;  // a GIF's first pass: the video only, no PNG files
    uint64_t number = 0;  // frame last drawn, from 1
    std::vector<made_folder> made_dirs;  // the folders the run created, outermost first
    folder_hold png_hold, video_hold;
    std::unique_ptr<png_pool> pngs;
    bool video_on = false;
    video_encoder video;
    std::string palette;  // a GIF's palette file, made by the first pass (a temporary)
    progress_meter meter;
    std::string error;
    // Made before the commit, so that nothing needs memory once the files
    // are the user's: the summary line, and what tell_if_moved says.
    std::string summary, moved_note;
    capture_run *outer = nullptr;  // the run a GIF's palette pass works for
    std::vector<uint32_t> picture;  // the frame scaled for the outputs (--scale, --fit, --share)
};

// The folder as a summary shows it, with one slash at its end.
std::string folder_text(const std::string &dir) { return dir == "/" ? dir : dir + "/"; }

std::string png_path(const capture_options &o, uint64_t number) {
    return folder_text(o.png_dir) + frame_file_name(o.program->name, number, o.last);
}

// The frames done: those before the range once rendered, those of the range
// once every output has them (a PNG file when it is written, a video's
// frame when ffmpeg's pipe has taken it).
uint64_t frames_done(const capture_run &run) {
    const uint64_t before = run.options->first - 1;
    if (run.number <= before) return run.number;
    uint64_t in_range = run.number - before;
    if (run.pngs) in_range = std::min(in_range, run.pngs->written());
    if (run.video_on) in_range = std::min(in_range, run.video.frames);
    return before + in_range;
}

// Frame run.number, just drawn, to the outputs once it is in the range,
// scaled into their picture where one is asked for.
void write_frame(capture_run &run, const uint32_t *frame) {
    if (run.number >= run.options->first) {
        if (!run.picture.empty()) {
            const program_entry &p = *run.options->program;
            scale_frame(frame, p.width, p.height, run.options->picture, run.picture.data());
            frame = run.picture.data();
        }
        if (run.pngs) {
            run.error = run.pngs->submit(frame, run.number);
            if (!run.error.empty()) return;
        }
        if (run.video_on) run.error = video_write(run.video, frame);
    }
    progress_update(run.meter, frames_done(run));
}

// The PNG files went into the folder the run holds, through its descriptor:
// if the path leads elsewhere by now, says so (that folder was left alone).
std::string moved_text(const capture_run &run) {
    const std::string dir = printable(run.options->png_dir);
    return tool_name + ": '" + dir + "' no longer leads to the folder this run wrote into; only that folder was " +
           "changed, what is at '" + dir + "' now was left alone\n";
}
void tell_if_moved(const capture_run &run) {
    if (run.png_hold.fd() >= 0 && !run.png_hold.holds(run.options->png_dir))
        std::fputs(run.moved_note.empty() ? moved_text(run).c_str() : run.moved_note.c_str(), stderr);
}

// Removes everything the run wrote, and what the run it works for wrote.
void discard_output(capture_run &run) {
    progress_clear(run.meter);
    video_discard(run.video);
    run.video_on = false;
    if (run.pngs) {
        run.pngs->discard();
        tell_if_moved(run);
    }
    remove_made_folders(run.made_dirs);
    if (!run.palette.empty()) unlink(run.palette.c_str());
    if (run.outer) discard_output(*run.outer);
}

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", tool_name.c_str(), printable(message).c_str());
    std::exit(2);
}

[[noreturn]] void fail_run(capture_run &run, const std::string &message) {
    discard_output(run);
    if (stop_signal) {
        const int sig = stop_signal;
        const char *name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
        std::fprintf(stderr, "%s: interrupted by %s; removed the partial output\n", tool_name.c_str(), name);
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    fail(message);
}

// Memory ran out before the run began: one line, made without memory.
[[noreturn]] void out_of_memory_at_start() {
    delete[] reserve;
    reserve = nullptr;
    std::fprintf(stderr, "%s: out of memory while %s\n", tool_name.c_str(), step);
    std::exit(2);
}

// Memory ran out (std::bad_alloc, wherever it was thrown): one line naming
// the step, and nothing of the run left.
[[noreturn]] void out_of_memory(capture_run &run) {
    delete[] reserve;
    reserve = nullptr;
    fail_run(run, std::string("out of memory while ") + step);
}

void list_programs() {
    for (const program_entry &p : all_programs())
        std::printf("%-12s %dx%d  %g frames/s\n", p.name, p.width, p.height, p.frames_per_second);
}

// What went to stdout must have arrived: a full disk or a closed pipe there
// is a failure too.
int end_stdout(const char *what) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail(std::string("cannot write ") + what + ": " + std::strerror(errno));
    return 0;
}

// DIR exists (made, with every missing folder above it, if need be) and is
// writable.
void prepare_png_dir(capture_run &run) {
    const std::string &dir = run.options->png_dir;
    for (size_t end = dir.find_first_not_of('/'); end != std::string::npos;) {
        end = dir.find('/', end);
        const std::string level = dir.substr(0, end);
        if (!make_folder(run.made_dirs, level)) {
            const int err = errno;
            struct stat st;
            if (err != EEXIST) fail_run(run, "cannot create folder '" + level + "': " + std::strerror(err));
            if (stat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail_run(run, "'" + level + "' is not a folder");
        }
        if (end != std::string::npos) end = dir.find_first_not_of('/', end);
    }
    if (access(dir.c_str(), W_OK) != 0) fail_run(run, "folder '" + dir + "' is not writable");
    const std::string problem = run.png_hold.take(dir, true);
    if (!problem.empty()) fail_run(run, problem);
}

// The video's folder, unless the run holds it already for its PNG files.
void hold_video_folder(capture_run &run) {
    const std::string dir = folder_of(run.options->video_path);
    if (run.png_hold.holds(dir)) return;
    const std::string problem = run.video_hold.take(dir, false);
    // A folder that cannot be opened is told of by the video's own errors.
    if (!problem.empty() && problem.rfind("cannot open", 0) != 0) fail_run(run, problem);
}

// What was written, then the speed: the program's frames (pre-roll
// included) per second of wall time, and that against the program's own
// rate.
std::string summary_text(const capture_run &run, double seconds) {
    const capture_options &o = *run.options;
    const double fps = o.program->frames_per_second;
    const double rate = seconds > 0 ? static_cast<double>(run.number) / seconds : 0.0;
    std::string what;
    char text[160];
    if (!o.video_path.empty()) what = printable(o.video_path);
    if (run.pngs) {
        std::snprintf(text, sizeof text, "%llu PNG files in ", static_cast<unsigned long long>(run.pngs->written()));
        what += (what.empty() ? text : std::string(" and ") + text) + printable(folder_text(o.png_dir));
    }
    std::snprintf(text, sizeof text, "%s frames %llu-%llu, %dx%d", o.program->name,
                  static_cast<unsigned long long>(o.first), static_cast<unsigned long long>(o.last), o.program->width,
                  o.program->height);
    std::string details = text;
    if (!is_frame_itself(o.picture, o.program->width, o.program->height)) {
        std::snprintf(text, sizeof text, " at %dx in %dx%d", o.picture.factor, o.picture.width, o.picture.height);
        details += text;
    }
    if (!o.video_path.empty()) {
        std::snprintf(text, sizeof text, ", %.1f s at %g frames/s", static_cast<double>(o.last - o.first + 1) / fps,
                      video_rate(o.format, fps));
        details += text;
    }
    std::snprintf(text, sizeof text, ") in %.1f s: %.0f frames/s, %.1fx real time\n", seconds, rate, rate / fps);
    return tool_name + ": wrote " + what + " (" + details + text;
}

// Renders the program from its start through the last frame of the range
// into the run's outputs: the video in `format` (with `palette` for a GIF),
// and the PNG files unless this is a palette pass. A failure ends the
// process through fail_run.
void render_pass(capture_run &run, video_format format, const std::string &video_path, const std::string &palette,
                 std::chrono::steady_clock::time_point started) {
    const capture_options &o = *run.options;
    if (!video_path.empty()) {
        set_step("starting ffmpeg for %s", printable(o.video_path).c_str());
        const std::string error = video_open(run.video, video_path, format, o.picture.width, o.picture.height,
                                             o.program->frames_per_second, &stop_signal, palette, o.video_path);
        if (!error.empty()) fail_run(run, error);
        run.video_on = true;
    }
    // A GIF renders every frame twice: the bar counts both passes.
    const bool gif = o.format == video_format::gif;
    const std::string label = o.video_path.empty() ? folder_text(o.png_dir) : base_of(o.video_path);
    progress_begin(run.meter, printable(label) + (gif ? " (2 passes)" : ""), gif ? 2 * o.last : o.last,
                   format == video_format::gif ? o.last : 0, started, isatty(STDERR_FILENO) == 1);

    if (!is_frame_itself(o.picture, o.program->width, o.program->height))
        run.picture.resize(static_cast<size_t>(o.picture.width) * static_cast<size_t>(o.picture.height));
    set_step("making the program %s", o.program->name);
    program_instance program(*o.program);
    program.prepare();
    // After the program, so that the pool's threads take only the memory
    // the program leaves.
    if (!o.png_dir.empty() && !run.palette_pass) {
        set_step("starting the PNG writers for %s", printable(folder_text(o.png_dir)).c_str());
        run.pngs = std::make_unique<png_pool>(
            o.jobs, o.picture.width, o.picture.height, [&o](uint64_t n) { return png_path(o, n); }, &stop_signal,
            [&run] { progress_update(run.meter, frames_done(run)); }, run.png_hold.fd());
    }
    set_step("rendering %s", o.program->name);
    while (run.number < o.last && run.error.empty() && !stop_signal) {
        ++run.number;
        program.draw();
        write_frame(run, program.frame().data());
    }
    set_step("finishing %s", printable(label).c_str());
    if (!run.error.empty() || stop_signal) fail_run(run, run.error);
    if (run.pngs) {
        const std::string error = run.pngs->finish();
        if (!error.empty()) fail_run(run, error);
    }
    if (run.video_on) {
        const std::string error = video_finish(run.video);
        if (!error.empty()) fail_run(run, error);
    }
    if (!run.palette_pass) {
        run.summary = summary_text(run, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        run.moved_note = moved_text(run);
    }
    // Every output is whole: only now are files of earlier runs replaced.
    if (run.pngs) {
        const std::string error = run.pngs->commit();
        if (!error.empty()) fail_run(run, error);
    }
    if (run.video_on) {
        const std::string error = video_commit(run.video);
        run.video_on = false;
        if (!error.empty()) fail_run(run, error);  // the PNG files of earlier runs go back
    }
    if (run.pngs) run.pngs->settle();
    progress_clear(run.meter);
    tell_if_moved(run);
}

// A GIF's first pass: a fresh instance of the program renders the range
// into the palette file, and the second pass then starts another fresh
// instance. A failure here also removes what the outer run made.
void make_gif_palette(capture_run &run, std::chrono::steady_clock::time_point started) {
    const capture_options &o = *run.options;
    const int fd = create_temporary_beside(o.video_path, run.palette);
    if (fd < 0) {
        run.palette.clear();
        fail_run(run, "cannot write '" + o.video_path + "': " + std::strerror(errno));
    }
    close(fd);
    capture_run pass{};
    pass.options = &o;
    pass.palette_pass = true;
    pass.outer = &run;
    try {
        render_pass(pass, video_format::gif_palette, run.palette, {}, started);
    } catch (const std::bad_alloc &) {
        out_of_memory(pass);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Memory for the clean-up and the line when memory runs out, set aside
    // before anything else.
    reserve = new (std::nothrow) char[1 << 20];
    if (!reserve) out_of_memory_at_start();
    capture_options options;
    try {
        if (argc > 0 && argv[0] && !base_of(argv[0]).empty()) tool_name = printable(base_of(argv[0]));
        set_step("%s", "reading the command line");
        const std::string problem = parse_capture_options(argc, argv, options);
        if (!problem.empty()) fail(problem);
        if (options.what == capture_options::action::help) {
            std::fputs(capture_usage(argv[0]).c_str(), stdout);
            return end_stdout("the help");
        }
        if (options.what == capture_options::action::version) {
            std::printf("%s (%s) %s\n", tool_name.c_str(), PROJECT_NAME_TEXT, PROJECT_VERSION_TEXT);
            return end_stdout("the version");
        }
        if (options.what == capture_options::action::list) {
            list_programs();
            return end_stdout("the list");
        }
    } catch (const std::bad_alloc &) {
        out_of_memory_at_start();
    }

    const auto started = std::chrono::steady_clock::now();
    catch_stop_signals();
    capture_run run{};
    run.options = &options;
    try {
        set_step("preparing folder %s", printable(options.png_dir).c_str());
        if (!options.png_dir.empty()) prepare_png_dir(run);
        if (!options.video_path.empty()) hold_video_folder(run);
        if (options.format == video_format::gif) make_gif_palette(run, started);
        render_pass(run, options.format, options.video_path, run.palette, started);
        if (!run.palette.empty()) unlink(run.palette.c_str());
        std::fputs(run.summary.c_str(), stderr);
    } catch (const std::bad_alloc &) {
        out_of_memory(run);
    }
    return 0;
}
