// The capture tool as users run it: videos checked by decoding them with
// ffprobe and ffmpeg, every refused command line and failed encode, and
// interruptions. Each test works in a folder of its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_registry.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct run_result {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder, removed at the end of the test.
class scratch {
public:
    scratch() {
        char name[] = "/tmp/capture_test.XXXXXX";
        path_ = mkdtemp(name);
    }
    ~scratch() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Starts a program by its path (or by name on the PATH) with stdout and
// stderr going to files in `io`; PATH replaced when `path_env` is given.
pid_t start(const std::vector<std::string> &args, const scratch &io, const std::string &path_env = {}) {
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
    posix_spawn_file_actions_addopen(&actions, 1, (io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

run_result finish(pid_t pid, const scratch &io) {
    run_result r;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = read_file(io.path() / "stdout");
    r.err = read_file(io.path() / "stderr");
    return r;
}

run_result run(const std::vector<std::string> &args, const std::string &path_env = {}) {
    scratch io;
    return finish(start(args, io, path_env), io);
}

std::vector<std::string> capture(std::vector<std::string> args) {
    args.insert(args.begin(), CAPTURE_TOOL);
    return args;
}

std::vector<std::string> entries(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
    const char *extension;
    const char *expected;  // ffprobe: width,height,rate,frames
};

void PrintTo(const video_case &c, std::ostream *os) { *os << c.name; }

class CaptureVideo : public testing::TestWithParam<video_case> {};

}  // namespace

// Size, rate and frame count as a player sees them; --seconds S gives
// round(S x rate) frames; a GIF plays 50 frames/s in real time. Nothing
// but the video is left in the folder.
TEST_P(CaptureVideo, DecodesToTheFramesAsked) {
    const video_case &c = GetParam();
    scratch dir;
    const std::string video = dir / (std::string("clip.") + c.extension);
    std::vector<std::string> args = {c.program};
    args.insert(args.end(), c.range.begin(), c.range.end());
    args.insert(args.end(), {"--video", video});
    const run_result r = run(capture(args));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(probe(video), std::string(c.expected) + "\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{fs::path(video).filename().string()});
    EXPECT_NE(r.err.find("capture: wrote " + video), std::string::npos) << r.err;  // the summary line
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureVideo,
    testing::Values(video_case{"mp4_seconds", "starwave", {"--seconds", "0.4"}, "mp4", "640,480,125/2,25"},
                    video_case{"webm_range", "starwave", {"--frames", "101-125"}, "webm", "640,480,125/2,25"},
                    video_case{"gif_range", "starwave", {"--frames", "301-325"}, "gif", "640,480,50/1,20"},
                    video_case{"mp4_60fps", "noisetest", {"--seconds", "0.5"}, "mp4", "320,200,60/1,30"}),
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

// A stand-in ffmpeg that writes into its output file, then fails: at once,
// or after reading every frame.
void write_fake_ffmpeg(const scratch &bin, bool read_all_first) {
    std::ofstream script(bin / "ffmpeg");
    script << "#!/bin/sh\n"
              "for a; do out=$a; done\n"
              "echo partial > \"${out#file:}\"\n"
           << (read_all_first ? "/bin/cat > /dev/null\n" : "")
           << "echo 'frame=1 working' >&2\n"
              "echo 'fake encoder: out of luck' >&2\n"
              "exit 1\n";
    script.close();
    chmod((bin / "ffmpeg").c_str(), 0755);
}

struct error_case {
    const char *name;
    std::vector<std::string> args;  // "@" stands for the test's output folder
    enum { real_ffmpeg, no_ffmpeg, fails_at_once, fails_at_end } ffmpeg;
    const char *message;
};

void PrintTo(const error_case &c, std::ostream *os) { *os << c.name; }

class CaptureErrors : public testing::TestWithParam<error_case> {};

}  // namespace

// Every refusal and failure: exit status 2, one line naming the problem,
// and nothing left in the output folder.
TEST_P(CaptureErrors, OneLineStatusTwoNothingLeft) {
    const error_case &c = GetParam();
    scratch out, bin;
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a[0] == '@' ? out.path().string() + a.substr(1) : a);
    std::string path_env;
    if (c.ffmpeg != error_case::real_ffmpeg) path_env = bin.path().string();
    if (c.ffmpeg == error_case::fails_at_once || c.ffmpeg == error_case::fails_at_end)
        write_fake_ffmpeg(bin, c.ffmpeg == error_case::fails_at_end);

    const run_result r = run(capture(args), path_env);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err.rfind("capture: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(entries(out.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptureErrors,
    testing::Values(
        error_case{"unknown_program", {"nosuch", "--frames", "1", "--png", "@/png"}, error_case::real_ffmpeg,
                   "unknown program 'nosuch'"},
        error_case{"unknown_option", {"starwave", "--frames", "1", "--video", "@/a.mp4", "--fast"},
                   error_case::real_ffmpeg, "unknown option '--fast'"},
        error_case{"range_backwards", {"starwave", "--frames", "5-2", "--png", "@/png"}, error_case::real_ffmpeg,
                   "bad frame range '5-2'"},
        error_case{"range_from_zero", {"starwave", "--frames", "0-3", "--video", "@/a.mp4"},
                   error_case::real_ffmpeg, "bad frame range '0-3'"},
        error_case{"duration_not_a_number", {"starwave", "--seconds", "2s", "--video", "@/a.mp4"},
                   error_case::real_ffmpeg, "bad duration '2s'"},
        error_case{"duration_under_a_frame", {"starwave", "--seconds", "0.005", "--video", "@/a.mp4"},
                   error_case::real_ffmpeg, "bad duration '0.005': shorter than one frame"},
        error_case{"range_and_duration", {"starwave", "--frames", "1", "--seconds", "1", "--video", "@/a.mp4"},
                   error_case::real_ffmpeg, "not both"},
        error_case{"unknown_extension", {"starwave", "--frames", "1", "--video", "@/a.avi"}, error_case::real_ffmpeg,
                   "unknown video extension of '"},
        error_case{"ffmpeg_missing", {"starwave", "--frames", "1-3", "--video", "@/a.mp4"}, error_case::no_ffmpeg,
                   "ffmpeg not found: install the Debian package 'ffmpeg'"},
        error_case{"ffmpeg_fails_at_once", {"starwave", "--frames", "1-30", "--video", "@/a.mp4", "--png", "@/png"},
                   error_case::fails_at_once, "ffmpeg failed: fake encoder: out of luck"},
        error_case{"ffmpeg_fails_at_end", {"starwave", "--frames", "1-30", "--video", "@/a.webm"},
                   error_case::fails_at_end, "ffmpeg failed: fake encoder: out of luck"},
        error_case{"ffmpeg_fails_gif", {"starwave", "--frames", "1-30", "--video", "@/a.gif"},
                   error_case::fails_at_end, "ffmpeg failed: fake encoder: out of luck"},
        error_case{"output_not_writable", {"starwave", "--frames", "1-3", "--video", "@/missing/a.mp4"},
                   error_case::real_ffmpeg, "cannot write '"}),
    [](const testing::TestParamInfo<error_case> &info) { return info.param.name; });

// SIGINT or SIGTERM in the middle of an encode: the tool removes the
// partial video (and the GIF's palette), then ends by that signal.
TEST(CaptureInterrupt, LeavesNothingBehind) {
    for (const auto &[sig, extension] : {std::pair{SIGINT, "mp4"}, std::pair{SIGTERM, "gif"}}) {
        SCOPED_TRACE(extension);
        scratch out, io;
        const pid_t pid = start(capture({"starwave", "--seconds", "600", "--video", out / (std::string("a.") + extension)}), io);
        ASSERT_GT(pid, 0);
        // Wait until the encode is under way: its temporary file exists.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (entries(out.path()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, sig);
        const run_result r = finish(pid, io);
        EXPECT_EQ(r.signal, sig) << r.err;
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(entries(out.path()), std::vector<std::string>{});
    }
}

// --list names every registered program with its frame size and rate;
// --help describes the options, on stdout with status 0.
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
    for (const char *option : {"--frames", "--seconds", "--png", "--video", "--list", ".mp4", ".webm", ".gif"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}
