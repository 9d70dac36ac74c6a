#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "plasma.h"

namespace {

using namespace glowwave;

constexpr int32_t width = frame_width;
constexpr int32_t height = frame_height;

std::unique_ptr<plasma_state> built_plasma() {
    auto p = std::make_unique<plasma_state>();
    plasma_init_palette(*p);
    plasma_init_field(*p, width, height);
    return p;
}

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

}  // namespace

TEST(Plasma, FieldValues) {
    const auto p = built_plasma();
    const int32_t *f = p->plasma_field;
    EXPECT_EQ(f[0], 239);
    EXPECT_EQ(f[240 * width + 320], 357);
    EXPECT_EQ(f[479 * width + 639], 280);
    const auto [lo, hi] = std::minmax_element(f, f + width * height);
    EXPECT_EQ(*lo, 1);
    EXPECT_EQ(*hi, 509);
}

TEST(Plasma, PaletteEntries) {
    const auto p = built_plasma();
    const struct {
        int index;
        uint32_t colour;
    } entries[] = {{0, rgb(128, 128, 128)}, {16, rgb(255, 218, 176)}, {64, rgb(127, 128, 255)},
                   {240, rgb(0, 37, 78)},   {255, rgb(115, 121, 124)}};
    for (const auto &e : entries) EXPECT_EQ(p->plasma_palette[e.index], e.colour) << "entry " << e.index;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p->plasma_palette[i] >> 24, 0u) << "entry " << i;
}

TEST(Plasma, PhaseStepsOnTheFirstFrameThenEverySecond) {
    auto p = built_plasma();
    std::vector<uint32_t> frame(width * height, 0xDEADBEEFu);
    const uint32_t phases[] = {1, 1, 2, 2, 3, 3, 4};
    for (int n = 0; n < 7; ++n) {
        plasma_render(*p, frame.data(), width, height);
        ASSERT_EQ(p->plasma_phase, phases[n]) << "frame " << n + 1;
        for (int k = 0; k < width * height; ++k)
            ASSERT_EQ(frame[k], p->plasma_palette[(p->plasma_field[k] + phases[n]) % 256]) << "pixel " << k;
    }
    // The first frames: (0, 0) shows entry 240 twice, then the next entry.
    EXPECT_EQ(p->plasma_palette[(239 + 1) % 256], rgb(0, 37, 78));
    EXPECT_EQ(p->plasma_palette[(509 + 3) % 256], p->plasma_palette[0]);
}

TEST(Plasma, PhaseWrapsPastTheLargest32BitValue) {
    auto p = built_plasma();
    std::vector<uint32_t> frame(width * height, 0u);
    p->plasma_phase = 0xFFFFFFFFu;
    p->plasma_tick = 1;
    plasma_render(*p, frame.data(), width, height);
    EXPECT_EQ(p->plasma_phase, 0u);
    for (int k = 0; k < width * height; ++k)
        ASSERT_EQ(frame[k], p->plasma_palette[p->plasma_field[k] & 0xFF]) << "pixel " << k;
}
