#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "glowpages_window.h"

using namespace glowpages;

namespace {

constexpr int W = 640, H = 480;

std::unique_ptr<intro_state> started() {
    auto s = std::make_unique<intro_state>();
    EXPECT_EQ(startup(*s), 1);
    return s;
}

}  // namespace

// The window each program opens, at its title and size: ProgramWindow.*.
TEST(GlowpagesFrame, StartupSetsTheGeometry) {
    auto s = started();
    EXPECT_EQ(s->geo.screen_width, 640);
    EXPECT_EQ(s->geo.screen_height, 480);
    EXPECT_EQ(s->geo.top_line_y, 156);
    EXPECT_EQ(s->geo.bottom_line_y, 324);
    EXPECT_EQ(logo_y(s->geo), 196);
    EXPECT_EQ(wave_band_top(s->geo), 126);
    EXPECT_EQ(s->pages.page_rest_y, 158);
    EXPECT_EQ(s->pages.page_y, 325);
    EXPECT_EQ(s->pages.page_dirty, 1);
    EXPECT_EQ(s->wave.wave_colours[54], 0x110000u);
}

// Over the first page and the rise of the second: the borders stay black,
// the line rows hold only ramp colours or black, and rows 160 ... 323 are
// exactly what this frame drew, whatever they held before. At rest the
// text is pure white over the tinted logo: a pixel there is white exactly
// where the page image is set.
TEST(GlowpagesFrame, InvariantsOverManyFrames) {
    auto s = started();
    auto twin = started();  // the same intro, with rubbish left in its band
    std::set<uint32_t> line_colours = {0};
    for (const rgb &c : line_ramp) line_colours.insert(to_pixel(c));

    for (int n = 1; n <= 520; ++n) {
        for (int k = 160 * W; k < 324 * W; ++k) twin->frame[k] = 0x5A5A5Au ^ static_cast<uint32_t>(k * 2654435761u);
        const text_pages before = s->pages;
        draw_frame(*s);
        draw_frame(*twin);

        for (int y = 0; y < H; ++y) {
            const uint32_t *row = s->frame + y * W;
            const uint32_t *twin_row = twin->frame + y * W;
            for (int x = 0; x < W; ++x) {
                bool ok = true;
                if (y <= 155 || y >= 326) {
                    ok = row[x] == 0;
                } else if (y == 156 || y == 157 || y == 324 || y == 325) {
                    ok = line_colours.count(row[x]) == 1;
                } else if (y >= 160) {
                    ok = row[x] == twin_row[x];
                }
                ASSERT_TRUE(ok) << "frame " << n << " at " << x << "," << y << ": " << std::hex << row[x];
            }
        }

        if (before.page_y == 157 && !before.page_wiping) {
            for (int y = 160; y <= 323; ++y)
                for (int x = 0; x < W; ++x) {
                    const int r = (y - 157) / 2;
                    const bool text = r < page_height && before.page_buffer[r * page_width + x / 2] != 0;
                    ASSERT_EQ(s->frame[y * W + x] == 0xFFFFFFu, text) << "frame " << n << " at " << x << "," << y;
                }
        }
    }
}
