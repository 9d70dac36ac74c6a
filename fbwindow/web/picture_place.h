#pragma once
#include <cstdint>

#include "screen_fit.h"
#include "window_layout.h"

// Where the browser layer puts the picture, as pure functions: rectangles in
// device pixels, so that the picture starts and ends on whole screen pixels
// whatever the page's device pixel ratio (CSS pixels per device pixel).

namespace picture_place_detail {
// Rounds down, forgiving the last bits of a product that should be whole
// (390 CSS pixels at a ratio of 3 is 1170 device pixels, not 1169).
constexpr int32_t device_floor(double v) {
    const double nudged = v + 1e-6;
    const int32_t t = static_cast<int32_t>(nudged);
    return t > nudged ? t - 1 : t;
}
}  // namespace picture_place_detail

// The picture in the page's flow, given the room below the heading and above
// the hints (`room_width` x `room_height` CSS pixels): the zoom where the
// frame at that many CSS pixels a pixel fits the room both ways, else the
// largest whole factor below it that fits, else the fraction that fits (the
// room smaller than the frame). Centred across the room; y is 0.
constexpr window_rect flow_place(int32_t zoom, int32_t frame_width, int32_t frame_height, double room_width,
                                 double room_height, double ratio) {
    using picture_place_detail::device_floor;
    double factor = 0;
    for (int32_t f = zoom; f >= 1 && factor == 0; --f)
        if (f * frame_width <= room_width && f * frame_height <= room_height) factor = f;
    if (factor == 0) {
        const double across = room_width / frame_width, down = room_height / frame_height;
        factor = across < down ? across : down;
        if (factor <= 0) factor = 1;  // no room measured yet: the frame's own size
    }
    const int32_t w = device_floor(frame_width * factor * ratio);
    const int32_t h = device_floor(frame_height * factor * ratio);
    return {centre_position(device_floor(room_width * ratio), w), 0, w, h};
}

// The picture in fullscreen, on an area of `area_width` x `area_height`
// device pixels. The largest whole factor of device pixels, centred, where it
// fills the screen well: within a tenth of the largest fraction that fits,
// or on a screen of fewer than two device pixels per CSS pixel, where the
// uneven rows of a fractional scale would show (a desktop's). It is never
// narrower than the picture was in the page (`page_width` device pixels).
// Elsewhere (a phone, whose whole factor is often 1 or leaves wide borders)
// the frame fits the area: its limiting side whole, the other in proportion,
// rounded down, centred; the layer scales it nearest-neighbour.
constexpr window_rect fullscreen_place(int32_t frame_width, int32_t frame_height, int32_t area_width,
                                       int32_t area_height, double ratio, int32_t page_width) {
    const double across = static_cast<double>(area_width) / frame_width;
    const double down = static_cast<double>(area_height) / frame_height;
    const double fit = across < down ? across : down;
    const int32_t whole = fit_factor(frame_width, frame_height, area_width, area_height);
    const bool fills_well = whole <= fit && (ratio < 2 || whole >= 0.9 * fit);
    if (fills_well && whole * frame_width >= page_width)
        return fitted_rect(frame_width, frame_height, area_width, area_height);
    int32_t w = area_width, h = area_height;
    if (across <= down)
        h = static_cast<int32_t>(static_cast<int64_t>(frame_height) * area_width / frame_width);
    else
        w = static_cast<int32_t>(static_cast<int64_t>(frame_width) * area_height / frame_height);
    return {centre_position(area_width, w), centre_position(area_height, h), w, h};
}
