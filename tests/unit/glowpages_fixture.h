#pragma once
// One of glowpages' effects on its own: the intro's scaled geometry and a
// black frame of its own, for the effects' tests.
#include <algorithm>
#include <cstdint>
#include <memory>

// (The intro's geometry through its own header: starwave has a geometry.h too.)
#include "glowpages.h"

namespace glowpages {

inline constexpr int W = 640, H = 480;

struct effect_fixture {
    geometry g = apply_scale(logical_geometry);
    std::unique_ptr<uint32_t[]> frame = std::make_unique<uint32_t[]>(W * H);
    uint32_t &at(int x, int y) { return frame[y * W + x]; }
    uint32_t at(int x, int y) const { return frame[y * W + x]; }
    // Rows y0 ... y1.
    void fill_rows(int y0, int y1, uint32_t v) { std::fill(&at(0, y0), &at(0, y1 + 1), v); }
    int count_in_rows(int y0, int y1, uint32_t v) const {
        return static_cast<int>(std::count(&frame[y0 * W], &frame[(y1 + 1) * W], v));
    }
};

}  // namespace glowpages
