#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "colour_lines.h"
#include "glowpages_fixture.h"

using namespace glowpages;

namespace {

struct lines_fixture : effect_fixture {
    colour_lines lines{};
    lines_fixture() { lines_init(lines, g); }
};

// The ring entry shown at column x: entry 0 is 21 pixels wide, every later
// one 12, starting at column 21.
int entry_at(int x) { return x <= 20 ? 0 : (x - 9) / 12; }

uint32_t ramp_or_black(int ring_entry) {
    return ring_entry < line_ramp_size ? to_pixel(line_ramp[ring_entry]) : 0u;
}

}  // namespace

TEST(GlowpagesLines, RampRunsThroughRedAndMagenta) {
    EXPECT_EQ(to_pixel(line_ramp[0]), 0x110000u);
    EXPECT_EQ(to_pixel(line_ramp[14]), 0xFF0000u);
    EXPECT_EQ(to_pixel(line_ramp[15]), 0xFF0011u);
    EXPECT_EQ(to_pixel(line_ramp[29]), 0xFF00FFu);
    EXPECT_EQ(to_pixel(line_ramp[30]), 0xFF00EEu);
    EXPECT_EQ(to_pixel(line_ramp[43]), 0xFF0011u);
    EXPECT_EQ(to_pixel(line_ramp[44]), 0xFF0000u);
    EXPECT_EQ(to_pixel(line_ramp[58]), 0x110000u);
    // Only the low 8 bits of a component count.
    EXPECT_EQ(to_pixel({0x1FF, 0x100, 0x2AB}), 0xFF00ABu);
}

TEST(GlowpagesLines, FirstFrameShowsTheRampOnBothLines) {
    lines_fixture f;
    EXPECT_EQ(f.g.bottom_line_y, 324);
    lines_draw(f.lines, f.g, f.frame.get());
    for (int y : {156, 157, 324, 325}) {
        for (int x = 0; x <= 20; ++x) ASSERT_EQ(f.at(x, y), 0x110000u) << x << "," << y;
        for (int x = 21; x <= 32; ++x) ASSERT_EQ(f.at(x, y), 0x220000u) << x << "," << y;
        for (int x = 633; x <= 639; ++x) ASSERT_EQ(f.at(x, y), 0x770000u) << x << "," << y;
        for (int x = 0; x < W; ++x) ASSERT_EQ(f.at(x, y), to_pixel(line_ramp[entry_at(x)])) << x << "," << y;
    }
}

TEST(GlowpagesLines, SecondAndThirdFramesShowTheFirstRotation) {
    lines_fixture f;
    lines_draw(f.lines, f.g, f.frame.get());
    for (int n = 2; n <= 3; ++n) {
        lines_draw(f.lines, f.g, f.frame.get());
        for (int x = 0; x <= 20; ++x) {
            ASSERT_EQ(f.at(x, 156), 0x220000u) << "frame " << n << " x " << x;
            ASSERT_EQ(f.at(x, 325), 0u) << "frame " << n << " x " << x;
        }
        for (int x = 21; x <= 32; ++x) {
            ASSERT_EQ(f.at(x, 157), 0x330000u) << "frame " << n << " x " << x;
            ASSERT_EQ(f.at(x, 324), 0x110000u) << "frame " << n << " x " << x;
        }
    }
}

// Over two full turns of the rings, frame n shows the rings turned n / 2
// places: the upper to the left, the lower to the right. So the black gap
// of the two extra entries travels left along the upper line and right
// along the lower one, one segment every second frame.
TEST(GlowpagesLines, RingsTurnEverySecondFrameInOppositeDirections) {
    lines_fixture f;
    int top_gap_seen = 0, bottom_gap_seen = 0;
    for (int n = 1; n <= 244; ++n) {
        lines_draw(f.lines, f.g, f.frame.get());
        const int turned = n / 2;
        for (int x = 0; x < W; ++x) {
            const uint32_t up = ramp_or_black((entry_at(x) + turned) % ring_size);
            const uint32_t down = ramp_or_black(((entry_at(x) - turned) % ring_size + ring_size) % ring_size);
            ASSERT_EQ(f.at(x, 156), up) << "frame " << n << " x " << x;
            ASSERT_EQ(f.at(x, 157), up) << "frame " << n << " x " << x;
            ASSERT_EQ(f.at(x, 324), down) << "frame " << n << " x " << x;
            ASSERT_EQ(f.at(x, 325), down) << "frame " << n << " x " << x;
        }
        // A black gap of two whole segments, when it is fully in view.
        int top_black = 0, bottom_black = 0;
        for (int x = 21; x < 633; ++x) {
            top_black += f.at(x, 156) == 0;
            bottom_black += f.at(x, 324) == 0;
        }
        top_gap_seen += top_black == 24;
        bottom_gap_seen += bottom_black == 24;
    }
    EXPECT_GT(top_gap_seen, 150);
    EXPECT_GT(bottom_gap_seen, 150);
}

TEST(GlowpagesLines, WritesTheFourLineRowsInFullAndNothingElse) {
    lines_fixture f;
    constexpr uint32_t sentinel = 0xABCDEF;
    std::fill(f.frame.get(), f.frame.get() + W * H, sentinel);
    for (int n = 0; n < 130; ++n) {
        lines_draw(f.lines, f.g, f.frame.get());
        for (int y = 0; y < H; ++y) {
            const bool line_row = y == 156 || y == 157 || y == 324 || y == 325;
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(f.at(x, y) == sentinel, !line_row) << "frame " << n << " x " << x << " y " << y;
        }
    }
}
