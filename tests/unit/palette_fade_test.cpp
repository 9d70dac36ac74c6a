#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "logo_art.h"
#include "palette_fade.h"

namespace {

using namespace starwave;

// Where a fade settles: the target rounded up to a multiple of 17.
int settled(int target) { return (target + 16) / 17 * 17; }

bool same_colours(const palette_fader &a, const palette_fader &b) {
    return std::equal(a.red, a.red + palette_size, b.red) && std::equal(a.green, a.green + palette_size, b.green) &&
           std::equal(a.blue, a.blue + palette_size, b.blue);
}

uint32_t colour_of(const palette_fader &f, int idx) {
    return static_cast<uint32_t>(f.red[idx]) << 16 | f.green[idx] << 8 | f.blue[idx];
}

geometry scaled() { return apply_scale(logical_geometry); }

// A frame filled with a sentinel, with guard cells before and after it that
// must never be written.
struct guarded_frame {
    static constexpr uint32_t sentinel = 0x00ABCDEF;
    static constexpr int guard = 4096;
    std::vector<uint32_t> cells = std::vector<uint32_t>(frame_width * frame_height + 2 * guard, sentinel);
    uint32_t *frame() { return cells.data() + guard; }
    uint32_t at(int x, int y) const { return cells[guard + y * frame_width + x]; }
    bool guards_intact() const {
        return std::all_of(cells.begin(), cells.begin() + guard, [](uint32_t p) { return p == sentinel; }) &&
               std::all_of(cells.end() - guard, cells.end(), [](uint32_t p) { return p == sentinel; });
    }
    int written() const {
        return static_cast<int>(std::count_if(cells.begin(), cells.end(), [](uint32_t p) { return p != sentinel; }));
    }
};

}  // namespace

TEST(PaletteFade, SettlesOnTheTargetRoundedUpToSeventeen) {
    // Every channel of every index of both faders, after the 15 steps of 30 frames.
    palette_fader logo, bar;
    init_palette_faders(logo, bar);
    for (int n = 0; n < 30; ++n) {
        fade_step(logo, 1);
        fade_step(bar, 1);
    }
    EXPECT_EQ(colour_of(logo, 1), 0xCCFFEEu);  // 204, 255, 238
    EXPECT_EQ(colour_of(bar, 1), 0x119900u);   // 17, 153, 0
    for (const palette_fader *f : {&logo, &bar}) {
        for (int k = 0; k < palette_size; ++k) {
            ASSERT_EQ(f->red[k], settled(f->target_red[k])) << k;
            ASSERT_EQ(f->green[k], settled(f->target_green[k])) << k;
            ASSERT_EQ(f->blue[k], settled(f->target_blue[k])) << k;
        }
    }
}

TEST(PaletteFade, ChannelPathsToTheirTargets) {
    struct {
        uint8_t target;
        uint8_t final_value;
        int last_change;  // the step that makes the last change, 0 for none
    } cases[] = {
        {0, 0, 15},      // multiples of 17 are reached exactly
        {17, 17, 14},
        {136, 136, 7},
        {238, 238, 1},
        {255, 255, 0},
        {16, 17, 14},    // other targets end up to 16 above
        {1, 17, 14},
        {192, 204, 3},
        {239, 255, 0},   // above 238: white throughout
        {250, 255, 0},
    };
    for (const auto &c : cases) {
        uint8_t palette[3 * palette_size] = {};
        palette[3 * 5] = c.target;  // red of index 5
        palette_fader f;
        init_palette_fader(f, palette);
        int last_change = 0;
        for (int step = 1; step <= 20; ++step) {
            const uint8_t before = f.red[5];
            fade_step(f, 1);
            fade_step(f, 1);
            ASSERT_EQ(f.red[5] % 17, 0) << int(c.target);
            ASSERT_LE(f.red[5], before) << int(c.target);  // the way down never turns
            if (f.red[5] != before) last_change = step;
        }
        EXPECT_EQ(f.red[5], c.final_value) << int(c.target);
        EXPECT_EQ(last_change, c.last_change) << int(c.target);
    }
}

TEST(PaletteFade, StepsOnEverySecondFrameAndCountsTo255) {
    palette_fader logo, bar;
    init_palette_faders(logo, bar);
    const palette_fader white = logo;
    // Frame 1 is the frame the credits come on: no step yet, still white.
    fade_step(logo, 1);
    EXPECT_EQ(logo.toggle, 1);
    EXPECT_EQ(logo.steps, 0);
    EXPECT_TRUE(same_colours(logo, white));
    int last_visible_change = 0;
    for (int after = 1; after <= 600; ++after) {  // frames after the first
        const palette_fader before = logo;
        fade_step(logo, 1);
        const int expected_steps = std::min(255, (after + 1) / 2);
        ASSERT_EQ(logo.steps, expected_steps) << after;
        if (!same_colours(logo, before)) last_visible_change = after;
    }
    EXPECT_EQ(last_visible_change, 29);  // the 15th step
    // After 255 steps nothing moves any more, not even the toggle.
    const palette_fader done = logo;
    fade_step(logo, 1);
    EXPECT_EQ(logo.steps, 255);
    EXPECT_EQ(logo.toggle, done.toggle);
}

