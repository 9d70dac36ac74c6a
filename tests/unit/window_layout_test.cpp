#include <gtest/gtest.h>

#include <utility>

#include "menu_zoom_commands.h"
#include "window_layout.h"

TEST(WindowLayout, ZoomScalesTheOuterSizeAndCentres) {
    // A 640 x 480 client area with a typical border and caption.
    const int32_t ow = 656, oh = 519;
    struct {
        uint32_t command;
        int32_t screen_w, screen_h;
        window_rect expected;
    } cases[] = {
        {zoom_1_command, 1024, 768, {184, 124, 656, 519}},
        {zoom_2_command, 1600, 1200, {144, 81, 1312, 1038}},
        // Larger than the screen: arithmetic halving gives negative positions.
        {zoom_4_command, 1024, 768, {-800, -654, 2624, 2076}},
        {zoom_4_command, 1024, 767, {-800, -655, 2624, 2076}},  // -1309 >> 1 rounds down
    };
    for (const auto &c : cases) {
        const window_rect r = zoomed_rect(zoom_factor(c.command), ow, oh, c.screen_w, c.screen_h);
        EXPECT_EQ(r.x, c.expected.x) << c.command;
        EXPECT_EQ(r.y, c.expected.y) << c.command;
        EXPECT_EQ(r.width, c.expected.width) << c.command;
        EXPECT_EQ(r.height, c.expected.height) << c.command;
    }
}

TEST(WindowLayout, ZoomCommandsAreTheIds1024To1039AndKeysGiveFactors) {
    EXPECT_FALSE(is_zoom_command(1023));
    EXPECT_TRUE(is_zoom_command(1024));
    EXPECT_TRUE(is_zoom_command(1039));
    EXPECT_FALSE(is_zoom_command(1040));
    EXPECT_FALSE(is_zoom_command(0xF060));  // SC_CLOSE goes to the default handling
    EXPECT_EQ(zoom_factor(zoom_1_command), 1);
    EXPECT_EQ(zoom_factor(zoom_2_command), 2);
    EXPECT_EQ(zoom_factor(zoom_4_command), 4);
    for (const auto &[key, factor] : {std::pair{'1', 1}, {'2', 2}, {'4', 4}, {'3', 0}, {'8', 0}, {'a', 0}})
        EXPECT_EQ(zoom_factor_for_key(key), factor) << key;
}
