#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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