TEST(PaletteFade, NothingDrawnAndNoStepWhileTheCreditsAreOff) {
    const geometry g = scaled();
    palette_fader logo, bar;
    init_palette_faders(logo, bar);
    const auto logo_runs = std::make_unique<image_runs>(), bar_runs = std::make_unique<image_runs>();
    find_opaque_runs(top_logo.data(), top_logo_rows, *logo_runs);
    find_opaque_runs(bottom_bar.data(), bottom_bar_rows, *bar_runs);
    guarded_frame f;
    for (int n = 0; n < 5; ++n) {
        draw_top_logo(logo, *logo_runs, -2, 46, 0, g, f.frame());
        draw_bottom_bar(bar, *bar_runs, -2, 428, 0, g, f.frame());
    }
    EXPECT_EQ(f.written(), 0);
    palette_fader white_logo, white_bar;
    init_palette_faders(white_logo, white_bar);
    EXPECT_TRUE(same_colours(logo, white_logo));
    EXPECT_TRUE(same_colours(bar, white_bar));
    for (const palette_fader *p : {&logo, &bar}) {
        EXPECT_EQ(p->steps, 0);
        EXPECT_EQ(p->toggle, 0);
    }
}

TEST(PaletteFade, ImagesLandOnTheirBlocksAndIndexZeroIsNeverDrawn) {
    // Each image pixel (r, c) covers frame columns 2c - 2, 2c - 1 and rows
    // y + 2r, y + 2r + 1; index 0 leaves the frame as it was. So image column
    // 0 and frame columns 638 and 639 are never covered.
    const geometry g = scaled();
    struct {
        const uint8_t *image;
        int rows;
        int y;
        bool logo;
    } images[] = {{top_logo.data(), top_logo_rows, 46, true}, {bottom_bar.data(), bottom_bar_rows, 428, false}};
    for (const auto &im : images) {
        palette_fader logo, bar;
        init_palette_faders(logo, bar);
        palette_fader &fader = im.logo ? logo : bar;
        for (int n = 0; n < 9; ++n) fade_step(fader, 1);  // halfway, so the colours differ per index
        guarded_frame f;
        draw_indexed_image(im.image, im.rows, fader, -2, im.y, 1, g, f.frame());
        ASSERT_TRUE(f.guards_intact());
        for (int y = 0; y < frame_height; ++y) {
            for (int x = 0; x < frame_width; ++x) {
                uint32_t expected = guarded_frame::sentinel;
                const int r = (y - im.y) / 2, c = (x + 2) / 2;
                if (y >= im.y && r < im.rows && c < image_width) {
                    const uint8_t idx = im.image[r * image_width + c];
                    if (idx != 0) expected = colour_of(fader, idx);
                }
                ASSERT_EQ(f.at(x, y), expected) << "logo " << im.logo << " at " << x << ", " << y;
            }
        }
        for (int y = 0; y < frame_height; ++y) {
            ASSERT_EQ(f.at(638, y), guarded_frame::sentinel);
            ASSERT_EQ(f.at(639, y), guarded_frame::sentinel);
        }
    }
}

TEST(PaletteFade, EveryPixelOfABlockIsClippedOnItsOwn) {
    // A 320 x 3 image of index 1 everywhere, drawn across each edge.
    const geometry g = scaled();
    std::array<uint8_t, image_width * 3> solid;
    solid.fill(1);
    palette_fader logo, bar;
    init_palette_faders(logo, bar);
    struct {
        int x, y;
        int written;
    } cases[] = {
        {0, 0, 640 * 6},         // exactly the frame's width
        {-2, 0, 638 * 6},        // image column 0 outside
        {-3, 0, 637 * 6},        // an odd start: the block's right halves still land
        {1, 0, 639 * 6},         // the last block's right half, at column 640, is not written
        {0, -1, 640 * 5},        // the first block row half above the top
        {0, -6, 0},              // wholly above
        {0, 475, 640 * 5},       // the last block row half below the bottom
        {0, 480, 0},             // wholly below
        {-640, 100, 0},          // wholly left
        {640, 100, 0},           // wholly right
    };
    for (const auto &c : cases) {
        guarded_frame f;
        draw_indexed_image(solid.data(), 3, logo, c.x, c.y, 1, g, f.frame());
        EXPECT_TRUE(f.guards_intact()) << c.x << ", " << c.y;
        EXPECT_EQ(f.written(), c.written) << c.x << ", " << c.y;
        if (c.x == 1) {
            // Nothing spilled into column 0 of the next row.
            for (int y = 0; y < 7; ++y) EXPECT_EQ(f.at(0, y), guarded_frame::sentinel) << y;
        }
    }
}

