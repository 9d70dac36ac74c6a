#pragma once
#include <cstdint>

#include "starwave_geometry.h"

namespace starwave {

inline constexpr int star_count = 239;

// 239 stars: a float column with its fraction and the ready frame index of
// the first pixel of the star's row, fixed at start.
struct starfield {
    float star_x[star_count];
    int32_t star_row[star_count];
};

// Places the stars with two calls of `rnd` (0 ... 32767) per star, column
// first, then row.
template <class Rand>
void init_starfield(starfield &s, const geometry &g, Rand &&rnd) {
    for (int k = 0; k < star_count; ++k) {
        s.star_x[k] = static_cast<float>(rnd() % g.screen_width);
        const int32_t row = rnd() % (g.screen_height - 39 * g.scale) + 25 * g.scale;
        s.star_row[k] = row * g.screen_width;
    }
}

// Draws the four passes over overlapping leading runs of the stars, each in
// its colour, and moves every star by the pass's step.
void draw_starfield(starfield &s, const geometry &g, uint32_t *frame);

}  // namespace starwave
