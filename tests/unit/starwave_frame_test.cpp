#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "crt_rand.h"
#include "fbcapture.h"
#include "starwave.h"

TEST(StarwaveFrame, StartupOpensTheTitledFrameAndScalesOnce) {
    const fbcapture_session capture;
    auto s = std::make_unique<starwave::intro_state>();
    crt_rand rnd;
    ASSERT_EQ(starwave::startup(*s, rnd), 1);
    const fbcapture_info &info = capture.info();
    EXPECT_EQ(info.opened, 1);
    EXPECT_STREQ(info.title, "JoQ! KALTROS #2 REMAKE");
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(s->geo.screen_width, 640);
    EXPECT_EQ(s->geo.screen_height, 480);
    EXPECT_EQ(s->geo.sine_amplitude, 79.0f);
    EXPECT_EQ(s->geo.credits_x, 0);
    EXPECT_EQ(s->geo.credits_y, 250);
}

TEST(StarwaveFrame, EveryFrameIsPresentedAndTheBordersStayBlack) {
    auto s = std::make_unique<starwave::intro_state>();
    crt_rand rnd;
    ASSERT_EQ(starwave::startup(*s, rnd), 1);
    struct sink_state {
        int frames = 0;
        const uint32_t *seen = nullptr;
    } sink;
    const fbcapture_session capture(
        [](void *c, const uint32_t *frame, int32_t, int32_t) {
            auto &st = *static_cast<sink_state *>(c);
            ++st.frames;
            st.seen = frame;
        },
        &sink);
    for (int n = 1; n <= 400; ++n) {
        ASSERT_EQ(starwave::render_frame(*s), 1);
        // No layer reaches rows 0 ... 45 or 454 ... 479.
        for (int y = 0; y < 480; y = (y == 45 ? 454 : y + 1))
            for (int x = 0; x < 640; ++x) ASSERT_EQ(s->frame[y * 640 + x], 0u) << "frame " << n << " row " << y;
    }
    EXPECT_EQ(sink.frames, 400);
    EXPECT_EQ(sink.seen, s->frame);
}

// Each frame is drawn whole, whatever the frame held, and its layers cover
// each other in order: stars, credits, scroller, logo, bar. Each layer is
// drawn alone, from a copy of the state, into a frame of a value no layer
// writes; laying them over black in that order must give the intro's frame.
// Frames 1 ... 300 take in the marker (109) and the end of the fades (138).
TEST(StarwaveFrame, DrawnWholeWithTheLayersInOrder) {
    using namespace starwave;
    auto s = std::make_unique<intro_state>();
    crt_rand rnd;
    ASSERT_EQ(startup(*s, rnd), 1);
    auto alone = std::make_unique<intro_state>();
    constexpr uint32_t unwritten = 0xFF000000u;  // not a pixel: bits 24 ... 31 set
    constexpr int pixels = frame_width * frame_height;
    std::vector<std::vector<uint32_t>> layers(5, std::vector<uint32_t>(pixels));
    std::vector<uint32_t> expected(pixels);
    for (int n = 1; n <= 300; ++n) {
        *alone = *s;
        for (int k = 0; k < pixels; ++k) s->frame[k] = 0x5A5A5Au ^ (static_cast<uint32_t>(k) * 2654435761u >> 8);
        ASSERT_EQ(render_frame(*s), 1);

        for (auto &l : layers) std::fill(l.begin(), l.end(), unwritten);
        const geometry &g = alone->geo;
        draw_starfield(alone->stars, g, layers[0].data());
        if (alone->credits_enabled == 1) draw_credits(alone->credits, g, layers[1].data());
        scroller::draw_scroller(alone->scroll, g, layers[2].data(), &alone->credits_enabled);
        draw_top_logo(alone->logo_fader, alone->logo_runs, -2, 46, alone->credits_enabled, g, layers[3].data());
        draw_bottom_bar(alone->bar_fader, alone->bar_runs, -2, 428, alone->credits_enabled, g, layers[4].data());
        std::fill(expected.begin(), expected.end(), 0u);
        for (const auto &l : layers)
            for (int k = 0; k < pixels; ++k)
                if (l[k] != unwritten) expected[k] = l[k];
        for (int k = 0; k < pixels; ++k)
            ASSERT_EQ(s->frame[k], expected[k]) << "frame " << n << " at " << k % frame_width << "," << k / frame_width;
    }
}
