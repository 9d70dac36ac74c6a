/*
 * Turns the command line into a filled capture_options, or into one line of text saying why it is
 * refused; an empty string means success. parse_capture_options looks for help and version first,
 * then finds the program, collects the options' raw texts, and only then checks them, because a
 * duration needs the program's frame rate and the picture its frame size. The small parsers only
 * answer true or false, and their callers word the error. place_picture comes last, once the
 * program and --share are known. The help text takes its limits from the constants the checks use.
 */
#include "capture_options.h"

#include "output_files.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {


// Digits only, and at most twelve of them: the largest value, 999999999999, fits uint64_t, so
// from_chars cannot overflow and its result needs no check. On false, `out` is left as it was.
bool parse_number(std::string_view text, uint64_t &out) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return true;
}

// "A-B" or "N" (the one frame N), 1 <= A <= B.
bool parse_range(std::string_view text, uint64_t &first, uint64_t &last) {
    // The first dash splits the text and both sides must be plain digits: "300-420" gives 300 and
    // 420, while "-5" and "5-" fail on an empty side and "1-2-3" on the dash left in "2-3".
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!parse_number(text, first)) return false;
        last = first;
    } else if (!parse_number(text.substr(0, dash), first) || !parse_number(text.substr(dash + 1), last)) {
        return false;
    }
    // Covers both forms, so a lone "0" is refused here too. `first` and `last` may already be
    // written by then and mean nothing after false.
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
    // The loop lets "." and "1.2.3" through; the first has no digit, the second two points.
    if (digits == 0 || points > 1) return false;
    // from_chars takes the point as the decimal sign in every locale, unlike strtod.
    return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc{};
}

