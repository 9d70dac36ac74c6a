// The capture tool's scaled outputs, decoded: --scale and --fit keep the
// exact forms exact (PNG files, the lossless mp4, a GIF within its palette),
// each frame pixel a square of its own colour on black; --share makes an
// H.264 4:2:0 video that players take, whose every 2 x 2 block of colour
// keeps its frame pixel's colour within a stated tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture_run.h"
#include "program_registry.h"

using namespace capture_test;

namespace {

// The frames first..last of a program, drawn here.
std::vector<std::vector<uint32_t>> frames_of(const char *name, uint64_t first, uint64_t last) {
    program_instance program(*find_program(name));
    program.prepare();
    std::vector<std::vector<uint32_t>> frames;
    for (uint64_t n = 1; n <= last; ++n) {
        program.draw();
        if (n >= first) frames.emplace_back(program.frame().begin(), program.frame().end());
    }
    return frames;
}

// Every frame of a video or image, as raw frames of `pix_fmt`, read one by
// one through a pipe from ffmpeg (a long full HD video does not fit in
// memory at once).
struct decoder {
    FILE *pipe = nullptr;
    size_t frame_bytes;
    decoder(const std::string &file, const char *pix_fmt, size_t bytes) : frame_bytes(bytes) {
        const std::string command = "ffmpeg -v error -i 'file:" + file + "' -fps_mode passthrough -f rawvideo -pix_fmt " +
                                    pix_fmt + " pipe:1";
        pipe = popen(command.c_str(), "r");
    }
    ~decoder() {
        if (pipe) pclose(pipe);
    }
    bool next(std::vector<uint8_t> &out) {
        out.resize(frame_bytes);
        return pipe && std::fread(out.data(), 1, frame_bytes, pipe) == frame_bytes;
    }
};

struct exact_case {
    const char *name;
    const char *program;
    uint64_t first, last;
    std::vector<std::string> placement;  // --scale N or --fit WxH
    const char *output;                  // "png", or the video's extension
    int32_t width, height, factor, x, y;  // the picture expected
};

void PrintTo(const exact_case &c, std::ostream *os) { *os << c.name; }

class CaptureScaleExact : public testing::TestWithParam<exact_case> {};

}  // namespace

// Every pixel of every output frame is the frame pixel under it (each a
// factor x factor square at the expected place) or black: so a square one
// pixel off, a factor or a centre wrong, a row not repeated, a border left
// unwritten, all show.
TEST_P(CaptureScaleExact, EveryPixelIsItsFramePixelOrBlack) {
    const exact_case &c = GetParam();
    scratch dir;
    std::vector<std::string> args = {c.program, "--frames", std::to_string(c.first) + "-" + std::to_string(c.last)};
    args.insert(args.end(), c.placement.begin(), c.placement.end());
    const bool png = std::string(c.output) == "png";
    const std::string out = png ? dir / "png" : dir / (std::string("a.") + c.output);
    args.insert(args.end(), {png ? "--png" : "--video", out});
    const run_result r = run(capture(args));
    ASSERT_EQ(r.status, 0) << r.err;

    const auto frames = frames_of(c.program, c.first, c.last);
    const program_entry &p = *find_program(c.program);
    std::vector<std::string> files;
    if (png) {
        files = entries(out);
        ASSERT_EQ(files.size(), frames.size());
        for (std::string &f : files) f = out + "/" + f;
    }
    std::unique_ptr<decoder> video;
    if (!png) video = std::make_unique<decoder>(out, "rgb24", static_cast<size_t>(c.width) * c.height * 3);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(c.first + i));
        if (png) {
            decoder one(files[i], "rgb24", static_cast<size_t>(c.width) * c.height * 3);
            ASSERT_TRUE(one.next(rgb)) << files[i] << " is not " << c.width << "x" << c.height;
        } else {
            ASSERT_TRUE(video->next(rgb)) << "the video ends early or is not " << c.width << "x" << c.height;
        }
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const int32_t sx = x - c.x, sy = y - c.y;
                const bool inside = sx >= 0 && sy >= 0 && sx < p.width * c.factor && sy < p.height * c.factor;
                const uint32_t want = inside ? frames[i][(sy / c.factor) * p.width + sx / c.factor] : 0u;
                const uint8_t *got = &rgb[(static_cast<size_t>(y) * c.width + x) * 3];
                const uint32_t pixel = uint32_t(got[0]) << 16 | uint32_t(got[1]) << 8 | got[2];
                ASSERT_EQ(pixel, want) << "at (" << x << ", " << y << ")";
            }
    }
    if (!png) {
        EXPECT_FALSE(video->next(rgb)) << "more frames than asked";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CaptureScaleExact,
    testing::Values(
        exact_case{"png_scale_3", "starwave", 404, 405, {"--scale", "3"}, "png", 1920, 1440, 3, 0, 0},
        exact_case{"png_fit_noise", "noisetest", 1, 2, {"--fit", "1000x700"}, "png", 1000, 700, 3, 20, 50},
        exact_case{"mp4_fit_hd", "glowwave", 60, 62, {"--fit", "1920x1080"}, "mp4", 1920, 1080, 2, 320, 60},
        exact_case{"mp4_fit_1x", "glowpages", 300, 301, {"--fit", "1001x701"}, "mp4", 1001, 701, 1, 180, 110},
        exact_case{"gif_fit", "starwave", 600, 600, {"--fit", "1300x1000"}, "gif", 1300, 1000, 2, 10, 20}),
    [](const testing::TestParamInfo<exact_case> &info) { return std::string(info.param.name); });

