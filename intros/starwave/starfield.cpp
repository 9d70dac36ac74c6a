#include "starfield.h"

namespace starwave {

namespace {

struct star_pass {
    int stars;
    float step;
    uint32_t colour;
};

// Pass k covers the stars 0 ... stars - 1, slow and dark first.
constexpr star_pass passes[] = {
    {60, 0.5f, 0x2222CC},
    {120, 1.0f, 0x4444DD},
    {180, 1.5f, 0x7777EE},
    {239, 2.0f, 0xAAAAFF},
};

}  // namespace

void draw_starfield(starfield &s, const geometry &g, uint32_t *frame) {
    const float width = static_cast<float>(g.screen_width);
    for (const star_pass &pass : passes) {
        for (int k = 0; k < pass.stars; ++k) {
            float x = s.star_x[k];
            // Both compares strict: a star at exactly 0 or at the width is not drawn.
            if (x > 0.0f && x < width) {
                const int32_t c = static_cast<int32_t>(x);
                uint32_t *p = frame + s.star_row[k] + c;
                p[0] = pass.colour;
                // A star is a run of three consecutive pixels; at the right
                // edge it spills into the next row, which always exists.
                if (g.scale == 2) {
                    p[1] = pass.colour;
                    p[2] = pass.colour;
                }
            }
            x += pass.step;
            s.star_x[k] = x;
            if (x > width) s.star_x[k] = x - width;  // keeps the fraction
        }
    }
}

}  // namespace starwave
