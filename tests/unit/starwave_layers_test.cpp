// starwave's whole frame order through the headless layer: the scroller's
// marker 'a' in the 109th frame switches on the credits, the logo and the bar.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "crt_rand.h"
#include "logo_art.h"
#include "starwave_window.h"

namespace {

using namespace starwave;

int settled(int target) { return (target + 16) / 17 * 17; }

struct image_place {
    const uint8_t *image;
    int rows;
    int y;
    const uint8_t *palette;
};

const image_place layers[] = {
    {top_logo.data(), top_logo_rows, 46, top_logo_palette.data()},
    {bottom_bar.data(), bottom_bar_rows, 428, bottom_bar_palette.data()},
};

// Calls check(frame pixel, palette index) for every frame pixel an image
// pixel of index > 0 covers. Image column 0 lies left of the frame.
template <class Check>
void for_each_covered(const image_place &im, const uint32_t *frame, Check &&check) {
    for (int r = 0; r < im.rows; ++r)
        for (int c = 1; c < image_width; ++c)
            if (const uint8_t idx = im.image[r * image_width + c])
                for (int d = 0; d < 4; ++d) check(frame[(im.y + 2 * r + d / 2) * frame_width + 2 * c - 2 + d % 2], idx);
}

// Rows that only the logo (46 ... 49) or the bar (452, 453) reach.
bool own_rows_blank(const uint32_t *frame) {
    for (int y : {46, 47, 48, 49, 452, 453})
        for (int x = 0; x < frame_width; ++x)
            if (frame[y * frame_width + x] != 0) return false;
    return true;
}

// Pixels of star colours (the pass colours the scroller's gradient lacks) on
// the glyph pixels of the credits block.
int stars_on_credit_glyphs(const uint32_t *frame) {
    int n = 0;
    for (int l = 0; l < credits_line_count; ++l) {
        for (int j = 0; j < credits_line_length; ++j) {
            const uint8_t *g = credits_font.data() + (credits_lines[l][j] - 32) * credits_glyph_rows * 8;
            for (int i = 0; i < credits_glyph_rows * 8 * 4; ++i) {
                const int r = i / 32, c = i / 4 % 8, d = i % 4;
                if (!g[r * 8 + c]) continue;
                const uint32_t p = frame[(250 + 22 * l + 2 * r + d / 2) * frame_width + 16 * j + 2 * c + d % 2];
                n += p == 0x2222CC || p == 0x4444DD || p == 0xAAAAFF;
            }
        }
    }
    return n;
}

}  // namespace

TEST(StarwaveLayers, CreditsLogoAndBarComeOnWithTheMarkerFrame) {
    auto s = std::make_unique<intro_state>();
    crt_rand rnd;
    ASSERT_EQ(startup(*s, rnd), 1);
    int stars_under_credits = 0;
    for (int n = 1; n <= 108; ++n) {
        draw_frame(*s);
        ASSERT_EQ(s->credits_enabled, 0) << n;
        ASSERT_TRUE(own_rows_blank(s->frame)) << "frame " << n;
        stars_under_credits += stars_on_credit_glyphs(s->frame);
    }
    EXPECT_GT(stars_under_credits, 0);  // so the credits have stars to cover later
    EXPECT_EQ(s->logo_fader.steps + s->logo_fader.toggle + s->bar_fader.steps + s->bar_fader.toggle, 0);
    EXPECT_EQ(s->credits.credits_cycle, 0);

    // Frame 109: the marker frame. Both images pure white, the credits not
    // drawn yet.
    draw_frame(*s);
    ASSERT_EQ(s->credits_enabled, 1);
    EXPECT_FALSE(own_rows_blank(s->frame));
    for (const image_place &im : layers)
        for_each_covered(im, s->frame, [](uint32_t p, uint8_t) { ASSERT_EQ(p, 0xFFFFFFu); });
    EXPECT_EQ(s->credits.credits_cycle, 0);

    int frames_at_final = 0;
    for (int n = 110; n <= 400; ++n) {
        draw_frame(*s);
        if (n == 110) {
            EXPECT_EQ(s->credits.credits_cycle, 1);  // the credits' first frame
        }
        // The credits are drawn over the stars, their black lines too.
        ASSERT_EQ(stars_on_credit_glyphs(s->frame), 0) << "frame " << n;
        // Frame 138 is the 29th after the marker, with the 15th step, for
        // the logo and the bar alike.
        bool final_colours = true;
        for (const image_place &im : layers) {
            bool final = true;
            for_each_covered(im, s->frame, [&](uint32_t p, uint8_t idx) {
                const uint8_t *rgb = im.palette + 3 * idx;
                final &= p == static_cast<uint32_t>(settled(rgb[0]) << 16 | settled(rgb[1]) << 8 | settled(rgb[2]));
            });
            ASSERT_EQ(final, n >= 138) << (im.y == 46 ? "logo" : "bar") << ", frame " << n;
            final_colours &= final;
        }
        frames_at_final += final_colours;
        // Frame columns 638 and 639 are never covered.
        for (int y : {46, 47, 452, 453}) {
            ASSERT_EQ(s->frame[y * frame_width + 638], 0u);
            ASSERT_EQ(s->frame[y * frame_width + 639], 0u);
        }
    }
    EXPECT_EQ(frames_at_final, 400 - 137);
}

// Once faded in, each image shows its palette's colours rounded up to a
// multiple of 17 per channel: the palettes as the program's art gives them
// (indices 1 ... 15; the images use no others), seen in the frame.
TEST(StarwaveLayers, FadedInImagesShowTheirPalettesRoundedUpToSeventeen) {
    const uint8_t logo[16][3] = {{0, 0, 0},       {192, 240, 224}, {160, 208, 192}, {128, 192, 144},
                                 {96, 160, 96},   {48, 128, 64},   {32, 80, 32},    {32, 48, 0},
                                 {160, 176, 160}, {128, 160, 160}, {96, 112, 96},   {80, 80, 80},
                                 {160, 144, 176}, {112, 64, 144},  {80, 32, 112},   {48, 0, 80}};
    const uint8_t bar[16][3] = {{0, 0, 0},       {16, 140, 0},    {33, 49, 140},   {49, 0, 82},
                                {49, 173, 206},  {82, 33, 115},   {99, 66, 99},    {115, 66, 148},
                                {115, 140, 222}, {140, 49, 140},  {140, 206, 222}, {173, 49, 140},
                                {189, 255, 255}, {239, 115, 206}, {255, 222, 239}, {255, 255, 255}};
    auto s = std::make_unique<intro_state>();
    crt_rand rnd;
    ASSERT_EQ(startup(*s, rnd), 1);
    for (int n = 1; n <= 200; ++n) draw_frame(*s);  // the fades end in frame 138
    const uint8_t(*palettes[])[3] = {logo, bar};
    for (int i = 0; i < 2; ++i) {
        std::set<int> seen;
        for_each_covered(layers[i], s->frame, [&](uint32_t pixel, uint8_t idx) {
            ASSERT_LT(idx, 16);
            const uint8_t *rgb = palettes[i][idx];
            const uint32_t want = static_cast<uint32_t>(settled(rgb[0]) << 16 | settled(rgb[1]) << 8 | settled(rgb[2]));
            ASSERT_EQ(pixel, want) << (i ? "bar" : "logo") << " index " << int(idx);
            seen.insert(idx);
        });
        EXPECT_EQ(seen.size(), i ? 12u : 15u) << "indices the " << (i ? "bar" : "logo") << " shows";
    }
}
