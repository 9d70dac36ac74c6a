/*
 * Works out where a frame lands in an output picture, then paints it there. The placement
 * functions return an output_picture, which scale_frame uses unchecked. Nothing is kept between
 * calls, so one placement serves any number of frames of the same size.
 */
#include "frame_scale.h"

#include <algorithm>
#include <cstring>

#include "screen_fit.h"

output_picture picture_at_scale(int32_t frame_width, int32_t frame_height, int32_t factor) {
    return {factor * frame_width, factor * frame_height, factor, 0, 0};
}

output_picture picture_fitted(int32_t frame_width, int32_t frame_height, int32_t area_width, int32_t area_height) {
    const window_rect r = fitted_rect(frame_width, frame_height, area_width, area_height);
    return {area_width, area_height, fit_factor(frame_width, frame_height, area_width, area_height), r.x, r.y};
}

output_picture picture_for_chroma(int32_t frame_width, int32_t frame_height, int32_t area_width,
                                  int32_t area_height) {
    // Clearing the lowest bit rounds down to even: 5 becomes 4, and 1 becomes 0, which ends in the
    // factor 0 result.
    const int32_t factor = fit_factor(frame_width, frame_height, area_width, area_height) & ~1;
    if (factor < 2) return {area_width, area_height, 0, 0, 0};
    // The frame goes in already scaled, so the borders suit the even factor, not the larger odd
    // one that may also fit.
    const window_rect r = fitted_rect(factor * frame_width, factor * frame_height, area_width, area_height);
    return {area_width, area_height, factor, r.x & ~1, r.y & ~1};
}

void scale_frame(const uint32_t *frame, int32_t frame_width, int32_t frame_height, const output_picture &p,
                 uint32_t *picture) {
    const size_t width = static_cast<size_t>(p.width);
    const size_t scaled_width = static_cast<size_t>(p.factor) * static_cast<size_t>(frame_width);
    const int32_t scaled_height = p.factor * frame_height;
    // Black above and below the scaled frame; beside it, in each of its rows.
    std::fill(picture, picture + width * static_cast<size_t>(p.y), 0u);
    std::fill(picture + width * static_cast<size_t>(p.y + scaled_height),
              picture + width * static_cast<size_t>(p.height), 0u);
    for (int32_t fy = 0; fy < frame_height; ++fy) {
        // With y 60 and factor 4, frame row 2 starts at picture row 68.
        uint32_t *row = picture + width * static_cast<size_t>(p.y + fy * p.factor);
        std::fill(row, row + p.x, 0u);
        uint32_t *out = row + p.x;
        const uint32_t *in = frame + static_cast<size_t>(fy) * static_cast<size_t>(frame_width);
        for (int32_t fx = 0; fx < frame_width; ++fx, out += p.factor) std::fill(out, out + p.factor, in[fx]);
        // The right border must be filled before the copies below, which take the row's full
        // width.
        std::fill(row + p.x + scaled_width, row + width, 0u);
        // The frame row's other picture rows are copies of the first.
        for (int32_t k = 1; k < p.factor; ++k) std::memcpy(row + width * static_cast<size_t>(k), row, width * 4);
    }
}
