// The capture tool as users run it: PNG files checked by decoding them with
// libpng against the frames rendered here, videos by decoding them with
// ffprobe and ffmpeg, every refused command line and failed encode,
// interruptions, and what a hostile folder or a stuck or dying encoder does.
// The PNG error and interruption cases run with one encoding thread and with
// four. Each test works in a folder of its own.
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_run.h"
#include "capture_tool_command.h"
#include "output_files.h"
#include "program_registry.h"
#include "read_png.h"
#include "scratch_folder.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using namespace capture_test;


// Stand-ins that never read their input: the first writes its pid into
// $PIDFILE (a file in the scratch folder named by the test).
const char *const sleeping_ffmpeg = "exec /bin/sleep 600";
std::string sleeping_ffmpeg_telling_pid(const scratch &bin) {
    return "echo $$ > " + (bin / "pid") + "\nexec /bin/sleep 600";
}

// Frames `first` to `last` (from 1) of a fresh instance, rendered here.
std::vector<std::vector<uint32_t>> render_frames(const program_entry &p, uint64_t first, uint64_t last) {
    std::vector<std::vector<uint32_t>> frames;
    program_instance program(p);
    program.prepare();
    for (uint64_t n = 1; n <= last; ++n) {
        program.draw();
        if (n >= first) frames.emplace_back(program.frame().begin(), program.frame().end());
    }
    return frames;
}

std::string png_name(const char *program, uint64_t number) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%05llu.png", program, static_cast<unsigned long long>(number));
    return name;
}