namespace {

// One stream property as ffprobe gives it.
std::string probed(const std::string &file, const char *entries) {
    const run_result r = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entries, "-of",
                              "default=noprint_wrappers=1", "file:" + file});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> mp4_boxes(const std::string &file) {
    const std::string bytes = read_file(file);
    std::vector<std::string> boxes;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(bytes[at + i]);
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<uint8_t>(bytes[at + i]);
        }
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

// A Y'CbCr sample triple back to 8-bit RGB, BT.709 limited range (what
// the video declares).
void rgb_of(int y, int cb, int cr, double out[3]) {
    const double l = (y - 16) * 255.0 / 219.0, b = (cb - 128) * 255.0 / 224.0, r = (cr - 128) * 255.0 / 224.0;
    out[0] = l + 1.5748 * r;
    out[1] = l - 0.1873 * b - 0.4681 * r;
    out[2] = l + 1.8556 * b;
}

// How far a --share video's pixel may be from its frame pixel, in 8-bit
// steps in any channel: at most share_tolerance everywhere, and at most
// share_close for all but a share of the pixels that each case states
// (measured, beyond 8: starwave 0.06%, glowpages 0.18%, glowwave 0.56%,
// noisetest's grey noise 1.2%; the largest 34 to 39). The RGB to Y'CbCr
// rounding alone gives up to 1.3; the rest is H.264's quantisation at the
// tool's constant quality, largest at the sharpest edges of moving
// pictures. Chroma that mixes neighbouring blocks (ffmpeg's default
// bicubic subsampling instead of the tool's) gives 0.7%, 1.3% and 1.4% in
// the three intros, a chroma sample of a neighbour's colour differences of
// 100 and more.
constexpr double share_tolerance = 48, share_close = 8;

struct share_case {
    const char *name;
    const char *program;
    uint64_t first, last;
    int32_t factor, x, y;  // the frame in the 1920 x 1080 picture
    double outliers;       // the share of pixels that may be beyond share_close
};

void PrintTo(const share_case &c, std::ostream *os) { *os << c.name; }

class CaptureShare : public testing::TestWithParam<share_case> {};

}  // namespace

