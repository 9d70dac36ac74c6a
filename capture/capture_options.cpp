#include "capture_options.h"

#include "output_files.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {


bool parse_number(std::string_view text, uint64_t &out) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return true;
}

// "A-B" or "N" (the one frame N), 1 <= A <= B.
bool parse_range(std::string_view text, uint64_t &first, uint64_t &last) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!parse_number(text, first)) return false;
        last = first;
    } else if (!parse_number(text.substr(0, dash), first) || !parse_number(text.substr(dash + 1), last)) {
        return false;
    }
    return first >= 1 && first <= last && last <= max_frame;
}

// Plain decimal seconds: digits with at most one point ("20", "2.5", ".5").
// No signs, exponents, "inf" or "nan", so every accepted text is a finite
// duration of at least 0.
bool parse_seconds(std::string_view text, double &out) {
    if (text.empty() || text.size() > 20) return false;
    int digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.') ++points;
        else return false;
    }
    if (digits == 0 || points > 1) return false;
    return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc{};
}

std::string known_programs() {
    std::string names;
    for (const program_entry &p : all_programs()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

}  // namespace

int default_jobs(int processors) { return std::clamp(processors, 1, max_default_jobs); }

int usable_processors() {
    // The mask grows until it holds every processor the kernel knows.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (!set) return 1;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return std::max(count, 1);
        if (errno != EINVAL) return 1;
    }
    return 1;
}

std::string parse_capture_options(int argc, const char *const *argv, capture_options &out) {
    out = capture_options{};
    const std::string tool = argc > 0 && argv[0] && *argv[0] ? base_of(argv[0]) : "capture";
    const std::string see_help = " (see " + tool + " --help)";
    out.jobs = default_jobs(usable_processors());
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out.what = capture_options::action::help;
            return {};
        }
        if (arg == "--version") {
            out.what = capture_options::action::version;
            return {};
        }
    }
    if (argc < 2) return std::string("no program given") + see_help;
    const std::string_view name = argv[1];
    if (name == "--list") {
        if (argc > 2) return "--list takes no other arguments, got '" + std::string(argv[2]) + "'";
        out.what = capture_options::action::list;
        return {};
    }
    if (name.starts_with("-")) return "no program given before '" + std::string(name) + "'" + see_help;
    out.program = find_program(name);
    if (!out.program) return "unknown program '" + std::string(name) + "' (known: " + known_programs() + ")";

    std::string frames, seconds, jobs;
    bool have_frames = false, have_seconds = false, have_jobs = false, have_png = false, have_video = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        struct option {
            const char *name;
            std::string *value;
            bool *given;
        };
        const option options[] = {{"--frames", &frames, &have_frames},
                                  {"--seconds", &seconds, &have_seconds},
                                  {"--png", &out.png_dir, &have_png},
                                  {"--video", &out.video_path, &have_video},
                                  {"--jobs", &jobs, &have_jobs}};
        const option *o = std::find_if(std::begin(options), std::end(options),
                                       [&](const option &candidate) { return arg == candidate.name; });
        if (o == std::end(options)) return "unknown option '" + std::string(arg) + "'" + see_help;
        if (*o->given) return std::string(arg) + " given twice";
        if (i + 1 >= argc) return std::string(arg) + " needs a value";
        *o->value = argv[++i];
        *o->given = true;
    }

    if (have_frames && have_seconds) return "give either --frames or --seconds, not both";
    if (!have_frames && !have_seconds) return std::string("no --frames or --seconds given") + see_help;
    if (have_frames && !parse_range(frames, out.first, out.last))
        return "bad frame range '" + frames + "': expected A-B with 1 <= A <= B, or one frame number";
    if (have_seconds) {
        double s = 0;
        if (!parse_seconds(seconds, s)) return "bad duration '" + seconds + "': expected seconds such as 20 or 2.5";
        const double count = std::round(s * out.program->frames_per_second);
        if (count < 1) return "bad duration '" + seconds + "': shorter than one frame";
        if (count > static_cast<double>(max_frame)) return "bad duration '" + seconds + "': too long";
        out.first = 1;
        out.last = static_cast<uint64_t>(count);
    }

    if (have_jobs) {
        uint64_t n = 0;
        if (!parse_number(jobs, n) || n < 1 || n > max_jobs)
            return "bad --jobs '" + jobs + "': expected a number from 1 to " + std::to_string(max_jobs);
        out.jobs = static_cast<int>(n);
    }

    if (have_png && out.png_dir.empty()) return "--png needs a folder, not ''";
    out.png_dir = without_trailing_slashes(out.png_dir);
    if (have_video && out.video_path.empty()) return "--video needs a file, not ''";
    if (out.png_dir.empty() && out.video_path.empty())
        return std::string("no output given: --png DIR and/or --video FILE") + see_help;
    if (!out.video_path.empty()) {
        out.format = video_format_of(out.video_path);
        if (out.format == video_format::none)
            return "unknown video extension of '" + out.video_path + "': use .mp4, .webm or .gif";
    }
    return {};
}

std::string capture_usage(const char *argv0) {
    const std::string name = argv0 && *argv0 ? base_of(argv0) : "capture";
    std::string text =
        "Renders a program headlessly, frame-exact, with no window and no timer.\n"
        "\n"
        "usage: @ PROGRAM (--frames A-B | --seconds S)\n"
        "                 [--png DIR] [--video FILE] [--jobs N]\n"
        "       @ --list\n"
        "       @ --help | --version\n"
        "\n"
        "  --frames A-B   frames A to B, numbered from 1 (or one frame: --frames N);\n"
        "                 the frames before A are rendered but not written\n"
        "  --seconds S    the first S seconds: frames 1 to round(S x frame rate)\n"
        "  --png DIR      write DIR/PROGRAM-NNNNN.png for every frame (DIR is created,\n"
        "                 with any missing folders above it); the numbers have as many\n"
        "                 digits as the last one, at least five, so the names sort\n"
        "  --video FILE   encode the frames with ffmpeg at the program's frame rate;\n"
        "                 the extension picks the format:\n"
        "                   .mp4   H.264 lossless in RGB: every pixel exact\n"
        "                   .webm  VP9 4:4:4, near-lossless, no chroma subsampling\n"
        "                   .gif   one palette made for the clip, no dithering, at 50\n"
        "                          frames/s (GIF counts time in 1/100 s): exact for a\n"
        "                          clip of at most 256 colours; meant for short clips\n"
        "  --jobs N       encode the PNG files on N threads (1 to #) while the next\n"
        "                 frames are rendered (default: one per processor this\n"
        "                 process may use, at most %); 1: in turn with rendering, on\n"
        "                 one thread; fewer where memory is short\n"
        "  --list         the programs with their frame sizes and rates\n"
        "\n"
        "examples:\n"
        "  @ starwave --seconds 20 --video starwave.mp4\n"
        "  @ glowwave --frames 300-420 --png frames/\n"
        "\n"
        "Both outputs may be given at once; each option at most once. On a terminal a\n"
        "progress bar counts the frames written; at the end one summary line. Errors\n"
        "are one line on stderr with exit status 2; a failed or interrupted run\n"
        "leaves none of its files behind, and a file of an earlier run is replaced\n"
        "only once the new one is complete. A second run into a folder that a run\n"
        "is writing PNG files into is refused.\n";
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + name.size()))
        text.replace(at, 1, name);
    text.replace(text.find('#'), 1, std::to_string(max_jobs));
    text.replace(text.find('%'), 1, std::to_string(max_default_jobs));
    return text;
}
