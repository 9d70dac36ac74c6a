#include <gtest/gtest.h>

#include <string>

#include "picture_place.h"

namespace {

std::string text(const window_rect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

}  // namespace

// Rectangles in device pixels; the room in CSS pixels.
TEST(PicturePlace, InThePageTheZoomOrWhatFitsBothWays) {
    struct {
        int32_t zoom, frame_w, frame_h;
        double room_w, room_h, ratio;
        const char *expected;
    } cases[] = {
        {1, 640, 480, 1250, 767, 1, "305,0 640x480"},
        {2, 640, 480, 1250, 767, 1, "305,0 640x480"},       // 2 x is too wide
        {2, 640, 480, 1890, 947, 1, "625,0 640x480"},       // wide enough, too low: 1 x
        {2, 640, 480, 1890, 960, 1, "305,0 1280x960"},      // exactly 2 x high
        {4, 640, 480, 2590, 1920, 1, "15,0 2560x1920"},
        {4, 640, 480, 2590, 1919, 1, "335,0 1920x1440"},    // 4 x one row short: 3 x
        {1, 640, 480, 390, 700, 3, "0,0 1170x877"},         // width decides: 292.33 CSS high
        {1, 640, 480, 844, 294, 3, "678,0 1176x882"},       // height decides (a phone lying)
        {1, 320, 200, 360, 600, 2.625, "52,0 840x525"},     // 1 x of CSS pixels, 2.625 device each
        {1, 640, 480, 360, 600, 2.625, "0,0 945x708"},
        {1, 640, 480, 0, 0, 1, "-320,0 640x480"},            // nothing measured yet
        // 328 / 640 x 480 x 1.5 is 369 exactly, a hair under it in doubles.
        {1, 640, 480, 328, 400, 1.5, "0,0 492x369"},
    };
    for (const auto &c : cases) {
        const window_rect r = flow_place(c.zoom, c.frame_w, c.frame_h, c.room_w, c.room_h, c.ratio);
        EXPECT_EQ(text(r), c.expected) << "zoom " << c.zoom << ", " << c.frame_w << "x" << c.frame_h << " in "
                                       << c.room_w << "x" << c.room_h << " CSS at " << c.ratio;
    }
}

TEST(PicturePlace, FullscreenWholeWhereItFillsWellElseFitted) {
    struct {
        int32_t frame_w, frame_h, area_w, area_h;
        double ratio;
        int32_t page_w;
        const char *expected;
    } cases[] = {
        // Desktops: the largest whole factor, centred, as the Linux layer does.
        {640, 480, 1280, 1024, 1, 640, "0,32 1280x960"},
        {320, 200, 1280, 1024, 1, 320, "0,112 1280x800"},
        {640, 480, 1920, 1080, 1, 640, "320,60 1280x960"},    // 89 % of the height, kept whole
        {640, 480, 1366, 768, 1, 640, "363,144 640x480"},      // 1 x, as large as the page's
        {640, 480, 3522, 3840, 2, 1280, "161,720 3200x2400"},  // 5 x of 5.5: 91 %
        // Never smaller than in the page: a ratio of 1.25 showed 800 device
        // pixels across; 1 x would be 640.
        {640, 480, 1600, 900, 1.25, 800, "200,0 1200x900"},
        // Phones and tablets: whole factors would leave the picture small.
        {640, 480, 1170, 2532, 3, 1170, "0,827 1170x877"},     // upright: 1 x would be 55 %
        {640, 480, 2532, 1170, 3, 784, "486,0 1560x1170"},     // lying: 2 x would be 82 % of the height
        {320, 200, 1170, 2532, 3, 960, "0,900 1170x731"},      // 3 x would be 82 % of the width
        {640, 480, 945, 2100, 2.625, 945, "0,696 945x708"},
        {640, 480, 1640, 2360, 2, 1280, "0,565 1640x1230"},    // 2 x would be 78 %
        {640, 480, 2532, 1200, 3, 784, "466,0 1600x1200"},     // 2.5 x exactly
        // An area smaller than the frame: fitted, not cut.
        {640, 480, 320, 240, 1, 640, "0,0 320x240"},
    };
    for (const auto &c : cases) {
        const window_rect r = fullscreen_place(c.frame_w, c.frame_h, c.area_w, c.area_h, c.ratio, c.page_w);
        EXPECT_EQ(text(r), c.expected) << c.frame_w << "x" << c.frame_h << " on " << c.area_w << "x" << c.area_h
                                       << " at " << c.ratio << ", " << c.page_w << " across in the page";
    }
}