// The video as players take it: H.264 High profile at level 4.2 at most,
// 4:2:0, BT.709, 1920 x 1080 at the program's rate, its index before its
// data (+faststart). Decoded as it is stored (Y'CbCr 4:2:0), each frame
// pixel's square of luma samples and the chroma samples of its whole 2 x 2
// blocks give back its colour within share_tolerance, and the black around
// it stays black within the same. The largest difference is printed.
TEST_P(CaptureShare, EveryBlockKeepsItsColour) {
    const share_case &c = GetParam();
    scratch dir;
    const std::string video = dir / "share.mp4";
    const run_result r = run(capture({c.program, "--frames", std::to_string(c.first) + "-" + std::to_string(c.last),
                                      "--share", "--video", video}));
    ASSERT_EQ(r.status, 0) << r.err;
    const program_entry &p = *find_program(c.program);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", p.frames_per_second);
    const std::string stream =
        probed(video, "stream=codec_name,profile,pix_fmt,width,height,color_space,color_range,color_primaries");
    EXPECT_EQ(stream,
              "codec_name=h264\nprofile=High\nwidth=1920\nheight=1080\npix_fmt=yuv420p\ncolor_range=tv\n"
              "color_space=bt709\ncolor_primaries=bt709\n");
    const std::string level = probed(video, "stream=level");
    EXPECT_LE(std::atoi(level.c_str() + level.find('=') + 1), 42) << level;
    const std::vector<std::string> boxes = mp4_boxes(video);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    EXPECT_TRUE(moov != boxes.end() && mdat != boxes.end() && moov < mdat) << "the index must come before the data";

    const auto frames = frames_of(c.program, c.first, c.last);
    constexpr int32_t w = 1920, h = 1080;
    decoder decoded(video, "yuv420p", static_cast<size_t>(w) * h * 3 / 2);
    std::vector<uint8_t> yuv;
    double worst = 0;
    std::string worst_at;
    uint64_t far = 0, pixels = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(decoded.next(yuv)) << "the video ends at frame " << c.first + i;
        const uint8_t *luma = yuv.data(), *cb = luma + w * h, *cr = cb + w * h / 4;
        // Every chroma block: the frame pixel it lies in, or black.
        for (int32_t by = 0; by < h / 2; ++by)
            for (int32_t bx = 0; bx < w / 2; ++bx) {
                const int32_t sx = 2 * bx - c.x, sy = 2 * by - c.y;
                const bool inside = sx >= 0 && sy >= 0 && sx < p.width * c.factor && sy < p.height * c.factor;
                const uint32_t want = inside ? frames[i][(sy / c.factor) * p.width + sx / c.factor] : 0u;
                const double target[3] = {double(want >> 16 & 0xFF), double(want >> 8 & 0xFF), double(want & 0xFF)};
                for (int k = 0; k < 4; ++k) {
                    double got[3];
                    rgb_of(luma[(2 * by + k / 2) * w + 2 * bx + k % 2], cb[by * w / 2 + bx], cr[by * w / 2 + bx], got);
                    // The decoded value as a player clamps it to 0..255.
                    double d = 0;
                    for (int ch = 0; ch < 3; ++ch) d = std::max(d, std::fabs(std::clamp(got[ch], 0.0, 255.0) - target[ch]));
                    ++pixels;
                    if (d > share_close) ++far;
                    if (d > worst) {
                        worst = d;
                        worst_at = "frame " + std::to_string(c.first + i) + " at (" + std::to_string(2 * bx + k % 2) +
                                   ", " + std::to_string(2 * by + k / 2) + ")";
                    }
                }
            }
    }
    EXPECT_FALSE(decoded.next(yuv)) << "more frames than asked";
    const double far_share = static_cast<double>(far) / static_cast<double>(pixels);
    std::printf("largest difference %.1f (at most %.0f), %s; beyond %.0f: %.5f%% of the pixels (at most %.1f%%)\n",
                worst, share_tolerance, worst_at.c_str(), share_close, 100 * far_share, 100 * c.outliers);
    EXPECT_LE(worst, share_tolerance) << worst_at;
    EXPECT_LE(far_share, c.outliers);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CaptureShare,
    testing::Values(share_case{"starwave", "starwave", 1, 300, 2, 320, 60, 0.003},
                    share_case{"glowpages", "glowpages", 400, 430, 2, 320, 60, 0.006},
                    share_case{"glowwave", "glowwave", 100, 130, 2, 320, 60, 0.009},
                    share_case{"noisetest", "noisetest", 1, 20, 4, 320, 140, 0.02}),
    [](const testing::TestParamInfo<share_case> &info) { return std::string(info.param.name); });
