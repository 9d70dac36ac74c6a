#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "crt_rand.h"
#include "starwave_window.h"

// The window each program opens, at its title and size: ProgramWindow.*.
TEST(StarwaveFrame, StartupScalesTheGeometryOnce) {
    auto s = std::make_unique<starwave::intro_state>();
    crt_rand rnd;
    ASSERT_EQ(starwave::startup(*s, rnd), 1);
    EXPECT_EQ(s->geo.screen_width, 640);
    EXPECT_EQ(s->geo.screen_height, 480);
    EXPECT_EQ(s->geo.sine_amplitude, 79.0f);
    EXPECT_EQ(s->geo.credits_x, 0);
    EXPECT_EQ(s->geo.credits_y, 250);
}

TEST(StarwaveFrame, TheBordersStayBlack) {
    auto s = std::make_unique<starwave::intro_state>();
    crt_rand rnd;
    ASSERT_EQ(starwave::startup(*s, rnd), 1);
    for (int n = 1; n <= 400; ++n) {
        starwave::draw_frame(*s);
        // No layer reaches rows 0 ... 45 or 454 ... 479.
        for (int y = 0; y < 480; y = (y == 45 ? 454 : y + 1))
            for (int x = 0; x < 640; ++x) ASSERT_EQ(s->frame[y * 640 + x], 0u) << "frame " << n << " row " << y;
    }
}

// Each frame is drawn whole, whatever the frame held: an instance whose
// frame is filled with a value no layer writes before every frame draws the
// same frames as one left alone. Frames 1 ... 300 take in the marker (109)
// and the end of the fades (138). (The layers' order is held by the golden
// frames.)
TEST(StarwaveFrame, DrawnWholeWhateverTheFrameHeld) {
    using namespace starwave;
    auto s = std::make_unique<intro_state>();
    auto twin = std::make_unique<intro_state>();
    crt_rand rnd, twin_rnd;
    ASSERT_EQ(startup(*s, rnd), 1);
    ASSERT_EQ(startup(*twin, twin_rnd), 1);
    constexpr int pixels = frame_width * frame_height;
    for (int n = 1; n <= 300; ++n) {
        for (int k = 0; k < pixels; ++k) s->frame[k] = 0x5A5A5Au ^ (static_cast<uint32_t>(k) * 2654435761u >> 8);
        draw_frame(*s);
        draw_frame(*twin);
        for (int k = 0; k < pixels; ++k)
            ASSERT_EQ(s->frame[k], twin->frame[k]) << "frame " << n << " at " << k % frame_width << "," << k / frame_width;
    }
}