TEST(PaletteFade, IndicesPastThePaletteAreNotDrawn) {
    // The palettes end at index 254; a byte of 255 has no colour to read.
    const geometry g = scaled();
    std::array<uint8_t, image_width> row;
    row.fill(255);
    row[7] = 1;
    palette_fader logo, bar;
    init_palette_faders(logo, bar);
    guarded_frame f;
    draw_indexed_image(row.data(), 1, logo, 0, 100, 1, g, f.frame());
    EXPECT_EQ(f.written(), 4);
    EXPECT_EQ(f.at(14, 100), 0xFFFFFFu);
}

// Runs end at transparent bytes and at bytes past the palette, and at the
// row's ends; a row without opaque bytes has none.
TEST(PaletteFade, OpaqueRunsOfEachRow) {
    std::array<uint8_t, image_width * 3> image{};
    uint8_t *row0 = image.data();
    row0[0] = row0[1] = 3;     // from the row's start
    row0[3] = 1;               // alone
    row0[4] = 255;             // past the palette: not part of a run
    row0[5] = row0[6] = 254;   // the last palette index
    row0[319] = 7;             // to the row's end
    image[2 * image_width + 10] = 9;
    const auto runs = std::make_unique<image_runs>();
    find_opaque_runs(image.data(), 3, *runs);
    const image_runs &found = *runs;
    ASSERT_EQ(found.rows, 3);
    EXPECT_EQ(std::vector<int32_t>(found.first, found.first + 4), (std::vector<int32_t>{0, 4, 4, 5}));
    const int16_t want[][2] = {{0, 2}, {3, 4}, {5, 7}, {319, 320}, {10, 11}};
    ASSERT_EQ(found.first[3], static_cast<int32_t>(std::size(want)));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(found.runs[i].begin, want[i][0]) << "run " << i;
        EXPECT_EQ(found.runs[i].end, want[i][1]) << "run " << i;
    }
}

TEST(LogoArt, TopLogoStructure) {
    auto at = [](int r, int c) { return top_logo[r * image_width + c]; };
    EXPECT_LE(*std::max_element(top_logo.begin(), top_logo.end()), 15);
    int blade_rows = 0;
    for (int r = 88; r <= 138; ++r) {
        bool blade = false;
        for (int c = 0; c < image_width; ++c) {
            const bool in_blade = c >= 34 && c <= 44;
            if (r == 93 || r == 94) {
                ASSERT_NE(at(r, c), 0) << "the line crosses the whole width: " << r << ", " << c;
            } else if (!in_blade) {
                ASSERT_EQ(at(r, c), 0) << "only the blade below the emblem: " << r << ", " << c;
            } else if (at(r, c) != 0) {
                blade = true;
            }
        }
        blade_rows += blade || r == 93 || r == 94;
    }
    EXPECT_EQ(blade_rows, 51);  // the blade runs down to row 138
    for (int c = 0; c < image_width; ++c) ASSERT_EQ(at(139, c), 0) << c;
    // Rows 0 ... 87: the emblem at the left, above the blade, and lettering
    // reaching toward the right end.
    int emblem = 0, right_end = 0;
    for (int r = 0; r < 88; ++r) {
        for (int c = 0; c < 80; ++c) emblem += at(r, c) != 0;
        for (int c = 280; c < image_width; ++c) right_end += at(r, c) != 0;
    }
    EXPECT_GT(emblem, 2000);
    EXPECT_GT(right_end, 500);
}

TEST(LogoArt, BottomBarStructure) {
    auto at = [](int r, int c) { return bottom_bar[r * image_width + c]; };
    EXPECT_LE(*std::max_element(bottom_bar.begin(), bottom_bar.end()), 14);
    int emblem = 0;
    for (int r = 0; r < bottom_bar_rows; ++r) {
        for (int c = 0; c < image_width; ++c) {
            if (r >= 10) {
                ASSERT_NE(at(r, c), 0) << "the band crosses the whole width: " << r << ", " << c;
            } else if (c < 293) {
                ASSERT_EQ(at(r, c), 0) << "only the emblem above the band: " << r << ", " << c;
            } else {
                emblem += at(r, c) != 0;
            }
        }
    }
    EXPECT_GT(emblem, 150);
}
