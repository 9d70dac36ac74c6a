#pragma once
#include <cstdint>

#include "screen_fit.h"

// Where a screensaver shows the frame in an area (a monitor, a preview
// window): at the largest whole factor, centred on black, as fullscreen
// does, wherever the frame fits; in an area smaller than the frame (the
// small preview of a settings dialog), scaled down to the largest size with
// the frame's proportions, centred.
constexpr window_rect saver_picture(int32_t frame_width, int32_t frame_height, int32_t area_width,
                                    int32_t area_height) {
    if (frame_width <= 0 || frame_height <= 0 || area_width <= 0 || area_height <= 0) return {0, 0, 0, 0};
    if (area_width >= frame_width && area_height >= frame_height)
        return fitted_rect(frame_width, frame_height, area_width, area_height);
    int64_t w = area_width, h = area_height;
    if (int64_t{area_width} * frame_height <= int64_t{area_height} * frame_width)
        h = int64_t{area_width} * frame_height / frame_width;
    else
        w = int64_t{area_height} * frame_width / frame_height;
    return {centre_position(area_width, static_cast<int32_t>(w)), centre_position(area_height, static_cast<int32_t>(h)),
            static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

// Whether the mouse has moved from where it was first seen far enough to end
// a full-screen screensaver: more than a few pixels either way, so that a
// table's tremor or a mouse settling does not end it.
inline constexpr int32_t saver_mouse_slack = 4;
constexpr bool saver_mouse_moved(int32_t first_x, int32_t first_y, int32_t x, int32_t y) {
    const int32_t dx = x - first_x, dy = y - first_y;
    return dx > saver_mouse_slack || dx < -saver_mouse_slack || dy > saver_mouse_slack || dy < -saver_mouse_slack;
}
