#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "colour_wave.h"
#include "glowpages_fixture.h"
#include "logo.h"

using namespace glowpages;

namespace {

struct wave_fixture : effect_fixture {
    colour_wave wave{};
    wave_fixture() { wave_init(wave, g); }
};

// The wave step by step: each step visits its four pixels by flat index in
// the order (x, y), (x, y + 1), (x + 1, y + 1), (x + 1, y).
void reference_recolour(int phase_a, int phase_b, int phase_c, const uint32_t *colours, uint32_t *frame) {
    int a = phase_a, b = phase_b, c = phase_c;
    for (int k = 0; k < 79; ++k) {
        const int y = 126 + 2 * k;
        const int g = bounce_table[a] + bounce_table[b] + bounce_table[c];
        for (int m = 0; m < 336; ++m) {
            const uint32_t colour = colours[(32 + (m + 1) / 6) % 55];
            const int p = y * W + g + 2 * m;
            for (int q : {p, p + W, p + W + 1, p + 1})
                if (frame[q] == white) frame[q] = colour;
        }
        a = (a + 125) % 255;
        b = (b + 4) % 255;
        if (c > 0) --c;
    }
}

}  // namespace

TEST(GlowpagesWave, BounceTableIsTwoHumpsOfAHalfSine) {
    for (int i = 0; i < 256; ++i) {
        const int expected = static_cast<int>(75.0 * std::fabs(std::sin(M_PI * (i - 40) / 128.0)));
        ASSERT_EQ(bounce_table[i], expected) << "entry " << i;
    }
    const int named[][2] = {{0, 62}, {40, 0}, {104, 75}, {168, 0}, {232, 75}, {254, 64}, {255, 63}};
    for (const auto &[i, v] : named) EXPECT_EQ(bounce_table[i], v) << "entry " << i;
}

TEST(GlowpagesWave, ColourCycleRepeatsItsFirstEntryAtTheSeam) {
    wave_fixture f;
    const uint32_t named[][2] = {{0, 0x110000}, {14, 0xFF0000}, {15, 0xFF0011}, {26, 0xFF00CC}, {27, 0xEE00CC},
                                 {32, 0x9900CC}, {33, 0x8800CC}, {40, 0x1100CC}, {41, 0x0000CC}, {53, 0},
                                 {54, 0x110000}};
    for (const auto &[i, v] : named) EXPECT_EQ(f.wave.wave_colours[i], v) << "entry " << i;
    for (int i = 0; i < wave_pattern_size; ++i) EXPECT_EQ(f.wave.wave_colours[i], wave_pattern[i]);
    for (uint32_t c : f.wave.wave_colours) EXPECT_NE(c, white);
}

// With the band's rows all white and every phase 0: the offsets are 186,
// then the carry-over past the right edge colours each following row from
// column 0.
TEST(GlowpagesWave, AllWhiteBandOnTheFirstFrame) {
    wave_fixture f;
    constexpr uint32_t below = 0x123456;
    f.fill_rows(126, 283, white);
    f.fill_rows(284, 290, below);
    wave_recolour(f.wave, f.g, f.frame.get());

    for (int x = 186; x <= 195; ++x) EXPECT_EQ(f.at(x, 126), 0x9900CCu) << x;
    EXPECT_EQ(f.at(196, 126), 0x8800CCu);
    EXPECT_EQ(f.at(0, 127), 0xFF0011u);
    EXPECT_EQ(f.at(639, 126), 0xFF0000u);
    EXPECT_EQ(f.at(639, 127), 0xFF0000u);
    EXPECT_EQ(f.at(0, 128), 0xFF0011u);
    for (int x = 0; x <= 185; ++x) ASSERT_EQ(f.at(x, 126), white) << x;
    // Right of the carry-over each row shows the stripes of its own pass:
    // step m = (x - offset) / 2 takes cycle entry 32 + (m + 1) / 6. The
    // offsets are 186 for band row 0, 109 for band row 35 (the logo's top
    // row) and 127 for band row 78.
    for (const auto &[y, offset] : {std::pair{126, 186}, std::pair{196, 109}, std::pair{282, 127}})
        for (int x = 300; x < W; ++x) {
            const uint32_t expected = f.wave.wave_colours[(32 + ((x - offset) / 2 + 1) / 6) % 55];
            ASSERT_EQ(f.at(x, y), expected) << x << "," << y;
            ASSERT_EQ(f.at(x, y + 1), expected) << x << "," << y + 1;
        }
    EXPECT_EQ(f.count_in_rows(126, 283, white), 186);
    EXPECT_EQ(f.count_in_rows(284, 290, below), 7 * W);
    EXPECT_EQ(f.count_in_rows(0, 125, 0), 126 * W);
}

