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
    for (int32_t glyph = 0; glyph < scroll_font_glyphs; ++glyph)
        for (int32_t c = 0; c < scroll_glyph_size; ++c) {
            uint16_t bits = 0;
            for (int32_t r = 0; r < scroll_glyph_size; ++r)
                if (s.font[glyph * scroll_glyph_bytes + r * scroll_glyph_size + c] != 0) bits |= uint16_t(1u << r);
            s.column_bits[glyph][c] = bits;
        }
}

namespace {

// The wave's bend of frame column X: the sum goes through single
// precision, so past 2^24 the index moves in coarser steps.
int32_t bend(const scroller_state &s, const intro_geometry &g, int32_t X) {
    const float wave = static_cast<float>(s.scroll_wave_phase + static_cast<uint32_t>(X)) * 0.5f;
    return s.sine_table[static_cast<uint32_t>(wave) % 360] + 40 * g.scale;
}

// One copy of glyph column c (its bytes from `bits`, a row apart) at frame
// column X, bent by w, with its top at unbent row y.
void copy_column(const scroller_state &s, const intro_geometry &g, uint32_t *frame, int32_t X, int32_t w, int32_t y,
                 const uint8_t *bits, uint32_t colour) {
    const bool doubled = g.scale == 2;
    const int32_t rows = table_rows(g);
    for (int32_t r = 0; r < scroll_glyph_size; ++r) {
        // The vertical test is on the unbent row.
        const int32_t Y = y + r * g.scale;
        if (Y <= 0 || Y >= g.screen_height || bits[r * scroll_glyph_size] == 0) continue;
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

// The three copies of a glyph column at scale 2 in one pass: the light copy
// at unbent row `light_y`, the main one two rows lower and the dark one four
// rows lower, in blocks of two rows. Block u (from the light copy's top) is
// the main copy's glyph row u - 1 where that is set, else the dark copy's
// row u - 2, else the light copy's row u: what drawing the light, the dark
// and then the main copy leaves. Only the set blocks are written.
void three_copies_column(const scroller_state &s, const intro_geometry &g, uint32_t *frame, int32_t X, int32_t w,
                         int32_t light_y, uint32_t bits) {
    const uint32_t main = bits << 1, dark = bits << 2;
    const int32_t top_row = light_y + w;
    const int32_t width = g.screen_width;
    for (uint32_t set = bits | main | dark; set != 0; set &= set - 1) {
        const int u = __builtin_ctz(set);
        const int32_t R = top_row + 2 * u;
        uint32_t top, bottom;
        if (main >> u & 1) {
            top = s.row_colours[R];
            bottom = s.row_colours[R + 1];
        } else {
            top = bottom = dark >> u & 1 ? dark_colour : light_colour;
        }
        uint32_t *p = frame + R * width + X;
        p[0] = p[1] = top;
        p[width] = p[width + 1] = bottom;
    }
}

}  // namespace

void draw_scroll_glyph(const scroller_state &s, const intro_geometry &g, uint32_t *frame, int32_t x, int32_t y,
                       int32_t glyph, uint32_t colour) {
    if (glyph < 1 || glyph > scroll_font_glyphs) return;  // no bitmap for this code
    const uint8_t *bits = s.font + (glyph - 1) * scroll_glyph_bytes;
    for (int32_t c = 0; c < scroll_glyph_size; ++c) {
        const int32_t X = x + c * g.scale;
        // The last column is only written as the right half of a block.
        if (X < 0 || X >= g.screen_width - 1) continue;
        // The shift depends on the frame column alone, so it is the same for
        // a whole glyph column.
        copy_column(s, g, frame, X, bend(s, g, X), y, bits + c, colour);
    }
}

void draw_scroller(scroller_state &s, const intro_geometry &g, uint32_t *frame, int32_t *credits_enabled) {
    const int32_t pitch = 16 * g.scale + 1;
    s.scroll_wave_phase += static_cast<uint32_t>(5 * g.scale);

    // Cell i starts at pitch x i - scroll_offset. A control character is not
    // drawn: its cell stays empty and the loop moves on to the next cell
    // within the same step, so "ab" leaves two empty cells.
    // The rows of the three copies: light, dark, main.
    const int32_t light_y = 124 * g.scale, dark_y = 126 * g.scale, main_y = 125 * g.scale;
    // At scale 2 a column whose every block passes the row tests (always so
    // in the intros) is drawn in one pass of its three copies; the least and
    // the most a column is bent by are the sine table's extremes.
    const auto [least, most] = std::minmax_element(s.sine_table, s.sine_table + 360);
    const int32_t last_y = dark_y + (scroll_glyph_size - 1) * g.scale;
    const bool one_pass = g.scale == 2 && light_y > 0 && last_y < g.screen_height &&
                          light_y + *least + 40 * g.scale >= 0 && last_y + 1 + *most + 40 * g.scale < table_rows(g);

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
        if (!one_pass) {
            draw_scroll_glyph(s, g, frame, x, light_y, glyph, light_colour);
            draw_scroll_glyph(s, g, frame, x, dark_y, glyph, dark_colour);
            draw_scroll_glyph(s, g, frame, x, main_y, glyph, 0);
            continue;
        }
        if (glyph < 1 || glyph > scroll_font_glyphs || x >= g.screen_width - 1) continue;
        // Cells do not overlap (the pitch is one more than a glyph's width),
        // so each column may take its three copies at once.
        for (int32_t c = 0; c < scroll_glyph_size; ++c) {
            const int32_t X = x + c * g.scale;
            if (X < 0 || X >= g.screen_width - 1) continue;
            three_copies_column(s, g, frame, X, bend(s, g, X), light_y, s.column_bits[glyph - 1][c]);
        }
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
