#include <gtest/gtest.h>

#include <memory>

#include "glowwave_window.h"

using namespace glowwave;

// The window each program opens, at its title and size: ProgramWindow.*.
TEST(GlowwaveFrame, StartupScalesTheGeometryAndMakesTheTables) {
    auto s = std::make_unique<intro_state>();
    ASSERT_EQ(startup(*s), 1);
    EXPECT_EQ(s->geo.screen_width, 640);
    EXPECT_EQ(s->geo.screen_height, 480);
    EXPECT_EQ(s->geo.sine_amplitude, 79.0f);
    EXPECT_EQ(s->scroll.sine_table[90], 78);
    EXPECT_EQ(s->plasma.plasma_field[0], 239);
}

// Above row 250 and below row 441 the frame is the plasma alone; between
// them the scroller covers some of it once text is in view.
TEST(GlowwaveFrame, PlasmaWithTheScrollerOnTop) {
    auto s = std::make_unique<intro_state>();
    ASSERT_EQ(startup(*s), 1);
    auto alone = std::make_unique<plasma_state>();
    plasma_init_palette(*alone);
    plasma_init_field(*alone, frame_width, frame_height);
    auto plasma_frame = std::make_unique<uint32_t[]>(frame_width * frame_height);
    int frames_with_text = 0;
    for (int n = 1; n <= 300; ++n) {
        draw_frame(*s);
        plasma_render(*alone, plasma_frame.get(), frame_width, frame_height);
        int covered = 0;
        for (int y = 0; y < frame_height; ++y)
            for (int x = 0; x < frame_width; ++x) {
                const int k = y * frame_width + x;
                if (y < 250 || y > 441)
                    ASSERT_EQ(s->frame[k], plasma_frame[k]) << "frame " << n << " x " << x << " y " << y;
                else
                    covered += s->frame[k] != plasma_frame[k];
            }
        frames_with_text += covered > 0;
    }
    // The first characters come into view within the first 30 frames.
    EXPECT_GT(frames_with_text, 270);
}
