#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "menu_zoom_commands.h"
#include "screen_fit.h"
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

TEST(ScreenFit, LargestWholeFactorCentred) {
    struct {
        int32_t frame_w, frame_h, area_w, area_h;
        window_rect expected;
    } cases[] = {
        {640, 480, 1280, 1024, {0, 32, 1280, 960}},     // rows 0-31 and 992-1023 stay black
        {640, 480, 1920, 1080, {320, 60, 1280, 960}},   // height decides
        {640, 480, 3840, 1920, {640, 0, 2560, 1920}},   // exactly four heights
        {320, 200, 1280, 1024, {0, 112, 1280, 800}},    // width decides
        {320, 200, 1920, 1080, {160, 40, 1600, 1000}},
        {640, 480, 1280, 960, {0, 0, 1280, 960}},       // an exact fit
        {640, 480, 1279, 960, {319, 240, 640, 480}},    // one pixel short of 2 x: never rounds up
        {640, 480, 1281, 1025, {0, 32, 1280, 960}},     // odd spare pixels: halved downwards
        // Smaller than the frame: 1 x, the middle shown, as a window larger
        // than the screen is placed.
        {640, 480, 320, 240, {-160, -120, 640, 480}},
        {640, 480, 639, 479, {-1, -1, 640, 480}},
    };
    for (const auto &c : cases) {
        const window_rect r = fitted_rect(c.frame_w, c.frame_h, c.area_w, c.area_h);
        const std::string where = std::to_string(c.frame_w) + "x" + std::to_string(c.frame_h) + " in " +
                                  std::to_string(c.area_w) + "x" + std::to_string(c.area_h);
        EXPECT_EQ(r.x, c.expected.x) << where;
        EXPECT_EQ(r.y, c.expected.y) << where;
        EXPECT_EQ(r.width, c.expected.width) << where;
        EXPECT_EQ(r.height, c.expected.height) << where;
        EXPECT_EQ(fit_factor(c.frame_w, c.frame_h, c.area_w, c.area_h), r.width / c.frame_w) << where;
    }
}