// "WxH", each side from 1 to max_picture_side.
bool parse_size(std::string_view text, int32_t &width, int32_t &height) {
    const size_t x = text.find('x');
    uint64_t w = 0, h = 0;
    if (x == std::string_view::npos || !parse_number(text.substr(0, x), w) || !parse_number(text.substr(x + 1), h))
        return false;
    // Compared while still 64 bits wide: parse_number accepts twelve digits, more than int32_t
    // holds, so the casts below rely on this bound. `width` and `height` are written on success
    // only.
    if (w < 1 || h < 1 || w > max_picture_side || h > max_picture_side) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

std::string size_text(int32_t width, int32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// Where the frame goes in the outputs' picture, from --scale, --fit and
// --share (already read into `out`); empty, or why they are refused.
std::string place_picture(capture_options &out, bool have_scale, const std::string &scale, bool have_fit,
                          const std::string &fit) {
    const int32_t fw = out.program->width, fh = out.program->height;
    if (have_scale && have_fit) return "give either --scale or --fit, not both";
    // The frame at its own size, which stands when none of the three options is given.
    out.picture = picture_at_scale(fw, fh, 1);
    if (have_scale) {
        uint64_t n = 0;
        if (!parse_number(scale, n) || n < 1 || n > max_scale)
            return "bad --scale '" + scale + "': expected a whole number from 1 to " + std::to_string(max_scale);
        // At an odd factor, neighbouring pixels would share a colour block: at 3 the first pixel
        // covers columns 0 to 2 and the next starts at column 3, inside the block of columns 2 and
        // 3.
        if (out.share && n % 2 != 0)
            return "--share needs an even --scale, not " + scale + ": each pixel must cover whole 2x2 blocks of colour";
        out.picture = picture_at_scale(fw, fh, static_cast<int32_t>(n));
        return {};
    }
    // These defaults serve --share without --fit; a valid --fit overwrites both.
    int32_t w = share_width, h = share_height;
    if (have_fit && !parse_size(fit, w, h))
        return "bad --fit '" + fit + "': expected WIDTHxHEIGHT such as 1920x1080, each from 1 to " +
               std::to_string(max_picture_side);
    if (!have_fit && !out.share) return {};
    const std::string room = std::string(out.program->name) + "'s " + size_text(fw, fh) + " frame";
    if (w < fw || h < fh) return "--fit " + size_text(w, h) + " is smaller than " + room;
    if (!out.share) {
        out.picture = picture_fitted(fw, fh, w, h);
        return {};
    }
    if (w % 2 != 0 || h % 2 != 0) return "--share needs an even width and height, not " + size_text(w, h);
    out.picture = picture_for_chroma(fw, fh, w, h);
    // Room for the frame itself is not enough here: a 640x480 frame passes the size check above
    // for 1280x720, but at 2x it takes 1280x960 and is refused.
    if (out.picture.factor == 0) return "--share needs room for " + room + " at 2x, more than " + size_text(w, h);
    return {};
}

std::string known_programs() {
    std::string names;
    for (const program_entry &p : all_programs()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

}  // namespace

// The lower bound keeps at least one job whatever count is passed in.
int default_jobs(int processors) { return std::clamp(processors, 1, max_default_jobs); }

// Counts the processors in the affinity mask, which can be fewer than the machine has. Any failure
// gives 1, so the result is never below 1.
int usable_processors() {
    // The mask grows until it holds every processor the kernel knows.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (!set) return 1;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = sched_getaffinity(0, size, set);
        // Must be counted before the set is freed; the _S form is needed because the mask's size
        // is chosen at run time.
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return std::max(count, 1);
        // EINVAL is the kernel's answer to a mask too small for it, so the next round tries twice
        // the size (1024, 2048 and so on). Other errors would not go away with a larger mask.
        if (errno != EINVAL) return 1;
    }
    return 1;
}

// After an empty result the caller must look at `what` first: for help, version and list the
// function returns before a program or any output is set.
std::string parse_capture_options(int argc, const char *const *argv, capture_options &out) {
    out = capture_options{};
    const std::string tool = argc > 0 && argv[0] && *argv[0] ? base_of(argv[0]) : "capture";
    const std::string see_help = " (see " + tool + " --help)";
    out.jobs = default_jobs(usable_processors());
    for (int i = 1; i < argc; ++i) {
        // Every position is searched before anything is checked, so help works on an otherwise
        // wrong line. It also wins where it stands as another option's value, and the first of
        // --help and --version decides.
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
    // Recognised only as the first argument; after a program name it is an unknown option.
    if (name == "--list") {
        if (argc > 2) return "--list takes no other arguments, got '" + std::string(argv[2]) + "'";
        out.what = capture_options::action::list;
        return {};
    }
    if (name.starts_with("-")) return "no program given before '" + std::string(name) + "'" + see_help;
    out.program = find_program(name);
    if (!out.program) return "unknown program '" + std::string(name) + "' (known: " + known_programs() + ")";

    std::string frames, seconds, jobs, scale, fit;
    bool have_frames = false, have_seconds = false, have_jobs = false, have_png = false, have_video = false;
    bool have_scale = false, have_fit = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--share") {
            if (out.share) return "--share given twice";
            out.share = true;
            continue;
        }
        struct option {
            const char *name;
            std::string *value;
            bool *given;
        };
        // Each row ties an option to where its text goes and to its flag. The two paths go
        // straight into `out`; the others wait in local strings until they are checked below.
        const option options[] = {{"--frames", &frames, &have_frames},
                                  {"--seconds", &seconds, &have_seconds},
                                  {"--png", &out.png_dir, &have_png},
                                  {"--video", &out.video_path, &have_video},
                                  {"--jobs", &jobs, &have_jobs},
                                  {"--scale", &scale, &have_scale},
                                  {"--fit", &fit, &have_fit}};
        const option *o = std::find_if(std::begin(options), std::end(options),
                                       [&](const option &candidate) { return arg == candidate.name; });
        if (o == std::end(options)) return "unknown option '" + std::string(arg) + "'" + see_help;
        if (*o->given) return std::string(arg) + " given twice";
        // Whatever follows is taken as the value, even if it looks like an option: "--png --jobs"
        // names a folder "--jobs".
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
        // Rounded to the nearest frame: at 50 frames/s, 2.5 s gives 125 frames, and 0.009 s gives
        // 0.45, which rounds to 0 and is refused.
        const double count = std::round(s * out.program->frames_per_second);
        if (count < 1) return "bad duration '" + seconds + "': shorter than one frame";
        // Compared as a double before the cast, since twenty digits of seconds can exceed uint64_t
        // and converting such a value is undefined.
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

    // The flag tells an empty value from an absent option; from here on, an empty path means that
    // output is not wanted.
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
    if (out.share) {
        if (out.format != video_format::mp4)
            return std::string("--share makes an .mp4 video: give --video FILE.mp4") +
                   (out.video_path.empty() ? "" : ", not '" + out.video_path + "'");
        // Set only after the extension has proved to be .mp4; the path stays the same and only the
        // encoding differs.
        out.format = video_format::share;
    }
    return place_picture(out, have_scale, scale, have_fit, fit);
}

std::string capture_usage(const char *argv0) {
    const std::string name = argv0 && *argv0 ? base_of(argv0) : "capture";
    std::string text =
        "Renders a program headlessly, frame-exact, with no window and no timer.\n"
        "\n"
        "usage: @ PROGRAM (--frames A-B | --seconds S)\n"
        "                 [--png DIR] [--video FILE] [--jobs N]\n"
        "                 [--scale N | --fit WxH] [--share]\n"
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
        "  --scale N      every output at N times the frame (1 to $), each frame\n"
        "                 pixel an N x N square of its own colour\n"
        "  --fit WxH      every output W x H pixels, the frame in it at the largest\n"
        "                 whole factor, centred on black, as fullscreen shows it\n"
        "  --share        the video as players, phones, browsers and video sites take\n"
        "                 it: H.264 in 4:2:0 (.mp4 only), fitted into 1920x1080 at an\n"
        "                 even factor (unless --fit or an even --scale says otherwise),\n"
        "                 so each frame pixel keeps its colour in 2x2 blocks\n"
        "  --list         the programs with their frame sizes and rates\n"
        "\n"
        "examples:\n"
        "  @ starwave --seconds 20 --video starwave.mp4\n"
        "  @ glowwave --frames 300-420 --png frames/\n"
        "  @ starwave --seconds 20 --share --video starwave-share.mp4\n"
        "\n"
        "Both outputs may be given at once; each option at most once. On a terminal a\n"
        "progress bar counts the frames written; at the end one summary line. Errors\n"
        "are one line on stderr with exit status 2; a failed or interrupted run\n"
        "leaves none of its files behind, and a file of an earlier run is replaced\n"
        "only once the new one is complete. A second run into a folder that a run\n"
        "is writing PNG files into is refused.\n";
    // The search resumes after the inserted name, so a name that itself contains '@' cannot make
    // the loop endless.
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + name.size()))
        text.replace(at, 1, name);
    // These three marks must each stay in the text: without one, find gives npos and replace
    // throws. Only the first occurrence is filled in.
    text.replace(text.find('#'), 1, std::to_string(max_jobs));
    text.replace(text.find('%'), 1, std::to_string(max_default_jobs));
    text.replace(text.find('$'), 1, std::to_string(max_scale));
    return text;
}
