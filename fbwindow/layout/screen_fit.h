#pragma once
#include <cstdint>

#include "window_layout.h"

// Fullscreen arithmetic shared by the Linux and browser layers, as pure
// functions: a frame shown at the largest whole factor that fits an area,
// centred, so every frame pixel is a square of whole screen pixels.

// The largest whole factor at which a frame of frame_width x frame_height
// fits an area of area_width x area_height; at least 1, so an area smaller
// than the frame shows its middle at 1 x rather than nothing.
constexpr int32_t fit_factor(int32_t frame_width, int32_t frame_height, int32_t area_width, int32_t area_height) {
    if (frame_width <= 0 || frame_height <= 0) return 1;
    const int32_t across = area_width / frame_width;
    const int32_t down = area_height / frame_height;
    const int32_t factor = across < down ? across : down;
    return factor > 1 ? factor : 1;
}

// Where the frame goes in the area: fit_factor times its size, centred the
// way windows are centred on the screen (halved by an arithmetic shift).
constexpr window_rect fitted_rect(int32_t frame_width, int32_t frame_height, int32_t area_width,
                                  int32_t area_height) {
    const int32_t factor = fit_factor(frame_width, frame_height, area_width, area_height);
    const int32_t w = factor * frame_width;
    const int32_t h = factor * frame_height;
    return {centre_position(area_width, w), centre_position(area_height, h), w, h};
}