TEST(GlowpagesWave, OnlyExactWhiteIsTinted) {
    for (uint32_t near_white : {0xFFFFFEu, 0xFEFFFFu, 0xFFFEFFu, 0x7FFFFFu, 0x1FFFFFFu, 0xFFFFFFFFu}) {
        wave_fixture f;
        f.fill_rows(120, 290, near_white);
        wave_recolour(f.wave, f.g, f.frame.get());
        EXPECT_EQ(f.count_in_rows(120, 290, near_white), 171 * W) << std::hex << near_white;
    }
}

TEST(GlowpagesWave, PhasesComeBackTogetherAfter255Frames) {
    wave_fixture f;
    auto first = std::make_unique<uint32_t[]>(W * H);
    for (int n = 1; n <= 256; ++n) {
        f.fill_rows(126, 283, white);
        wave_recolour(f.wave, f.g, f.frame.get());
        if (n == 1) std::copy(f.frame.get(), f.frame.get() + W * H, first.get());
        const bool at_start = f.wave.wave_phase_a == 0 && f.wave.wave_phase_b == 0 && f.wave.wave_phase_c == 0;
        ASSERT_EQ(at_start, n == 255) << "frame " << n;
        // Every frame of the period: nothing white left below the first
        // line of the band.
        ASSERT_EQ(f.count_in_rows(127, 283, white), 0) << "frame " << n;
    }
    EXPECT_TRUE(std::equal(first.get(), first.get() + W * H, f.frame.get()));
}

TEST(GlowpagesWave, NoWhitePixelOfTheLogoSurvivesTheWave) {
    wave_fixture f;
    for (int n = 1; n <= 255; ++n) {
        std::fill(f.frame.get(), f.frame.get() + W * H, 0u);
        logo_draw(f.g, f.frame.get(), logo_y(f.g));
        ASSERT_EQ(f.count_in_rows(0, H - 1, white), 6198 * 4);
        wave_recolour(f.wave, f.g, f.frame.get());
        ASSERT_EQ(f.count_in_rows(0, H - 1, white), 0) << "frame " << n;
        ASSERT_EQ(f.count_in_rows(0, 195, 0), 196 * W) << "frame " << n;
        ASSERT_EQ(f.count_in_rows(284, H - 1, 0), (H - 284) * W) << "frame " << n;
    }
}

// Scattered white over the band and a little beyond it, on every frame of
// the period: the same picture as the wave taken step by step.
TEST(GlowpagesWave, MatchesTheStepByStepWave) {
    wave_fixture f;
    auto expected = std::make_unique<uint32_t[]>(W * H);
    uint32_t seed = 12345;
    for (int n = 1; n <= 255; ++n) {
        for (int k = 0; k < W * H; ++k) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t r = seed >> 16;
            f.frame[k] = (k >= 120 * W && k < 290 * W && r % 4 != 0) ? white : r & 0xFFFF;
        }
        std::copy(f.frame.get(), f.frame.get() + W * H, expected.get());
        reference_recolour(f.wave.wave_phase_a, f.wave.wave_phase_b, f.wave.wave_phase_c, f.wave.wave_colours,
                           expected.get());
        wave_recolour(f.wave, f.g, f.frame.get());
        ASSERT_TRUE(std::equal(expected.get(), expected.get() + W * H, f.frame.get())) << "frame " << n;
    }
}
