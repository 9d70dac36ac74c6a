// Where --scale, --fit and --share put the program's frame in the outputs'
// picture, and the picture scale_frame fills from it: every picture pixel
// against the frame pixel it must show, or black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_options.h"
#include "frame_scale.h"
#include "program_registry.h"

namespace {

// Tests picture placement on two levels. Two tables of command lines go through parsed into
// parse_capture_options: one table expects a placement and a format, the other the exact text of a
// refusal. The remaining tests call the placement functions directly, work out the
// frame-to-picture mapping again with plain arithmetic, and compare scale_frame's output and the
// chroma placement with it. The tests share no state, so they can run in any order.
struct placement_case {
    // Also becomes the end of the gtest test name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char *name;
    std::vector<const char *> args;  // after the program
    const char *program;
    // Filled by position: {1920, 1080, 2, 320, 60} is a 1920x1080 picture holding the frame at 2x,
    // with its top left corner at (320, 60).
    output_picture expected;         // width, height, factor, x, y
    // none where the row asks for PNG files alone; with --share it is share, although the file
    // name ends in .mp4.
    video_format format;
};

// gtest finds this by argument-dependent lookup, so it must stay in the type's namespace. Without
// it a failure would print the struct's raw bytes, pointers included.
void PrintTo(const placement_case &c, std::ostream *os) { *os << c.name; }

class CapturePlacement : public testing::TestWithParam<placement_case> {};

// Puts a fixed program name and frame range before the row's options, so that a row lists only
// what it tests. The parser's result goes to problem, empty on success; the returned options mean
// something only then. The list has no null pointer at its end, unlike main's argv, so its size is
// the only bound.
capture_options parsed(const char *program, const std::vector<const char *> &args, std::string &problem) {
    std::vector<const char *> argv = {"capture", program, "--frames", "1-2"};
    argv.insert(argv.end(), args.begin(), args.end());
    capture_options o;
    problem = parse_capture_options(static_cast<int>(argv.size()), argv.data(), o);
    return o;
}

TEST_P(CapturePlacement, PlacesTheFrame) {
    const placement_case &c = GetParam();
    std::string problem;
    const capture_options o = parsed(c.program, c.args, problem);
    // Stops here on a refusal, since the fields of a refused parse say nothing about placement;
    // the failure shows the parser's message.
    ASSERT_EQ(problem, "");
    EXPECT_EQ(o.picture.width, c.expected.width);
    EXPECT_EQ(o.picture.height, c.expected.height);
    EXPECT_EQ(o.picture.factor, c.expected.factor);
    EXPECT_EQ(o.picture.x, c.expected.x);
    EXPECT_EQ(o.picture.y, c.expected.y);
    EXPECT_EQ(o.format, c.format);
}

// The factor is the smaller of the two whole quotients. For fit_hd, 1920/640 = 3 and 1080/480 = 2
// give 2x, a 1280x960 frame, and margins of 640/2 = 320 and 120/2 = 60. With --share the factor is
// also rounded down to even: share_noise has 1920/320 = 6 and 1080/200 = 5, so 5 becomes 4, and
// the 1280x800 frame lies at (320, 140).
INSTANTIATE_TEST_SUITE_P(
    Options, CapturePlacement,
    testing::Values(
        placement_case{"frame_itself", {"--png", "d"}, "starwave", {640, 480, 1, 0, 0}, video_format::none},
        placement_case{"scale_3", {"--scale", "3", "--png", "d"}, "starwave", {1920, 1440, 3, 0, 0}, video_format::none},
        placement_case{"scale_1", {"--scale", "1", "--video", "a.mp4"}, "noisetest", {320, 200, 1, 0, 0}, video_format::mp4},
        placement_case{"scale_8", {"--scale", "8", "--png", "d"}, "noisetest", {2560, 1600, 8, 0, 0}, video_format::none},
        // Centred as the window layers centre: the difference halved, down.
        placement_case{"fit_hd", {"--fit", "1920x1080", "--video", "a.gif"}, "starwave", {1920, 1080, 2, 320, 60}, video_format::gif},
        placement_case{"fit_odd_room", {"--fit", "1001x701", "--png", "d"}, "starwave", {1001, 701, 1, 180, 110}, video_format::none},
        placement_case{"fit_exact", {"--fit", "640x480", "--png", "d"}, "glowpages", {640, 480, 1, 0, 0}, video_format::none},
        placement_case{"fit_noise", {"--fit", "1000x700", "--video", "a.webm"}, "noisetest", {1000, 700, 3, 20, 50}, video_format::webm},
        placement_case{"fit_tall", {"--fit", "700x2000", "--png", "d"}, "glowwave", {700, 2000, 1, 30, 760}, video_format::none},
        // --share: full HD at the largest even factor, at even coordinates.
        placement_case{"share", {"--share", "--video", "s.mp4"}, "starwave", {1920, 1080, 2, 320, 60}, video_format::share},
        placement_case{"share_noise", {"--video", "S.MP4", "--share"}, "noisetest", {1920, 1080, 4, 320, 140}, video_format::share},
        placement_case{"share_scale", {"--share", "--scale", "4", "--video", "s.mp4"}, "starwave", {2560, 1920, 4, 0, 0}, video_format::share},
        // Room for 3x, and the centre at an odd column: 2x, moved left by one.
        placement_case{"share_fit", {"--share", "--fit", "1926x1442", "--video", "s.mp4"}, "starwave", {1926, 1442, 2, 322, 240}, video_format::share},
        placement_case{"share_fit_odd_centre", {"--share", "--fit", "1282x962", "--video", "s.mp4"}, "starwave", {1282, 962, 2, 0, 0}, video_format::share},
        placement_case{"share_fit_odd_centre_noise", {"--share", "--fit", "1286x804", "--video", "s.mp4", "--png", "d"}, "noisetest", {1286, 804, 4, 2, 2}, video_format::share}),
    [](const testing::TestParamInfo<placement_case> &info) { return std::string(info.param.name); });

struct refusal_case {
    const char *name;
    std::vector<const char *> args;
    // Matters even for a refusal: some messages name the program and its frame size.
    const char *program;
    // Compared whole, so a change of wording in the parser must be made here too.
    const char *message;
};

void PrintTo(const refusal_case &c, std::ostream *os) { *os << c.name; }

class CaptureScaleRefused : public testing::TestWithParam<refusal_case> {};

TEST_P(CaptureScaleRefused, SaysWhy) {
    const refusal_case &c = GetParam();
    std::string problem;
    parsed(c.program, c.args, problem);
    // A command line that is wrongly accepted fails here as well, because problem is then empty.
    EXPECT_EQ(problem, c.message);
}

// Numeric rows sit just past a limit: 0 and 9 around 1 to 8, 8193 above 8192, 639 one column short
// and 199 one row short. In share_no_room, 2x needs 1280 columns and the room has 1278.
INSTANTIATE_TEST_SUITE_P(
    Options, CaptureScaleRefused,
    testing::Values(
        refusal_case{"scale_0", {"--scale", "0", "--png", "d"}, "starwave", "bad --scale '0': expected a whole number from 1 to 8"},
        refusal_case{"scale_9", {"--scale", "9", "--png", "d"}, "starwave", "bad --scale '9': expected a whole number from 1 to 8"},
        refusal_case{"scale_half", {"--scale", "1.5", "--png", "d"}, "starwave", "bad --scale '1.5': expected a whole number from 1 to 8"},
        refusal_case{"scale_twice", {"--scale", "2", "--scale", "2", "--png", "d"}, "starwave", "--scale given twice"},
        refusal_case{"scale_and_fit", {"--scale", "2", "--fit", "1920x1080", "--png", "d"}, "starwave", "give either --scale or --fit, not both"},
        refusal_case{"fit_no_x", {"--fit", "1920", "--png", "d"}, "starwave", "bad --fit '1920': expected WIDTHxHEIGHT such as 1920x1080, each from 1 to 8192"},
        refusal_case{"fit_zero", {"--fit", "0x480", "--png", "d"}, "starwave", "bad --fit '0x480': expected WIDTHxHEIGHT such as 1920x1080, each from 1 to 8192"},
        refusal_case{"fit_huge", {"--fit", "8193x480", "--png", "d"}, "starwave", "bad --fit '8193x480': expected WIDTHxHEIGHT such as 1920x1080, each from 1 to 8192"},
        refusal_case{"fit_signed", {"--fit", "+640x480", "--png", "d"}, "starwave", "bad --fit '+640x480': expected WIDTHxHEIGHT such as 1920x1080, each from 1 to 8192"},
        refusal_case{"fit_small", {"--fit", "639x480", "--png", "d"}, "starwave", "--fit 639x480 is smaller than starwave's 640x480 frame"},
        refusal_case{"fit_low", {"--fit", "320x199", "--png", "d"}, "noisetest", "--fit 320x199 is smaller than noisetest's 320x200 frame"},
        refusal_case{"share_twice", {"--share", "--share", "--video", "s.mp4"}, "starwave", "--share given twice"},
        refusal_case{"share_webm", {"--share", "--video", "s.webm"}, "starwave", "--share makes an .mp4 video: give --video FILE.mp4, not 's.webm'"},
        refusal_case{"share_png_only", {"--share", "--png", "d"}, "starwave", "--share makes an .mp4 video: give --video FILE.mp4"},
        refusal_case{"share_odd_scale", {"--share", "--scale", "3", "--video", "s.mp4"}, "starwave", "--share needs an even --scale, not 3: each pixel must cover whole 2x2 blocks of colour"},
        refusal_case{"share_odd_fit", {"--share", "--fit", "1921x1080", "--video", "s.mp4"}, "starwave", "--share needs an even width and height, not 1921x1080"},
        refusal_case{"share_no_room", {"--share", "--fit", "1278x1080", "--video", "s.mp4"}, "starwave", "--share needs room for starwave's 640x480 frame at 2x, more than 1278x1080"}),
    [](const testing::TestParamInfo<refusal_case> &info) { return std::string(info.param.name); });

// A small frame of distinct pixels, placed every way the options place it:
// each picture pixel is the frame pixel under it or black.
TEST(CaptureScaleFrame, EveryPixelFromItsFramePixel) {
    constexpr int32_t fw = 5, fh = 3;
    std::vector<uint32_t> frame(fw * fh);
    // No channel carries into the next: the last pixel, i = 14, is 0x001E3C5A. So all 15 pixels
    // differ and none is black, and a wrong source pixel cannot pass for the right one.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0x00102030u + static_cast<uint32_t>(i) * 0x00010203u;
    // Covers no border, borders on all sides (17x11 holds 15x9 at 3x), only above and below (5x9),
    // only at the sides (12x3, 3 columns left and 4 right), and only at the right and bottom (11x7
    // holds 10x6 at 2x from the corner).
    const output_picture cases[] = {picture_at_scale(fw, fh, 1), picture_at_scale(fw, fh, 3),
                                    picture_fitted(fw, fh, 17, 11), picture_fitted(fw, fh, 5, 9),
                                    picture_fitted(fw, fh, 12, 3), picture_for_chroma(fw, fh, 22, 10),
                                    picture_for_chroma(fw, fh, 11, 7)};
    for (const output_picture &p : cases) {
        SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + std::to_string(p.factor) +
                     "x, (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        // Factor 0 is how picture_for_chroma reports too little room. With it no pixel would count
        // as inside, and the loops below would expect nothing but black.
        ASSERT_GE(p.factor, 1);
        // The fill is neither black nor a frame pixel, so a pixel that scale_frame leaves
        // unwritten shows up, in the border too.
        std::vector<uint32_t> picture(static_cast<size_t>(p.width * p.height), 0xDEADBEEFu);
        scale_frame(frame.data(), fw, fh, p, picture.data());
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const int32_t sx = x - p.x, sy = y - p.y;
                // The signs must be tested before the division below: it truncates towards zero,
                // so at 3x an offset of -1 would give column 0 and extend the frame into the
                // border.
                const bool inside = sx >= 0 && sy >= 0 && sx < fw * p.factor && sy < fh * p.factor;
                // In the 17x11 picture the frame starts at (1, 1) at 3x, so picture pixel (7, 5)
                // has offsets (6, 4), which give column 2, row 1 and frame[7].
                const uint32_t want = inside ? frame[(sy / p.factor) * fw + sx / p.factor] : 0u;
                ASSERT_EQ(picture[y * p.width + x], want) << "at (" << x << ", " << y << ")";
            }
    }
}