// Frame `index` (from 0) of a video or an image, decoded to packed RGB.
std::string decoded_rgb(const std::string &file, int index) {
    const run_result r = run({"ffmpeg", "-v", "error", "-i", file, "-vf", "select=eq(n\\," + std::to_string(index) + ")",
                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// width, height, r_frame_rate and nb_read_frames of the first video stream.
std::string probe(const std::string &file) {
    const run_result r = run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0", file});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

struct video_case {
    const char *name;
    const char *program;
    std::vector<std::string> range;  // --frames A-B or --seconds S
    const char *file;      // the video, in a folder made for it when the name has one
    const char *expected;  // ffprobe: width,height,rate,frames
};

void PrintTo(const video_case &c, std::ostream *os) { *os << c.name; }

class CaptureVideo : public testing::TestWithParam<video_case> {};

}  // namespace

// Size, rate and frame count as a player sees them; --seconds S gives
// round(S x rate) frames; a GIF plays 50 frames/s in real time; names and
// folders holding printf patterns are only names (a GIF's palette file is
// named after its video). Nothing but the video is left in the folder.
TEST_P(CaptureVideo, DecodesToTheFramesAsked) {
    const video_case &c = GetParam();
    scratch dir;
    const fs::path video = dir.path() / c.file;
    fs::create_directories(video.parent_path());
    std::vector<std::string> args = {c.program};
    args.insert(args.end(), c.range.begin(), c.range.end());
    args.insert(args.end(), {"--video", video.string()});
    const run_result r = run(capture(args));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(probe("file:" + video.string()), std::string(c.expected) + "\n");
    EXPECT_EQ(entries(video.parent_path()), std::vector<std::string>{video.filename().string()});
    EXPECT_NE(r.err.find("capture: wrote " + video.string()), std::string::npos) << r.err;  // the summary line
}

// Names as long as a name may be (NAME_MAX), whose temporaries must be cut.
const std::string longest_gif = std::string(NAME_MAX - 4, 'n') + ".gif";
const std::string longest_webm = std::string(NAME_MAX - 5, 'w') + ".webm";

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureVideo,
    testing::Values(video_case{"mp4_seconds", "starwave", {"--seconds", "0.4"}, "clip.mp4", "640,480,125/2,25"},
                    video_case{"webm_range", "starwave", {"--frames", "101-125"}, "clip.webm", "640,480,125/2,25"},
                    video_case{"gif_range", "starwave", {"--frames", "301-325"}, "clip.gif", "640,480,50/1,20"},
                    video_case{"mp4_60fps", "noisetest", {"--seconds", "0.5"}, "clip.mp4", "320,200,60/1,30"},
                    video_case{"gif_patterns", "starwave", {"--frames", "301-325"}, "p%d/a%03d.gif",
                               "640,480,50/1,20"},
                    video_case{"mp4_patterns", "starwave", {"--frames", "1-5"}, "p%d/a%s%03d.mp4",
                               "640,480,125/2,5"},
                    video_case{"gif_name_max", "starwave", {"--frames", "301-325"}, longest_gif.c_str(),
                               "640,480,50/1,20"},
                    video_case{"webm_name_max", "starwave", {"--frames", "1-5"}, longest_webm.c_str(),
                               "640,480,125/2,5"}),
    [](const testing::TestParamInfo<video_case> &info) { return info.param.name; });

// One run writes PNG files and a video of the same frames: a frame decoded
// from the lossless mp4, and from a GIF of a clip within 256 colours, is
// the PNG of that frame byte for byte. Frame 405 shows the scroller, the
// credits, the logo and the bar over the stars.
TEST(CaptureVideoFrames, LosslessFramesEqualThePngs) {
    for (const char *extension : {"mp4", "gif"}) {
        SCOPED_TRACE(extension);
        scratch dir;
        const std::string video = dir / (std::string("clip.") + extension);
        const run_result r =
            run(capture({"starwave", "--frames", "400-410", "--png", dir / "png", "--video", video}));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string png = decoded_rgb(dir / "png/starwave-00405.png", 0);
        ASSERT_EQ(png.size(), 640u * 480u * 3u);
        ASSERT_NE(png.find_first_not_of('\0'), std::string::npos) << "a black frame proves nothing";
        // mp4: the sixth frame is frame 405. GIF at 50 of 62.5 frames/s:
        // its frame 4 plays at 0.08 s, the time of the sixth frame.
        const std::string frame = decoded_rgb(video, extension == std::string("mp4") ? 5 : 4);
        EXPECT_TRUE(frame == png) << "decoded frame differs from the PNG";
    }
}

// A GIF of a clip of at most 256 colours decodes to exactly its frames:
// GIF frame k (at k/50 s) is the program's frame nearest that time (either
// one at a tie), pixel for pixel, every frame through the last. The cases:
// the README's clip, and a noisetest clip of exactly 256 greys (a palette
// that keeps an entry for transparency holds only 255).
TEST(CaptureVideoFrames, GifWithinItsPaletteDecodesToItsFrames) {
    struct gif_case {
        const char *program;
        uint64_t first, last;
        double rate;  // the program's frames per second
        bool all_256;  // the clip holds exactly 256 colours
    };
    for (const gif_case &c : {gif_case{"starwave", 600, 662, 62.5, false}, gif_case{"noisetest", 1, 12, 60, true}}) {
        SCOPED_TRACE(c.program);
        scratch dir;
        const std::string range = std::to_string(c.first) + "-" + std::to_string(c.last);
        const run_result r = run(capture({c.program, "--frames", range, "--png", dir / "png", "--video", dir / "a.gif"}));
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<uint32_t>> frames;
        std::vector<uint32_t> colours;
        size_t width = 0;
        for (uint64_t n = c.first; n <= c.last; ++n) {
            const decoded_png png = read_png(dir / ("png/" + png_name(c.program, n)));
            ASSERT_TRUE(png.ok) << png.problem;
            width = png.width;
            frames.push_back(png.pixels);
            colours.insert(colours.end(), png.pixels.begin(), png.pixels.end());
            std::sort(colours.begin(), colours.end());
            colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        }
        ASSERT_LE(colours.size(), 256u) << "no GIF can show this clip exactly";
        if (c.all_256) {
            ASSERT_EQ(colours.size(), 256u);
        }
        const run_result gif = run({"ffmpeg", "-v", "error", "-i", dir / "a.gif", "-fps_mode", "passthrough", "-f",
                                    "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
        ASSERT_EQ(gif.status, 0) << gif.err;
        const size_t pixels = frames[0].size(), frame_bytes = pixels * 3;
        const size_t expected = static_cast<size_t>(std::lround(static_cast<double>(frames.size()) * 50 / c.rate));
        ASSERT_EQ(gif.out.size(), expected * frame_bytes) << "not " << expected << " frames";
        std::string first_wrong;
        size_t wrong = 0;
        for (size_t k = 0; k < expected; ++k) {
            const double at = static_cast<double>(k) * c.rate / 50;  // in program frames from the first
            const auto *bytes = reinterpret_cast<const unsigned char *>(gif.out.data() + k * frame_bytes);
            std::string why;
            bool exact = false;
            for (size_t i = static_cast<size_t>(std::ceil(at - 0.5)); i <= static_cast<size_t>(at + 0.5); ++i) {
                if (i >= frames.size()) {
                    why += "; no frame of the clip at that time";
                    break;
                }
                size_t p = 0;
                for (; p < pixels; ++p)
                    if ((uint32_t{bytes[p * 3]} << 16 | uint32_t{bytes[p * 3 + 1]} << 8 | bytes[p * 3 + 2]) != frames[i][p])
                        break;
                if (p == pixels) {
                    exact = true;
                    break;
                }
                char text[120];
                std::snprintf(text, sizeof text, "; frame %llu differs first at pixel (%zu,%zu): %02X%02X%02X, not %06X",
                              static_cast<unsigned long long>(c.first + i), p % width, p / width,
                              bytes[p * 3], bytes[p * 3 + 1], bytes[p * 3 + 2], frames[i][p]);
                why += text;
            }
            if (!exact && wrong++ == 0) first_wrong = "GIF frame " + std::to_string(k) + why;
        }
        EXPECT_EQ(wrong, 0u) << "GIF frames not exact, the first: " << first_wrong;
    }
}

// The near-lossless webm keeps full colour resolution: no pixel of a
// single-pixel-detailed frame is far off, which chroma subsampling breaks
// at every coloured edge.
TEST(CaptureVideoFrames, WebmKeepsColourEdges) {
    scratch dir;
    const run_result r =
        run(capture({"starwave", "--frames", "405", "--png", dir / "png", "--video", dir / "clip.webm"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = decoded_rgb(dir / "png/starwave-00405.png", 0);
    const std::string frame = decoded_rgb(dir / "clip.webm", 0);
    ASSERT_EQ(frame.size(), png.size());
    double squared = 0;
    for (size_t i = 0; i < png.size(); ++i) {
        const double d = static_cast<unsigned char>(frame[i]) - static_cast<unsigned char>(png[i]);
        squared += d * d;
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 * static_cast<double>(png.size()) / std::max(squared, 1.0));
    EXPECT_GT(psnr, 40.0);
}

namespace {

const char *const fails_at_once = "echo partial > \"$out\"\necho 'frame=1 working' >&2\n"
                                  "echo 'fake encoder: out of luck' >&2\nexit 1";
const char *const fails_at_end = "echo partial > \"$out\"\n/bin/cat > /dev/null\n"
                                 "echo 'fake encoder: out of luck' >&2\nexit 1";

// Stand-ins that run the real ffmpeg and then spoil one thing of what it
// wrote, each one that a single check of the tool must find: the read-back
// (-f null) and a GIF's palette pass go to the real ffmpeg untouched.
#define REAL_FFMPEG_FIRST "PATH=/usr/bin:/bin\ncase \" $* \" in *\" null \"*|*palettegen*) exec ffmpeg \"$@\" ;; esac\n"
// The file with its last frame cut off (packets copied), in muxer $fmt.
#define CUTS_LAST_FRAME                                                                                       \
    "ffmpeg \"$@\" || exit\n"                                                                                  \
    "n=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 " \
    "\"file:$out\")\n"                                                                                          \
    "ffmpeg -v error -i \"file:$out\" -map 0 -c copy -frames:v $((n - 1)) -f $fmt -y \"file:$out.cut\" && "   \
    "mv \"$out.cut\" \"$out\""
// Its -progress report (standard output) passed on through a sed script.
#define EDITS_REPORT(script) \
    "ffmpeg \"$@\" > \"$out.report\" || exit\nsed '" script "' \"$out.report\"\nrm \"$out.report\""

struct error_case {
    const char *name;
    std::vector<std::string> args;  // "@" stands for the test's output folder
    // The real ffmpeg (nullptr), none on the PATH (""), or a stand-in's body.
    const char *ffmpeg;
    const char *message;
    long file_size_limit = 0;  // bytes, 0 for none
    const char *also = nullptr;  // a second text the error must hold
};

void PrintTo(const error_case &c, std::ostream *os) { *os << c.name; }

class CaptureErrors : public testing::TestWithParam<std::tuple<error_case, int>> {};

// A byte a terminal acts on, other than the line's end.
bool has_control_bytes(const std::string &text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && !(c == '\n' && i + 1 == text.size())) || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) return true;
    }
    return false;
}

}  // namespace

// Every refusal and failure, with each number of encoding threads: exit
// status 2, one line naming the problem (and the user's files, never a
// temporary) with any control character escaped, and nothing left in the
// output folder. Full disks are stood in for by a file size limit (EFBIG),
// which needs no privileges.
TEST_P(CaptureErrors, OneLineStatusTwoNothingLeft) {
    const auto &[c, jobs] = GetParam();
    scratch out, bin;
    std::vector<std::string> args = in_folder(c.args, out);
    if (std::find(args.begin(), args.end(), "--jobs") == args.end())
        args.insert(args.end(), {"--jobs", std::to_string(jobs)});
    args = capture(args);
    if (c.file_size_limit > 0)
        args.insert(args.begin(), {"prlimit", "--fsize=" + std::to_string(c.file_size_limit), "--"});
    std::string path_env;
    if (c.ffmpeg) {
        path_env = bin.path().string() + (c.file_size_limit > 0 ? ":/usr/bin:/bin" : "");
        if (*c.ffmpeg) write_fake_ffmpeg(bin, c.ffmpeg);
    }

    const run_result r = run(args, path_env);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err.rfind("capture: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(has_control_bytes(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.also) {
        EXPECT_NE(r.err.find(c.also), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find(".capture"), std::string::npos) << "an error names a temporary: " << r.err;
    EXPECT_EQ(entries(out.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptureErrors,
    testing::Combine(
        testing::Values(
            error_case{"unknown_program", {"nosuch", "--frames", "1", "--png", "@/png"}, nullptr,
                       "unknown program 'nosuch'"},
            error_case{"unknown_option", {"starwave", "--frames", "1", "--video", "@/a.mp4", "--fast"}, nullptr,
                       "unknown option '--fast'"},
            error_case{"range_backwards", {"starwave", "--frames", "5-2", "--png", "@/png"}, nullptr,
                       "bad frame range '5-2'"},
            error_case{"range_from_zero", {"starwave", "--frames", "0-3", "--video", "@/a.mp4"}, nullptr,
                       "bad frame range '0-3'"},
            error_case{"duration_not_a_number", {"starwave", "--seconds", "2s", "--video", "@/a.mp4"}, nullptr,
                       "bad duration '2s'"},
            error_case{"duration_under_a_frame", {"starwave", "--seconds", "0.005", "--video", "@/a.mp4"}, nullptr,
                       "bad duration '0.005': shorter than one frame"},
            error_case{"range_and_duration", {"starwave", "--frames", "1", "--seconds", "1", "--video", "@/a.mp4"},
                       nullptr, "not both"},
            error_case{"unknown_extension", {"starwave", "--frames", "1", "--video", "@/a.avi"}, nullptr,
                       "unknown video extension of '"},
            // Repeated options are refused, not last-wins.
            error_case{"png_twice", {"starwave", "--frames", "1", "--png", "@/a", "--png", "@/b"}, nullptr,
                       "--png given twice"},
            error_case{"frames_twice", {"starwave", "--frames", "1", "--frames", "2", "--png", "@/a"}, nullptr,
                       "--frames given twice"},
            error_case{"jobs_twice", {"starwave", "--frames", "1", "--png", "@/a", "--jobs", "2", "--jobs", "3"},
                       nullptr, "--jobs given twice"},
            error_case{"jobs_zero", {"starwave", "--frames", "1", "--png", "@/a", "--jobs", "0"}, nullptr,
                       "bad --jobs '0'"},
            error_case{"jobs_too_many", {"starwave", "--frames", "1", "--png", "@/a", "--jobs", "65"}, nullptr,
                       "bad --jobs '65'"},
            // Terminal controls from the command line are shown escaped:
            // ESC, a C1 CSI, a byte that is not UTF-8, a newline.
            error_case{"controls_in_program",
                       {"a\x1b[2Jb\xc2\x9b" "1m\xff", "--frames", "1", "--png", "@/png"},
                       nullptr,
                       "unknown program 'a\\x1B[2Jb\\xC2\\x9B1m\\xFF'"},
            error_case{"newline_in_range", {"starwave", "--frames", "1\n2", "--png", "@/png"}, nullptr,
                       "bad frame range '1\\x0A2'"},
            // Every C0 control byte (but NUL, which no argument holds) and DEL.
            error_case{"every_control_byte",
                       {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
                        "\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f",
                        "--frames", "1", "--png", "@/png"},
                       nullptr,
                       "unknown program '\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0A\\x0B\\x0C\\x0D\\x0E\\x0F"
                       "\\x10\\x11\\x12\\x13\\x14\\x15\\x16\\x17\\x18\\x19\\x1A\\x1B\\x1C\\x1D\\x1E\\x1F\\x7F'"},
            error_case{"ffmpeg_missing", {"starwave", "--frames", "1-3", "--video", "@/a.mp4"}, "",
                       "ffmpeg not found: install the Debian package 'ffmpeg'"},
            error_case{"ffmpeg_fails_at_once",
                       {"starwave", "--frames", "1-30", "--video", "@/a.mp4", "--png", "@/png"}, fails_at_once,
                       "ffmpeg failed: fake encoder: out of luck"},
            error_case{"ffmpeg_fails_at_end", {"starwave", "--frames", "1-30", "--video", "@/a.webm"}, fails_at_end,
                       "ffmpeg failed: fake encoder: out of luck"},
            error_case{"ffmpeg_fails_gif", {"starwave", "--frames", "1-30", "--video", "@/a.gif"}, fails_at_end,
                       "ffmpeg failed: fake encoder: out of luck"},
            // Every folder the run made is removed again, the deepest first.
            error_case{"ffmpeg_fails_nested_png",
                       {"starwave", "--frames", "1-30", "--png", "@/a/b/c", "--video", "@/a.mp4"}, fails_at_end,
                       "ffmpeg failed: fake encoder: out of luck"},
            error_case{"ffmpeg_log_controls", {"starwave", "--frames", "1-3", "--video", "@/a.mp4"},
                       "/bin/cat > /dev/null\nprintf 'fake \\033]0;owned\\007 encoder\\n' >&2\nexit 1",
                       "ffmpeg failed: fake \\x1B]0;owned\\x07 encoder"},
            // Status 0 is no success when frames were left in the pipe
            // (one noisetest frame fits in it whole) or nothing was written.
            error_case{"ffmpeg_exits_0_unread", {"noisetest", "--frames", "1", "--video", "@/a.mp4"}, "exit 0",
                       "ffmpeg failed: it ended before taking every frame"},
            error_case{"ffmpeg_exits_0_midway", {"starwave", "--frames", "1-30", "--video", "@/a.mp4"},
                       "head -c 3000000 > /dev/null\nexit 0", "ffmpeg failed: it ended before taking every frame"},
            error_case{"ffmpeg_writes_nothing", {"starwave", "--frames", "1-3", "--video", "@/a.mp4"},
                       "/bin/cat > /dev/null\nexit 0", "ffmpeg failed: it wrote nothing"},
            // Each check of what ffmpeg wrote, failing alone.
            error_case{"ffmpeg_reports_a_frame_short", {"starwave", "--frames", "1-30", "--video", "@/a.mp4"},
                       REAL_FFMPEG_FIRST EDITS_REPORT("s/^frame=30$/frame=29/"),
                       "ffmpeg failed: it wrote 29 of 30 frames"},
            error_case{"ffmpeg_report_has_no_end", {"starwave", "--frames", "1-30", "--video", "@/a.mp4"},
                       REAL_FFMPEG_FIRST EDITS_REPORT("/^progress=end$/d"),
                       "ffmpeg failed: it did not report the end of its work"},
            error_case{"mp4_a_frame_short", {"starwave", "--frames", "1-30", "--video", "@/a.mp4"},
                       REAL_FFMPEG_FIRST "fmt=mp4\n" CUTS_LAST_FRAME,
                       "/a.mp4': ffmpeg wrote 30 frames, the file holds 29"},
            error_case{"gif_a_frame_short", {"starwave", "--frames", "1-30", "--video", "@/a.gif"},
                       REAL_FFMPEG_FIRST "fmt=gif\n" CUTS_LAST_FRAME,
                       "/a.gif': ffmpeg wrote 24 frames, the file holds 23"},
            error_case{"gif_without_its_last_byte", {"starwave", "--frames", "1-30", "--video", "@/a.gif"},
                       REAL_FFMPEG_FIRST "ffmpeg \"$@\" && truncate -s -1 \"$out\"",
                       "/a.gif': the GIF ffmpeg wrote has no end"},
            error_case{"mp4_unreadable", {"starwave", "--frames", "1-30", "--video", "@/a.mp4"},
                       REAL_FFMPEG_FIRST "ffmpeg \"$@\" && dd if=/dev/zero of=\"$out\" bs=64 count=1 conv=notrunc 2>/dev/null",
                       "/a.mp4': it does not read back: "},
            error_case{"output_not_writable", {"starwave", "--frames", "1-3", "--video", "@/missing/a.mp4"}, nullptr,
                       "cannot write '"},
            error_case{"png_file_too_large", {"glowwave", "--frames", "1-8", "--png", "@/png"}, nullptr,
                       ".png: File too large", 100000},
            error_case{"video_file_too_large", {"starwave", "--frames", "1-120", "--video", "@/a.mp4"}, nullptr,
                       "ffmpeg failed: ", 100000},
            // ffmpeg exits 0 after a failed write of a GIF's or a WebM's
            // end; the error names the user's file, not a temporary or the
            // palette (which a limit this low stops first), whether or not
            // ffmpeg's own message names it.
            error_case{"gif_cut_short", {"starwave", "--frames", "1-50", "--video", "@/a.gif"}, nullptr,
                       "File too large", 40000, "/a.gif"},
            error_case{"webm_cut_short", {"starwave", "--frames", "1-50", "--video", "@/a.webm"}, nullptr,
                       "File too large", 40000, "/a.webm"},
            error_case{"gif_palette_cut_short", {"starwave", "--frames", "1-50", "--video", "@/a.gif"}, nullptr,
                       "ffmpeg failed: ", 200},
            // An encoder that names the file it writes: the palette of the
            // first pass, a temporary of the second, the user's GIF in both.
            error_case{"gif_named_in_errors", {"starwave", "--frames", "1-5", "--video", "@/a.gif"},
                       "echo \"fake: cannot write $out\" >&2\nexit 1", "/a.gif\n"},
            // One whose message names no file: the error adds the user's.
            error_case{"unnamed_file_in_error", {"starwave", "--frames", "1-5", "--video", "@/a.mp4"},
                       "echo 'fake: Error closing file: File too large' >&2\nexit 1",
                       "ffmpeg failed: fake: Error closing file: File too large\n", 0, "/a.mp4': ffmpeg failed"}),
        testing::Values(1, 4)),
    [](const testing::TestParamInfo<std::tuple<error_case, int>> &info) {
        return std::string(std::get<0>(info.param).name) + "_jobs" + std::to_string(std::get<1>(info.param));
    });

// A link planted where the tool writes cannot make it write elsewhere: not
// at the name a temporary file once had (NAME.png.part), not at the file's
// own name (the new file replaces the link). The victims stay as they were
// and the folder ends up with exactly the frame's PNG file.
TEST(CapturePng, PlantedLinksLeadNowhere) {
    for (const char *planted : {"starwave-00001.png.part", "starwave-00001.png"}) {
        SCOPED_TRACE(planted);
        scratch dir;
        const fs::path shots = dir.path() / "shots";
        fs::create_directory(shots);
        std::ofstream(dir / "victim.txt") << "keep me\n";
        fs::create_symlink("../victim.txt", shots / planted);
        const run_result r = run(capture({"starwave", "--frames", "1", "--png", shots.string()}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(dir.path() / "victim.txt") == "keep me\n") << "the victim was overwritten";
        EXPECT_FALSE(fs::is_symlink(shots / "starwave-00001.png"));
        EXPECT_TRUE(read_png((shots / "starwave-00001.png").string()).ok);
        std::vector<std::string> expected = {"starwave-00001.png"};
        if (std::string(planted) != expected[0]) expected.insert(expected.begin(), planted);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(shots), expected);
    }
}

namespace {

struct png_jobs_case {
    const char *name;
    int jobs;
    // No thread can start: a thread's stack (the stack limit) does not fit
    // in the address space limit, which the rest of the run fits in.
    bool no_threads;
    const char *slashes;  // after the folder's name on the command line
};

void PrintTo(const png_jobs_case &c, std::ostream *os) { *os << c.name; }

class CapturePngJobs : public testing::TestWithParam<png_jobs_case> {};

}  // namespace

// Every PNG file decodes to exactly the frame rendered here, as 8-bit RGB,
// whatever the number of threads and the order they finish in, and when no
// encoding thread can start (then the rendering thread writes them all):
// the busiest frames (plasma) and a frame with every layer of starwave
// (405), into a folder made with every missing level above it. Nothing but
// the files is left, and the summary line counts them, naming the folder
// with one slash at its end however many it was given with.
TEST_P(CapturePngJobs, FilesDecodeToTheFrames) {
    const png_jobs_case &j = GetParam();
    struct range {
        const char *program;
        uint64_t first, last;
    };
    for (const range &c : {range{"glowwave", 1, 12}, range{"starwave", 403, 407}}) {
        SCOPED_TRACE(c.program);
        scratch dir;
        const fs::path png = dir.path() / "a" / "b" / "c";
        std::vector<std::string> args = capture({c.program, "--frames", std::to_string(c.first) + "-" + std::to_string(c.last),
                                                 "--png", png.string() + j.slashes, "--jobs", std::to_string(j.jobs)});
        if (j.no_threads) args.insert(args.begin(), {"prlimit", "--stack=8000000000", "--as=4000000000", "--"});
        const run_result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const uint64_t count = c.last - c.first + 1;
        EXPECT_NE(r.err.find("capture: wrote " + std::to_string(count) + " PNG files in " + png.string() + "/ (" +
                             c.program + " frames"),
                  std::string::npos)
            << r.err;
        const program_entry *p = find_program(c.program);
        const std::vector<std::vector<uint32_t>> frames = render_frames(*p, c.first, c.last);
        ASSERT_EQ(frames.size(), count);
        std::vector<std::string> expected;
        for (uint64_t n = c.first; n <= c.last; ++n) {
            expected.push_back(png_name(c.program, n));
            const decoded_png d = read_png((png / expected.back()).string());
            ASSERT_TRUE(d.ok) << d.problem;
            EXPECT_EQ(d.width, static_cast<uint32_t>(p->width));
            EXPECT_EQ(d.height, static_cast<uint32_t>(p->height));
            EXPECT_TRUE(d.pixels == frames[n - c.first]) << "frame " << n << " differs";
        }
        EXPECT_EQ(entries(png), expected);
    }
}

// An address space limit leaves a sanitizer no room for its shadow memory,
// and qemu-user no room for a thread of its own before the tool starts: the
// sanitizer build and a cross build under emulation have no case without
// threads.
INSTANTIATE_TEST_SUITE_P(Jobs, CapturePngJobs,
                         testing::Values(png_jobs_case{"jobs1", 1, false, ""}, png_jobs_case{"jobs4", 4, false, "/"}
#if !defined(__SANITIZE_ADDRESS__) && !CAPTURE_TOOL_EMULATED
                                         ,
                                         png_jobs_case{"jobs4_no_thread_starts", 4, true, "///"}
#endif
                                         ),
                         [](const testing::TestParamInfo<png_jobs_case> &info) { return info.param.name; });

namespace {

struct interrupt_case {
    const char *name;
    int sig;
    std::vector<std::string> outputs;  // "@" stands for the output folder
    const char *ffmpeg;                // nullptr: the real one; else a stand-in's body
};

void PrintTo(const interrupt_case &c, std::ostream *os) { *os << c.name; }

class CaptureInterrupt : public testing::TestWithParam<std::tuple<interrupt_case, int>> {};

// Waits until the run is under way: something has appeared in the output
// folder, and in the PNG folder when there is one.
void wait_until_under_way(const scratch &out, bool png) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((entries(out.path()).empty() || (png && entries(out.path() / "png").empty())) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace

// One SIGINT or SIGTERM in the middle of a run ends it promptly, by that
// signal, after one line, having removed every file and folder it made
// (the partial video, a GIF's palette, the PNG files written and being
// written): while frames stream to ffmpeg, while ffmpeg has stopped reading
// (a stand-in that only sleeps, so the tool is waiting for room in the
// pipe), and while PNG files are being written on one thread or four.
TEST_P(CaptureInterrupt, EndsPromptlyLeavingNothing) {
    const auto &[c, jobs] = GetParam();
    scratch out, io, bin;
    std::vector<std::string> args = {"starwave", "--seconds", "600", "--jobs", std::to_string(jobs)};
    for (const std::string &a : in_folder(c.outputs, out)) args.push_back(a);
    std::string path_env;
    if (c.ffmpeg) {
        write_fake_ffmpeg(bin, c.ffmpeg);
        path_env = bin.path().string();
    }
    const pid_t pid = start(capture(args), io, path_env);
    ASSERT_GT(pid, 0);
    wait_until_under_way(out, std::find(c.outputs.begin(), c.outputs.end(), "--png") != c.outputs.end());
    kill(pid, c.sig);
    const timed_result r = finish_within(pid, io, 10);
    EXPECT_FALSE(r.hung) << "still running 10 s after the signal";
    EXPECT_EQ(r.signal, c.sig) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(entries(out.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptureInterrupt,
    testing::Combine(
        testing::Values(interrupt_case{"int_mp4", SIGINT, {"--video", "@/a.mp4"}, nullptr},
                        interrupt_case{"term_gif", SIGTERM, {"--video", "@/a.gif"}, nullptr},
                        interrupt_case{"int_mp4_ffmpeg_asleep", SIGINT, {"--video", "@/a.mp4"}, sleeping_ffmpeg},
                        interrupt_case{"term_webm_png_ffmpeg_asleep", SIGTERM,
                                       {"--video", "@/a.webm", "--png", "@/png"}, sleeping_ffmpeg},
                        interrupt_case{"int_png", SIGINT, {"--png", "@/png"}, nullptr},
                        interrupt_case{"term_png_mp4", SIGTERM, {"--png", "@/png", "--video", "@/a.mp4"}, nullptr}),
        testing::Values(1, 4)),
    [](const testing::TestParamInfo<std::tuple<interrupt_case, int>> &info) {
        return std::string(std::get<0>(info.param).name) + "_jobs" + std::to_string(std::get<1>(info.param));
    });

// ffmpeg ends with the tool, however the tool ends: after a SIGKILL, which
// the tool cannot catch, its ffmpeg (a stand-in that sleeps and tells its
// pid) is gone too, during a GIF's palette pass as during an mp4.
TEST(CaptureKilled, FfmpegEndsWithTheTool) {
    for (const char *video : {"a.mp4", "a.gif"}) {
        SCOPED_TRACE(video);
        scratch out, io, bin;
        write_fake_ffmpeg(bin, sleeping_ffmpeg_telling_pid(bin));
        const pid_t pid = start(capture({"starwave", "--seconds", "600", "--video", out / video}), io,
                                bin.path().string());
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        pid_t ffmpeg = 0;
        while (ffmpeg <= 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream(bin / "pid") >> ffmpeg;
        }
        ASSERT_GT(ffmpeg, 0) << "the stand-in never started";
        kill(pid, SIGKILL);
        finish(pid, io);
        const auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!process_ended(ffmpeg) && std::chrono::steady_clock::now() < gone_by)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(process_ended(ffmpeg)) << "ffmpeg outlived the tool";
        if (!process_ended(ffmpeg)) kill(ffmpeg, SIGKILL);  // the stand-in this test started
    }
}

namespace {

// A terminal for the tool's stderr: a pseudo-terminal of `columns`.
struct terminal {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    std::string name;
    explicit terminal(int columns) {
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        name = ptsname(master);
        resize(columns);
    }
    ~terminal() {
        if (master >= 0) close(master);
    }
    void resize(int columns) const {
        const winsize size{24, static_cast<unsigned short>(columns), 0, 0};
        ioctl(master, TIOCSWINSZ, &size);
    }
    // What the tool wrote since the last call; empty once its last writer
    // has closed the terminal.
    std::string read_some() const {
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
};

// The redraws of a bar: the texts between a carriage return and the
// erase-to-end that follows.
std::vector<std::string> redraws(const std::string &shown) {
    std::vector<std::string> lines;
    for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
        const size_t end = shown.find("\033[K", at);
        if (end == std::string::npos) break;
        if (end > at + 1) lines.push_back(shown.substr(at + 1, end - at - 1));
    }
    return lines;
}

// The most frames a bar's redraws counted ("N/TOTAL frames").
uint64_t most_counted(const std::string &shown, uint64_t total) {
    uint64_t most = 0;
    const std::string of = "/" + std::to_string(total) + " frames";
    for (const std::string &line : redraws(shown)) {
        const size_t slash = line.find(of);
        if (slash == std::string::npos) continue;
        const size_t begin = line.find_last_not_of("0123456789", slash - 1) + 1;
        most = std::max<uint64_t>(most, std::stoull(line.substr(begin, slash - begin)));
    }
    return most;
}

size_t png_files(const fs::path &dir) {
    size_t n = 0;
    for (const std::string &name : entries(dir)) n += name.ends_with(".png") && name[0] != '.';
    return n;
}

}  // namespace

// On a wide terminal a PNG-only run shows the whole bar as a video run does,
// then the summary line. At no moment does it count more frames than are
// written: whenever a redraw arrives, the folder holds at least as many
// files as it counted (the plasma frames on four threads, so the files lag
// behind the frames rendered).
TEST(CaptureProgress, PngRunShowsTheBarOnATerminal) {
    const terminal tty(200);
    ASSERT_FALSE(tty.name.empty());
    scratch dir, io;
    const std::string png = dir / "png";
    const pid_t pid =
        start(capture({"glowwave", "--frames", "1-200", "--png", png, "--jobs", "4"}), io, {}, {}, tty.name);
    ASSERT_GT(pid, 0);
    std::string shown;
    uint64_t most_ahead = 0;
    for (std::string more; !(more = tty.read_some()).empty();) {  // until the tool closes the terminal
        shown += more;
        const uint64_t counted = most_counted(shown, 200);
        const size_t files = png_files(png);
        if (counted > files) most_ahead = std::max<uint64_t>(most_ahead, counted - files);
    }
    const run_result r = finish(pid, io);
    EXPECT_EQ(r.status, 0) << shown;
    EXPECT_EQ(most_ahead, 0u) << "the bar counted frames not yet written";
    EXPECT_NE(shown.find("\r" + png + "/ [" + std::string(30, '#') + "] 200/200 frames"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("capture: wrote 200 PNG files in " + png + "/"), std::string::npos) << shown;
}

// The bar fits the terminal's width, leaving the last column free so that
// no redraw wraps, and follows a resize: every redraw on 60 columns is at
// most 59 wide, every one after a resize to 40 (bar the one under way) at
// most 39, and the count is shown to the end.
TEST(CaptureProgress, BarFitsTheTerminalAndFollowsAResize) {
    const terminal tty(60);
    ASSERT_FALSE(tty.name.empty());
    scratch dir, io;
    const std::string video = dir / (std::string(50, 'v') + ".mp4");
    const pid_t pid = start(capture({"glowwave", "--frames", "1-400", "--video", video, "--png", dir / "png",
                                     "--jobs", "1"}),
                            io, {}, {}, tty.name);
    ASSERT_GT(pid, 0);
    std::string shown;
    size_t resized_at = std::string::npos;
    for (std::string more; !(more = tty.read_some()).empty();) {
        shown += more;
        if (resized_at == std::string::npos && redraws(shown).size() >= 3) {
            tty.resize(40);
            resized_at = redraws(shown).size();
        }
    }
    const run_result r = finish(pid, io);
    ASSERT_EQ(r.status, 0) << shown;
    const std::vector<std::string> lines = redraws(shown);
    ASSERT_NE(resized_at, std::string::npos) << "fewer than three redraws: " << shown;
    ASSERT_GT(lines.size(), resized_at + 2) << "too few redraws after the resize: " << shown;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_LE(lines[i].size(), i <= resized_at ? 59u : 39u) << "redraw " << i << " of " << lines.size();
    }
    EXPECT_NE(lines.back().find("400/400"), std::string::npos) << lines.back();
}

namespace {

struct rerun_case {
    const char *name;
    std::vector<std::string> args;  // "@" stands for the folder holding prev/
    const char *ffmpeg;             // nullptr: the real one; else a stand-in's body
    int sig;                        // sent once starwave-00150.png is there; 0: the run ends by itself
    int status;                     // the exit status when it ends by itself
};

}  // namespace

// A run into a folder holding an earlier run's frames 1-100 and its video
// never removes or damages them when it fails or is interrupted: every
// earlier file is the same file with the same bytes afterwards, and nothing
// else is left. A run that succeeds replaces the files of its frames (new
// files, whole) and keeps the others.
TEST(CaptureEarlierFiles, FailedOrInterruptedRunLeavesThem) {
    const std::vector<rerun_case> cases = {
        {"png_interrupted", {"starwave", "--frames", "51-3000", "--png", "@/prev", "--jobs", "4"}, nullptr, SIGINT, 0},
        {"png_and_video_interrupted",
         {"starwave", "--frames", "1-3000", "--png", "@/prev", "--video", "@/prev/a.mp4", "--jobs", "4"},
         nullptr, SIGTERM, 0},
        {"ffmpeg_fails",
         {"starwave", "--frames", "51-200", "--png", "@/prev", "--video", "@/prev/a.mp4", "--jobs", "4"},
         fails_at_end, 0, 2},
        {"succeeds", {"starwave", "--frames", "51-150", "--png", "@/prev", "--jobs", "4"}, nullptr, 0, 0},
    };
    scratch first;
    const run_result made = run(capture(in_folder({"starwave", "--frames", "1-100", "--png", "@/prev", "--video",
                                                   "@/prev/a.mp4"}, first)));
    ASSERT_EQ(made.status, 0) << made.err;
    const auto earlier = snapshot(first.path() / "prev");
    ASSERT_EQ(earlier.size(), 101u);
    for (const rerun_case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch out, io, bin;
        fs::copy(first.path() / "prev", out.path() / "prev");
        const auto before = snapshot(out.path() / "prev");
        std::string path_env;
        if (c.ffmpeg) {
            write_fake_ffmpeg(bin, c.ffmpeg);
            path_env = bin.path().string() + ":/usr/bin:/bin";
        }
        const pid_t pid = start(capture(in_folder(c.args, out)), io, path_env);
        ASSERT_GT(pid, 0);
        if (c.sig) {
            ASSERT_TRUE(wait_for_file(out.path() / "prev" / "starwave-00150.png"));
            kill(pid, c.sig);
        }
        const timed_result r = finish_within(pid, io, 60);
        ASSERT_FALSE(r.hung);
        if (c.sig) {
            EXPECT_EQ(r.signal, c.sig) << r.err;
        } else {
            EXPECT_EQ(r.status, c.status) << r.err;
        }
        const auto after = snapshot(out.path() / "prev");
        if (std::string(c.name) != "succeeds") {
            EXPECT_TRUE(after == before) << "the earlier files changed, or others were left: " << after.size()
                                         << " files";
            continue;
        }
        EXPECT_EQ(after.size(), 151u);
        for (uint64_t n = 1; n <= 150; ++n) {
            const std::string name = png_name("starwave", n);
            ASSERT_EQ(after.count(name), 1u) << name;
            if (n <= 100) {
                EXPECT_EQ(after.at(name).first == before.at(name).first, n < 51) << name;
            }
        }
        EXPECT_TRUE(after.at("a.mp4") == before.at("a.mp4"));
        EXPECT_TRUE(read_png((out.path() / "prev" / png_name("starwave", 75)).string()).ok);
    }
}

// A second PNG run into a folder a run is writing PNG files into is refused
// at once with one line, and so is a video there; the first run's files
// are all there at its end. Two video runs into one folder both succeed,
// the later finished file winning.
TEST(CaptureSameFolder, SecondPngRunIsRefused) {
    scratch out, io, io2;
    const fs::path same = out.path() / "same";
    const pid_t first = start(capture({"starwave", "--frames", "1-400", "--png", same.string(), "--jobs", "1"}), io);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(wait_for_file(same / png_name("starwave", 2)));
    // Held where it is while the second runs try, however fast it renders:
    // a stopped run keeps its hold on the folder.
    ASSERT_EQ(kill(first, SIGSTOP), 0);
    for (const std::vector<std::string> &second :
         {std::vector<std::string>{"starwave", "--frames", "1-3000", "--png", same.string()},
          std::vector<std::string>{"starwave", "--frames", "1-30", "--video", (same / "a.mp4").string()}}) {
        const timed_result r = finish_within(start(capture(second), io2), io2, 5);
        EXPECT_FALSE(r.hung) << "the second run waited";
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "capture: another capture run is writing into folder '" + same.string() +
                             "'; wait for it or choose another folder\n");
    }
    ASSERT_EQ(kill(first, SIGCONT), 0);
    const timed_result done = finish_within(first, io, 120);
    EXPECT_EQ(done.status, 0) << done.err;
    std::vector<std::string> expected;
    for (uint64_t n = 1; n <= 400; ++n) expected.push_back(png_name("starwave", n));
    EXPECT_EQ(entries(same), expected);

    scratch io3;
    const std::string video = out / "a.mp4";
    const pid_t a = start(capture({"starwave", "--frames", "1-150", "--video", video}), io);
    const pid_t b = start(capture({"starwave", "--frames", "1-100", "--video", video}), io3);
    const timed_result ra = finish_within(a, io, 120), rb = finish_within(b, io3, 120);
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    EXPECT_EQ(entries(out.path()), (std::vector<std::string>{"a.mp4", "same"}));
    const std::string frames = probe("file:" + video);
    EXPECT_TRUE(frames == "640,480,125/2,150\n" || frames == "640,480,125/2,100\n") << frames;
}

// A video run into a folder that another run holds alone for a moment (as
// a video run does while it removes stale temporaries) waits for it and
// succeeds; one held alone for longer (as a PNG run holds it) is refused.
TEST(CaptureSameFolder, VideoRunWaitsOutAMomentaryHold) {
    scratch out, io;
    const std::string video = out / "a.mp4";
    for (const int held_ms : {300, 3000}) {
        SCOPED_TRACE("held alone for " + std::to_string(held_ms) + " ms");
        const int fd = open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        const pid_t run = start(capture({"starwave", "--frames", "1-5", "--video", video}), io);
        std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
        close(fd);
        const timed_result r = finish_within(run, io, 60);
        if (held_ms < 1000) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find("another capture run is writing into folder"), std::string::npos) << r.err;
        }
    }
}

// Temporaries of killed runs are removed by a later run that holds the
// folder alone, and no others: not a live run's (while it lives, the
// folder is shared or refused), not one marked with a process that still
// runs, not a user's files that only look alike (a name of the old shape
// among them), not a link. One marked with a pid whose process started at
// another time (a pid used again) is stale.
TEST(CaptureTemporaries, StaleOnesAreRemovedLiveOnesKept) {
    scratch out, io, io2, bin;
    const fs::path k = out.path() / "k";
    fs::create_directory(k);
    const std::string live_mark = base_of(temporary_path("starwave-00002.png", 1, this_process()));
    const std::string reused_pid = base_of(temporary_path("starwave-00001.png", 1, {this_process().pid, 1}));
    const std::string link_name = base_of(temporary_path("link", 2, {this_process().pid, 1}));
    const std::vector<std::string> others = {".a.mp4.backup", ".notes.capture", ".notes.0123456789abcdef.capture",
                                             link_name, live_mark};
    write_fake_ffmpeg(bin, sleeping_ffmpeg);
    const auto temporaries = [&k, &link_name, &live_mark] {
        std::vector<std::string> names;
        for (const std::string &name : entries(k))
            if (is_temporary_name(name) && name != link_name && name != live_mark)
                names.push_back(name);
        return names;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto wait_for_temporaries = [&](size_t count) {
        while (temporaries().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return temporaries().size();
    };

    // A live run, its video's temporary there while its ffmpeg sleeps; and
    // one killed beside it, its temporary left.
    const pid_t live = start(capture({"starwave", "--seconds", "600", "--video", (k / "b.mp4").string()}), io,
                             bin.path().string());
    ASSERT_EQ(wait_for_temporaries(1), 1u);
    const pid_t killed = start(capture({"starwave", "--seconds", "600", "--video", (k / "a.mp4").string()}), io2,
                               bin.path().string());
    ASSERT_EQ(wait_for_temporaries(2), 2u);
    kill(killed, SIGKILL);
    finish(killed, io2);
    std::ofstream(k / reused_pid) << "stale";
    std::ofstream(k / live_mark) << "a live process's";
    std::ofstream(k / ".a.mp4.backup") << "mine";
    std::ofstream(k / ".notes.capture") << "mine";
    std::ofstream(k / ".notes.0123456789abcdef.capture") << "mine";
    fs::create_symlink("../victim", k / link_name);

    // While the live run holds the folder, another video run shares it and
    // removes nothing; a PNG run is refused.
    const run_result beside = run(capture({"noisetest", "--frames", "1-3", "--video", (k / "c.mp4").string()}));
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(temporaries().size(), 3u) << "a temporary went while a run shared the folder";
    EXPECT_EQ(run(capture({"noisetest", "--frames", "1-2", "--png", k.string()})).status, 2);
    kill(live, SIGKILL);
    finish(live, io);

    const run_result later = run(capture({"noisetest", "--frames", "1-2", "--png", k.string()}));
    EXPECT_EQ(later.status, 0) << later.err;
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"c.mp4", "noisetest-00001.png", "noisetest-00002.png"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(k), expected);
}

namespace {

// A tmpfs of `megabytes` mounted on `dir` in a mount namespace of this
// process's own (so no other process sees it), unmounted at the end.
struct small_disk {
    std::string dir, problem;
    small_disk(const std::string &where, int megabytes) : dir(where) {
        fs::create_directory(dir);
        if (geteuid() != 0) problem = "not root";
        else if (unshare(CLONE_NEWNS) != 0) problem = std::string("unshare: ") + std::strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(megabytes) + "m").c_str()) != 0)
            problem = std::string("mount: ") + std::strerror(errno);
    }
    ~small_disk() {
        if (problem.empty()) umount(dir.c_str());
    }
};

}  // namespace

// On a nearly full disk (a 3 MB tmpfs with 4 to 40 kB free) a GIF or a WebM
// that ffmpeg cuts short, having said so but exited 0, is an error as an
// mp4 or PNG files are: status 2, one line naming the disk's complaint and
// the user's file, nothing left but what was there. Mounting the tmpfs
// needs root; without it the video runs go into an ordinary folder under a
// file size limit of the free space instead.
TEST(CaptureFullDisk, CutShortOutputIsAnError) {
    scratch out;
    const small_disk disk(out / "disk", 3);
    const bool mounted = disk.problem.empty();
    std::printf("%s\n", mounted ? "on a 3 MB tmpfs"
                                 : ("under a file size limit (no tmpfs: " + disk.problem + ")").c_str());
    for (const int free_kb : {4, 20, 40}) {
        for (const char *output : {"o.gif", "o.webm", "o.mp4", "png"}) {
            SCOPED_TRACE(std::string(output) + " with " + std::to_string(free_kb) + " kB free");
            for (const std::string &name : entries(disk.dir)) fs::remove_all(fs::path(disk.dir) / name);
            if (mounted) {
                std::ofstream fill(fs::path(disk.dir) / "fill", std::ios::binary);
                const std::string block(1024, 'x');
                for (int kb = 0; kb < 3 * 1024 - free_kb; ++kb) fill << block;
            } else {
                std::ofstream(fs::path(disk.dir) / "fill") << "there before";
            }
            const std::string path = (fs::path(disk.dir) / output).string();
            const bool png = std::string(output) == "png";
            if (png && !mounted) continue;  // each of these files is within the limit
            std::vector<std::string> args = capture({"starwave", "--frames", "1-50", png ? "--png" : "--video", path});
            if (!mounted) args.insert(args.begin(), {"prlimit", "--fsize=" + std::to_string(free_kb * 1024), "--"});
            const run_result r = run(args);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(mounted ? "No space left on device" : "File too large"), std::string::npos) << r.err;
            if (!png) {
                EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
            }
            EXPECT_EQ(entries(disk.dir), std::vector<std::string>{"fill"});
        }
    }
}

// --list names every registered program with its frame size and rate;
// --help describes the options, on stdout with status 0. Output that cannot
// be written is an error.
TEST(CaptureTool, ListsEveryProgramAndHelps) {
    const run_result list = run(capture({"--list"}));
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    std::string line;
    size_t n = 0;
    for (const program_entry &p : all_programs()) {
        ASSERT_TRUE(std::getline(lines, line)) << "missing " << p.name;
        std::ostringstream rate;
        rate << p.frames_per_second;
        EXPECT_EQ(line.rfind(p.name, 0), 0u) << line;
        EXPECT_NE(line.find(std::to_string(p.width) + "x" + std::to_string(p.height)), std::string::npos) << line;
        EXPECT_NE(line.find(" " + rate.str() + " frames/s"), std::string::npos) << line;
        ++n;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "extra line: " << line;
    EXPECT_EQ(n, all_programs().size());

    const run_result help = run(capture({"starwave", "--help"}));
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--frames", "--seconds", "--png", "--video", "--jobs", "--scale", "--fit", "--share", "--list",
                               ".mp4", ".webm", ".gif"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    // Started by another name (installed as glowtros-capture), the help and
    // its three examples give that name, and so do the hints of errors.
    scratch bin;
    fs::create_symlink(CAPTURE_TOOL, bin.path() / "glowtros-capture");
    const run_result named = run(emulated({(bin.path() / "glowtros-capture").string(), "--help"}));
    EXPECT_EQ(named.status, 0);
    EXPECT_NE(named.out.find("usage: glowtros-capture PROGRAM (--frames"), std::string::npos) << named.out;
    EXPECT_EQ(named.out.find("capture --"), named.out.find("glowtros-capture --") + 9) << named.out;
    size_t examples = 0;
    for (size_t at = named.out.find("\n  glowtros-capture starwave "); at != std::string::npos;
         at = named.out.find("\n  glowtros-capture ", at + 1))
        ++examples;
    EXPECT_EQ(examples, 3u) << named.out;
    // Its messages and its version line begin with that name too.
    const run_result bare = run(emulated({(bin.path() / "glowtros-capture").string()}));
    EXPECT_EQ(bare.err, "glowtros-capture: no program given (see glowtros-capture --help)\n");
    const run_result refused = run(emulated({(bin.path() / "glowtros-capture").string(), "starwave", "--frames", "1",
                                             "--video", "x.txt"}));
    EXPECT_EQ(refused.err, "glowtros-capture: unknown video extension of 'x.txt': use .mp4, .webm or .gif\n");
    const run_result version = run(emulated({(bin.path() / "glowtros-capture").string(), "--version"}));
    EXPECT_EQ(version.out.rfind("glowtros-capture (glowtros) ", 0), 0u) << version.out;
    EXPECT_EQ(run(capture({"--version"})).out.rfind("capture (glowtros) ", 0), 0u);

    for (const char *what : {"--list", "--help"}) {
        const run_result full = run(capture({what}), {}, "/dev/full");
        EXPECT_EQ(full.status, 2) << what;
        EXPECT_EQ(full.err.rfind("capture: cannot write the ", 0), 0u) << full.err;
        EXPECT_NE(full.err.find("No space left on device\n"), std::string::npos) << full.err;
    }
}
