// The screensaver layers' pure parts: the command lines Windows and
// xscreensaver start a screensaver with, where the picture goes in a monitor
// or a preview, and how far the mouse may move before a screensaver ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saver_command.h"
#include "saver_picture.h"

namespace {

struct command_case {
    std::vector<std::string_view> args;
    const char *env;  // XSCREENSAVER_WINDOW (X cases only), null: unset
    saver_mode mode;
    uint64_t window;
};

std::string text(const command_case &c) {
    std::string t;
    for (std::string_view a : c.args) t += std::string(a) + " ";
    return t + (c.env ? std::string("XSCREENSAVER_WINDOW=") + c.env : "");
}

}  // namespace

TEST(SaverCommand, WindowsCommandLines) {
    const command_case cases[] = {
        {{"/s"}, nullptr, saver_mode::fullscreen, 0},
        {{"/S"}, nullptr, saver_mode::fullscreen, 0},
        {{"-s"}, nullptr, saver_mode::fullscreen, 0},
        {{"/p", "1234"}, nullptr, saver_mode::preview, 1234},
        {{"/P:65538"}, nullptr, saver_mode::preview, 65538},
        {{"-p", "0x1f"}, nullptr, saver_mode::preview, 31},
        {{"/c"}, nullptr, saver_mode::configure, 0},
        {{"/c:4321"}, nullptr, saver_mode::configure, 4321},
        {{"/C", "77"}, nullptr, saver_mode::configure, 77},
        {{}, nullptr, saver_mode::configure, 0},
        // Refused: no handle, a bad or zero handle, too many arguments,
        // unknown switches, a value glued on without ':'.
        {{"/p"}, nullptr, saver_mode::bad, 0},
        {{"/p", "0"}, nullptr, saver_mode::bad, 0},
        {{"/p", "12a"}, nullptr, saver_mode::bad, 0},
        {{"/p", "-5"}, nullptr, saver_mode::bad, 0},
        {{"/p", "99999999999999999999"}, nullptr, saver_mode::bad, 0},
        {{"/p", "1", "2"}, nullptr, saver_mode::bad, 0},
        {{"/s", "1"}, nullptr, saver_mode::bad, 0},
        {{"/s:1"}, nullptr, saver_mode::bad, 0},
        {{"/p1234"}, nullptr, saver_mode::bad, 0},
        {{"/a"}, nullptr, saver_mode::bad, 0},
        {{"s"}, nullptr, saver_mode::bad, 0},
        {{"/"}, nullptr, saver_mode::bad, 0},
    };
    for (const command_case &c : cases) {
        const saver_command got = windows_saver_command(c.args);
        EXPECT_EQ(got.mode, c.mode) << text(c);
        EXPECT_EQ(got.window, c.window) << text(c);
    }
}

TEST(SaverCommand, XCommandLines) {
    const command_case cases[] = {
        {{"-window-id", "0x3a00007"}, nullptr, saver_mode::window, 0x3a00007},
        {{"--window-id", "60817415"}, nullptr, saver_mode::window, 60817415},
        {{"-root"}, nullptr, saver_mode::root, 0},
        // xscreensaver runs "NAME -root" with its own window in the
        // environment: that window, not the root.
        {{"-root"}, "0x400012", saver_mode::window, 0x400012},
        {{}, "4194322", saver_mode::window, 4194322},
        // An id on the command line wins over the environment.
        {{"-window-id", "0x10", "-root"}, "0x400012", saver_mode::window, 16},
        {{"-root"}, "", saver_mode::root, 0},
        // Refused: nothing at all, a bad id, a missing one, a second one,
        // anything else.
        {{}, nullptr, saver_mode::bad, 0},
        {{"-root"}, "window", saver_mode::bad, 0},
        {{"-window-id"}, nullptr, saver_mode::bad, 0},
        {{"-window-id", "0"}, nullptr, saver_mode::bad, 0},
        {{"-window-id", "0x"}, nullptr, saver_mode::bad, 0},
        {{"-window-id", "1", "-window-id", "2"}, nullptr, saver_mode::bad, 0},
        {{"-fps"}, nullptr, saver_mode::bad, 0},
        {{"/s"}, nullptr, saver_mode::bad, 0},
    };
    for (const command_case &c : cases) {
        const saver_command got = x_saver_command(c.args, c.env);
        EXPECT_EQ(got.mode, c.mode) << text(c);
        EXPECT_EQ(got.window, c.window) << text(c);
    }
}

// A frame that fits: the largest whole factor, centred (the fullscreen
// arithmetic). A smaller area: the largest picture of the frame's
// proportions, centred, touching two opposite sides.
TEST(SaverPicture, FitsWholeOrScaledDown) {
    struct picture_case {
        int32_t fw, fh, aw, ah;
        window_rect want;
    };
    const picture_case cases[] = {
        {640, 480, 1600, 1200, {160, 120, 1280, 960}},
        {640, 480, 1300, 1000, {10, 20, 1280, 960}},
        {640, 480, 1024, 768, {192, 144, 640, 480}},
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {640, 480, 3840, 1080, {1280, 60, 1280, 960}},
        // The settings dialog's preview and other small areas.
        {640, 480, 152, 112, {1, 0, 149, 112}},
        {640, 480, 639, 480, {0, 0, 639, 479}},
        {640, 480, 200, 400, {0, 125, 200, 150}},
        {320, 200, 100, 100, {0, 19, 100, 62}},
        {640, 480, 0, 100, {0, 0, 0, 0}},
    };
    for (const picture_case &c : cases) {
        const window_rect r = saver_picture(c.fw, c.fh, c.aw, c.ah);
        SCOPED_TRACE(std::to_string(c.aw) + "x" + std::to_string(c.ah));
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
}

TEST(SaverPicture, MouseEndsBeyondFourPixels) {
    for (int32_t d = -6; d <= 6; ++d) {
        const bool beyond = d > 4 || d < -4;
        EXPECT_EQ(saver_mouse_moved(100, 100, 100 + d, 100), beyond) << d;
        EXPECT_EQ(saver_mouse_moved(100, 100, 100, 100 + d), beyond) << d;
        EXPECT_EQ(saver_mouse_moved(100, 100, 100 + d, 100 + d), beyond) << d;
    }
}
