/*
 * Draws frames from a fresh noise state and checks the pixels and the register left behind, first
 * against known values, then against rules that hold over 50 frames.
 */
#include <gtest/gtest.h>

#include <memory>

#include "noisetest.h"

TEST(Noise, FirstFrameStartsWithTheKnownGreys) {
    auto s = std::make_unique<noisetest::noise_state>();
    noisetest::draw_noise(*s);
    // Each grey is the one before shifted right one bit with a new top bit: 0x96 >> 1 is 0x4B,
    // plus 0x80 gives 0xCB.
    const uint32_t greys[] = {0x96, 0xCB, 0xE5, 0x72, 0x39, 0x1C, 0x0E, 0x07};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s->frame[i], greys[i] * 0x010101u) << "pixel " << i;
    EXPECT_EQ(s->frame[0], 0x00969696u);
    EXPECT_EQ(s->frame[3], 0x00727272u);
}

TEST(Noise, RegisterCarriesOverFromFrameToFrame) {
    auto s = std::make_unique<noisetest::noise_state>();
    EXPECT_EQ(s->noise_register, 0x00012345u);
    noisetest::draw_noise(*s);
    EXPECT_EQ(s->noise_register, 0x7764436Eu);
    // Copied now, because the next draw overwrites the same frame array.
    const uint32_t first_pixel_of_frame_1 = s->frame[0];
    noisetest::draw_noise(*s);
    EXPECT_EQ(s->noise_register, 0x72E77EF9u);
    EXPECT_NE(s->frame[0], first_pixel_of_frame_1);  // frame 2 continues the sequence
}

// Every pixel of many frames is a grey with a zero top byte, and the register
// never sets bit 31.
TEST(Noise, FramesStayGreyAndRegisterStaysBelowBit31) {
    auto s = std::make_unique<noisetest::noise_state>();
    for (int frame = 0; frame < 50; ++frame) {
        noisetest::draw_noise(*s);
        ASSERT_EQ(s->noise_register >> 31, 0u) << "frame " << frame;
        // The product is at most 0x00FFFFFF, so equality forces a zero top byte and three equal
        // channels.
        for (uint32_t p : s->frame) ASSERT_EQ(p, (p & 0xFF) * 0x010101u) << "frame " << frame;
    }
}

