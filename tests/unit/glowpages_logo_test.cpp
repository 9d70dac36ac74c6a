/*
 * Checks the logo's bitmap itself, then how logo_draw puts it into a 640 x 480 frame. The second
 * test works out each frame pixel from the bitmap, so it relies on the first one's findings: bytes
 * of 0 or 1 and 6198 set pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "logo.h"

using namespace glowpages;

TEST(GlowpagesLogo, ImageFitsItsColumnsAndCoversEveryRow) {
    int set = 0, first_column = logo_width, last_column = -1;
    for (int r = 0; r < logo_height; ++r) {
        int in_row = 0;
        for (int c = 0; c < logo_width; ++c) {
            const uint8_t v = logo_image[r * logo_width + c];
            ASSERT_LE(v, 1) << c << "," << r;
            if (!v) continue;
            ++set;
            ++in_row;
            first_column = std::min(first_column, c);
            last_column = std::max(last_column, c);
        }
        EXPECT_GT(in_row, 0) << "row " << r;
    }
    EXPECT_EQ(set, 6198);
    EXPECT_GE(first_column, 45);
    EXPECT_LE(last_column, 274);
}

// Each set pixel becomes a white 2 x 2 block; the frame beyond the logo's
// 88 rows is untouched, and a logo partly outside the frame is clipped.
TEST(GlowpagesLogo, DrawsPixelDoubledAndClipsToTheFrame) {
    const geometry g = apply_scale(logical_geometry);
    constexpr int W = 640, H = 480;
    auto frame = std::make_unique<uint32_t[]>(W * H);
    // At 196 the logo is wholly in view. At -30 its first 15 image rows lie above the frame, and
    // at 420 there is room for 60 frame rows, or 30 image rows.
    for (int y0 : {196, -30, 420}) {
        std::fill(frame.get(), frame.get() + W * H, 0u);
        logo_draw(g, frame.get(), y0);
        int expected_white = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int r = (y - y0) >> 1, c = x >> 1;
                // The y >= y0 test must come first: above the logo r is negative and would index
                // before the image.
                const bool set = y >= y0 && r < logo_height && logo_image[r * logo_width + c];
                expected_white += set;
                ASSERT_EQ(frame[y * W + x], set ? 0xFFFFFFu : 0u) << "y0 " << y0 << " at " << x << "," << y;
            }
        if (y0 == 196) {
            EXPECT_EQ(expected_white, 6198 * 4);
        }
    }
}
