/*
 * Checks the random generator and the star layer pixel by pixel. In most tests a fixture parks
 * every star out of sight, the test places the few it wants, and draw() clears the frame and draws
 * once, so the lit pixels come from placed stars alone. Drawing also moves the stars: a pass draws
 * a run of three pixels at a star's place and then adds its own step, so tests read both the frame
 * and star_x afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "crt_rand.h"
#include "starfield.h"

namespace {

using namespace starwave;

constexpr uint32_t pass_colours[] = {0x2222CC, 0x4444DD, 0x7777EE, 0xAAAAFF};

struct fixture {
    geometry geo = apply_scale(logical_geometry);
    starfield stars{};
    std::vector<uint32_t> frame = std::vector<uint32_t>(frame_width * frame_height, 0u);

    fixture() {
        // Park every star far left on the last row, where it is never drawn.
        for (int k = 0; k < star_count; ++k) {
            // One draw moves a star by at most 5, so from here it takes 200000 draws to reach the
            // frame.
            stars.star_x[k] = -1.0e6f;
            stars.star_row[k] = 451 * frame_width;
        }
    }
    // star_row holds the offset of the row's first pixel, not the row number: row 100 is stored as
    // 64000.
    void place(int k, float x, int row) {
        stars.star_x[k] = x;
        stars.star_row[k] = row * frame_width;
    }
    uint32_t at(int x, int y) const { return frame[y * frame_width + x]; }
    int lit_pixels() const {
        return static_cast<int>(std::count_if(frame.begin(), frame.end(), [](uint32_t p) { return p != 0; }));
    }
    void draw() {
        std::fill(frame.begin(), frame.end(), 0u);
        draw_starfield(stars, geo, frame.data());
    }
};

}  // namespace

TEST(CrtRand, MatchesTheWindowsRuntimeSequence) {
    crt_rand r;
    EXPECT_EQ(r(), 41);
    EXPECT_EQ(r(), 18467);
    EXPECT_EQ(r(), 6334);
    EXPECT_EQ(r(), 26500);
}

TEST(Starfield, InitPlacesStarsColumnFirstThenRow) {
    const geometry g = apply_scale(logical_geometry);
    starfield s{};
    int calls = 0;
    // Values past the range show the wrap: 1280 % 640 = 0 and 700 % 640 = 60 for the columns, 50 +
    // 401 = 451 and 50 + 402 % 402 = 50 for the rows. Taking the row first would give other
    // places.
    int values[] = {1280, 401, 700, 402};  // column 0 row 451; column 60 row 50
    init_starfield(s, g, [&] { return values[calls++ % 4]; });
    EXPECT_EQ(calls, 2 * star_count);
    EXPECT_EQ(s.star_x[0], 0.0f);
    EXPECT_EQ(s.star_row[0], 451 * 640);
    EXPECT_EQ(s.star_x[1], 60.0f);
    EXPECT_EQ(s.star_row[1], 50 * 640);
}

TEST(Starfield, EdgesOfTheFrame) {
    // Star 200 is covered by the last pass alone: step 2.0, colour 0xAAAAFF.
    struct {
        float x;
        bool drawn;
        float next_x;
    } cases[] = {
        {0.0f, false, 2.0f},      // exactly 0 is not drawn
        {640.0f, false, 2.0f},    // exactly the width is not drawn; 642 wraps to 2
        {638.0f, true, 640.0f},   // a step ending at 640 does not wrap
        {638.5f, true, 0.5f},     // 640.5 continues at 0.5
        {0.25f, true, 2.25f},
    };
    for (const auto &c : cases) {
        fixture f;
        f.place(200, c.x, 100);
        f.draw();
        EXPECT_EQ(f.lit_pixels(), c.drawn ? 3 : 0) << c.x;
        EXPECT_EQ(f.stars.star_x[200], c.next_x) << c.x;
    }
}

TEST(Starfield, RightEdgeRunSpillsIntoTheNextRow) {
    for (int column : {638, 639}) {
        fixture f;
        f.place(200, static_cast<float>(column) + 0.5f, 100);
        f.draw();
        int x = column;
        for (int i = 0; i < 3; ++i, ++x) {
            // From 639 the run takes x = 639, 640 and 641, which are column 639 of row 100 and
            // columns 0 and 1 of row 101.
            const int col = x % 640, row = 100 + x / 640;
            EXPECT_EQ(f.at(col, row), 0xAAAAFFu) << column << " pixel " << i;
        }
        EXPECT_EQ(f.lit_pixels(), 3);
    }
}

TEST(Starfield, OverlappingPassesLeaveTheLaterColour) {
    // Star 0 is drawn by all four passes at 100, 100.5, 101.5 and 103.
    fixture f;
    f.place(0, 100.0f, 200);
    f.draw();
    // The runs cover 100-102, 100-102, 101-103 and 103-105, so the second hides the first entirely
    // and 0x2222CC shows nowhere.
    const uint32_t expected[] = {0x4444DD, 0x7777EE, 0x7777EE, 0xAAAAFF, 0xAAAAFF, 0xAAAAFF};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.at(100 + i, 200), expected[i]) << i;
    EXPECT_EQ(f.lit_pixels(), 6);
    EXPECT_EQ(f.stars.star_x[0], 105.0f);  // moved by 0.5 + 1 + 1.5 + 2
}

TEST(Starfield, SpeedsByGroupOfStars) {
    // Stars on both sides of each group boundary. Star 60 misses only the 0.5 pass, so it moves by
    // 1 + 1.5 + 2 = 4.5; star 180 gets the last step alone.
    const struct {
        int star;
        float moved;
    } cases[] = {{0, 5.0f}, {59, 5.0f}, {60, 4.5f}, {119, 4.5f}, {120, 3.5f}, {179, 3.5f}, {180, 2.0f}, {238, 2.0f}};
    fixture f;
    for (const auto &c : cases) f.place(c.star, 10.0f, 60);
    f.draw();
    for (const auto &c : cases) EXPECT_EQ(f.stars.star_x[c.star], 10.0f + c.moved) << c.star;
}

TEST(Starfield, ManyFramesKeepRowsAndColours) {
    fixture f;
    init_starfield(f.stars, f.geo, crt_rand{});
    const std::vector<int32_t> rows(f.stars.star_row, f.stars.star_row + star_count);
    std::set<int> star_rows;
    for (int32_t r : rows) star_rows.insert(r / frame_width);
    EXPECT_GE(*star_rows.begin(), 50);
    EXPECT_LE(*star_rows.rbegin(), 451);

    for (int n = 0; n < 1000; ++n) {
        f.draw();
        for (int i = 0; i < frame_width * frame_height; ++i) {
            const uint32_t p = f.frame[i];
            if (!p) continue;
            ASSERT_TRUE(std::find(std::begin(pass_colours), std::end(pass_colours), p) != std::end(pass_colours))
                << "frame " << n << " pixel " << i;
            const int row = i / frame_width, col = i % frame_width;
            // A run started at column 638 or 639 spills into the next row's
            // first two pixels; otherwise only star rows are lit.
            const bool spill = col < 2 && star_rows.count(row - 1);
            ASSERT_TRUE(star_rows.count(row) || spill) << "frame " << n << " row " << row;
        }
    }
    EXPECT_EQ(std::vector<int32_t>(f.stars.star_row, f.stars.star_row + star_count), rows);
    for (int k = 0; k < star_count; ++k) {
        EXPECT_GE(f.stars.star_x[k], 0.0f);
        // 640 itself is allowed, since a step ending exactly there does not wrap until the next
        // one.
        EXPECT_LE(f.stars.star_x[k], 640.0f);
    }
}
