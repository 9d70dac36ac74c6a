/*
 * Draws two horizontal lines coloured from two rings, and makes the colours travel by rotating the
 * rings themselves instead of keeping an offset. lines_init has to run first, with the upper
 * line's row already in frame pixels. lines_draw rotates after drawing, so a change shows in the
 * next frame.
 */
#include "colour_lines.h"

namespace glowpages {

namespace {

// Clips rows only: x has to lie within the width, or the pixel lands in another row.
void put(const geometry &g, uint32_t *frame, int32_t x, int32_t y, uint32_t colour) {
    if (y >= 0 && y < g.screen_height) frame[y * g.screen_width + x] = colour;
}

}  // namespace

void lines_init(colour_lines &l, geometry &g) {
    g.bottom_line_y = g.top_line_y + 84 * g.scale;
    for (int i = 0; i < ring_size; ++i) {
        const rgb c = i < line_ramp_size ? line_ramp[i] : rgb{0, 0, 0};
        l.top_ring[i] = c;
        l.bottom_ring[i] = c;
    }
    l.ring_toggle = 0;
}

void lines_draw(colour_lines &l, const geometry &g, uint32_t *frame) {
    uint32_t upper = to_pixel(l.top_ring[0]);
    uint32_t lower = to_pixel(l.bottom_ring[0]);
    int n = 0;
    int32_t counter = 0;
    for (int32_t x = 0; x < g.screen_width; ++x) {
        // The first change comes at x = 5 * scale - 1 and picks entry 0
        // again, so entry 0 is wider than the segments after it.
        counter = (counter + 1) % (6 * g.scale);
        // At scale 2 the counter reaches 10 at x = 9, 21, 33 and so on, so a row of 640 pixels
        // takes 53 entries, within the ring's 61.
        if (counter == 5 * g.scale) {
            upper = to_pixel(l.top_ring[n]);
            lower = to_pixel(l.bottom_ring[n]);
            ++n;
        }
        put(g, frame, x, g.top_line_y, upper);
        put(g, frame, x, g.bottom_line_y, lower);
        if (g.scale == 2) {
            put(g, frame, x, g.top_line_y + 1, upper);
            put(g, frame, x, g.bottom_line_y + 1, lower);
        }
    }

    if (l.ring_toggle) {
        l.ring_toggle = 0;
        return;
    }
    l.ring_toggle = 1;
    const rgb first = l.top_ring[0];
    for (int i = 0; i < ring_size - 1; ++i) l.top_ring[i] = l.top_ring[i + 1];
    l.top_ring[ring_size - 1] = first;
    const rgb last = l.bottom_ring[ring_size - 1];
    // Runs downwards so that each entry is read before it is overwritten.
    for (int i = ring_size - 1; i > 0; --i) l.bottom_ring[i] = l.bottom_ring[i - 1];
    l.bottom_ring[0] = last;
}

}  // namespace glowpages