// The chroma placement at every room from the frame's size at 2x to 5x
// wider and taller: even factor and position, the largest even factor that
// fits, centred within one pixel; and none below 2x.
TEST(CaptureScaleFrame, ChromaPlacementCoversWholeBlocks) {
    constexpr int32_t fw = 16, fh = 10;
    // One column short, then one row short on the next line, so that each axis is seen to refuse
    // on its own.
    EXPECT_EQ(picture_for_chroma(fw, fh, 2 * fw - 1, 2 * fh).factor, 0);
    EXPECT_EQ(picture_for_chroma(fw, fh, 2 * fw, 2 * fh - 1).factor, 0);
    // Rooms run from 32x20 to 80x50, so the largest whole factor takes each value from 2 to 5, and
    // the even one is 2 or 4.
    for (int32_t w = 2 * fw; w <= 5 * fw; ++w)
        for (int32_t h = 2 * fh; h <= 5 * fh; ++h) {
            const output_picture p = picture_for_chroma(fw, fh, w, h);
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const int32_t most = std::min(w / fw, h / fh);
            // Clearing the lowest bit rounds down to even: 3 becomes 2 and 5 becomes 4.
            EXPECT_EQ(p.factor, most & ~1);
            EXPECT_EQ(p.x % 2, 0);
            EXPECT_EQ(p.y % 2, 0);
            // The right or bottom margin less the left or top one. Halving the spare room and
            // rounding down to even leaves 0 to 3: at w = 35 the 32-column frame has 3 to spare,
            // half is 1, x becomes 0 and the gap is 3. A negative gap would mean a frame right of
            // or below the centre, a larger one a frame too far left or up.
            const int32_t gap_x = w - p.factor * fw - 2 * p.x, gap_y = h - p.factor * fh - 2 * p.y;
            EXPECT_TRUE(gap_x >= 0 && gap_x <= 3) << gap_x;
            EXPECT_TRUE(gap_y >= 0 && gap_y <= 3) << gap_y;
        }
}

}  // namespace
