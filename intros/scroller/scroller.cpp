#include "scroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace scroller {

namespace {

// The character at text index k. Every index at or beyond the terminator
// reads as the terminator, so the cell loop, which looks up to 35 characters
// ahead of scroll_pos, never reads past the end of the text.
char text_at(const scroller_state &s, int32_t k) { return k < s.text_length ? s.text[k] : '\0'; }

int32_t table_rows(const intro_geometry &g) { return std::min(g.screen_height, max_screen_height); }

}  // namespace

void init_scroller_tables(scroller_state &s, const intro_geometry &g) {
    s.text_length = static_cast<int32_t>(std::strlen(s.text));
    const int32_t rows = table_rows(g);
    for (int32_t r = 0; r < rows; ++r) s.row_colours[r] = row_gradient[r % row_gradient_size];
    for (int d = 0; d < 360; ++d) {
        // The constant is 3.141593, and the angle is rounded to single
        // precision before its sine is taken.
        const float angle = static_cast<float>(d * 3.141593 / 180.0);
        s.sine_table[d] = static_cast<int32_t>(std::sin(static_cast<double>(angle)) * g.sine_amplitude);
    }
}

void draw_scroll_glyph(const scroller_state &s, const intro_geometry &g, uint32_t *frame, int32_t x, int32_t y,
                       int32_t glyph, uint32_t colour) {
    if (glyph < 1 || glyph > scroll_font_glyphs) return;  // no bitmap for this code
    const uint8_t *bits = s.font + (glyph - 1) * scroll_glyph_bytes;
    const bool doubled = g.scale == 2;
    const int32_t rows = table_rows(g);
    for (int32_t c = 0; c < scroll_glyph_size; ++c) {
        const int32_t X = x + c * g.scale;
        // The last column is only written as the right half of a block.
        if (X < 0 || X >= g.screen_width - 1) continue;
        // The shift depends on the frame column alone, so it is the same for a
        // whole glyph column. The sum goes through single precision: past 2^24
        // the index moves in coarser steps.
        const float wave = static_cast<float>(s.scroll_wave_phase + static_cast<uint32_t>(X)) * 0.5f;
        const int32_t w = s.sine_table[static_cast<uint32_t>(wave) % 360] + 40 * g.scale;
        for (int32_t r = 0; r < scroll_glyph_size; ++r) {
            // The vertical test is on the unbent row.
            const int32_t Y = y + r * g.scale;
            if (Y <= 0 || Y >= g.screen_height || bits[r * scroll_glyph_size + c] == 0) continue;
            const int32_t R = Y + w;
            // The bent block must lie inside the frame (always so for the
            // intros' rows and amplitude).
            if (R < 0 || R + (doubled ? 1 : 0) >= rows) continue;
            uint32_t *p = frame + R * g.screen_width + X;
            const uint32_t top = colour != 0 ? colour : s.row_colours[R];
            p[0] = top;
            if (doubled) {
                p[1] = top;
                const uint32_t bottom = colour != 0 ? colour : s.row_colours[R + 1];
                p[g.screen_width] = bottom;
                p[g.screen_width + 1] = bottom;
            }
        }
    }
}

void draw_scroller(scroller_state &s, const intro_geometry &g, uint32_t *frame, int32_t *credits_enabled) {
    const int32_t pitch = 16 * g.scale + 1;
    s.scroll_wave_phase += static_cast<uint32_t>(5 * g.scale);

    // Cell i starts at pitch x i - scroll_offset. A control character is not
    // drawn: its cell stays empty and the loop moves on to the next cell
    // within the same step, so "ab" leaves two empty cells.
    int32_t x = pitch - s.scroll_offset;
    for (int32_t i = 1; i <= 33; ++i, x += pitch) {
        char t = text_at(s, s.scroll_pos + i);
        if (t == 'a') {
            if (credits_enabled) *credits_enabled = 1;
            ++i;
            x += pitch;
            t = text_at(s, s.scroll_pos + i);
        }
        if (t == 'b') {
            // The first 'b' ever met starts the pause; every 'b' is skipped.
            if (s.pause_used == 0) {
                s.scroll_pause = 100;
                s.pause_used = 1;
                ++i;
                x += pitch;
                t = text_at(s, s.scroll_pos + i);
            }
            if (t == 'b' && s.pause_used == 1) {
                ++i;
                x += pitch;
                t = text_at(s, s.scroll_pos + i);
            }
        }
        if (t == '\0') break;  // at or beyond the terminator nothing is drawn
        const int32_t glyph = static_cast<signed char>(t) - 31;
        draw_scroll_glyph(s, g, frame, x, 124 * g.scale, glyph, light_colour);
        draw_scroll_glyph(s, g, frame, x, 126 * g.scale, glyph, dark_colour);
        draw_scroll_glyph(s, g, frame, x, 125 * g.scale, glyph, 0);
    }

    // 100 gives 99 frames without scrolling, the first being the frame in
    // which the 'b' was met; scrolling goes on in the frame it reaches 0.
    if (s.scroll_pause > 0) {
        --s.scroll_pause;
        if (s.scroll_pause > 0) return;
    }

    s.scroll_offset += 3 * g.scale;
    if (s.scroll_offset >= 32 * g.scale + 1) {
        // One pixel more than the pitch: at each character change the text
        // steps one pixel to the right.
        s.scroll_offset -= 17 * g.scale;
        ++s.scroll_pos;
        // Starts over once the terminator stands 21 characters ahead, when
        // cells 1 to 21 show only the trailing spaces. (>= also ends a text
        // shorter than that.)
        if (s.scroll_pos + 21 >= s.text_length) s.scroll_pos = 0;
    }
}

}  // namespace scroller
