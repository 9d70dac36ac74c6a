#pragma once
#include <cstdint>

#include "intro_geometry.h"
#include "scroll_font.h"
#include "scroll_text.h"

namespace scroller {

// 49 colours of the main copy, fixed to the frame's rows. Entry 1 is
// EE666C, not EE66CC, and entries 28 and 29 are the same.
inline constexpr int32_t row_gradient_size = 49;
inline constexpr uint32_t row_gradient[row_gradient_size] = {
    0xFF77DD, 0xEE666C, 0xDD55BB, 0xCC44AA, 0xBB3399, 0x991177, 0x880066,
    0x770077, 0x660088, 0x550099, 0x4400AA, 0x3300BB, 0x2200CC, 0x1100DD,
    0x0000EE, 0x0011EE, 0x0022EE, 0x0033EE, 0x0044EE, 0x0055EE, 0x0066EE,
    0x2266EE, 0x4466EE, 0x6666EE, 0x7777EE, 0x8888EE, 0x9999EE, 0xAAAAEE,
    0xBBBBEE, 0xBBBBEE, 0xBBBBCC, 0xBBBBAA, 0xBBBB88, 0xBBBB66, 0xBBBB44,
    0xBBBB22, 0xAAAA22, 0x999922, 0x888822, 0x777722, 0x777744, 0x777766,
    0x777788, 0x7777AA, 0x7777CC, 0x9977CC, 0xBB77CC, 0xDD77CC, 0xFF77CC,
};

inline constexpr int32_t max_screen_height = 480;

// Colours of the two offset copies.
inline constexpr uint32_t light_colour = 0x88EEFF;
inline constexpr uint32_t dark_colour = 0x0066AA;

struct scroller_state {
    // The text and the font drawn; the program's own unless a test swaps in
    // its fixtures before init_scroller_tables.
    const char *text = scroll_text;
    const uint8_t *font = scroll_font.data();
    int32_t text_length = 0;  // index of the terminator, set by init_scroller_tables

    uint32_t row_colours[max_screen_height] = {};  // row_gradient[r mod 49]
    int32_t sine_table[360] = {};                  // wave offset by degree
    // Each glyph column of the font as a bit set of its rows (bit r: row r
    // is set), for drawing the three copies of a column at once.
    uint16_t column_bits[scroll_font_glyphs][scroll_glyph_size] = {};

    int32_t scroll_pos = 0;     // text index of the character just left of cell 1
    int32_t scroll_offset = 0;  // frame pixels by which the cells are shifted left
    // Grows by 5 x scale a frame for ever: unsigned, so its wrap is defined.
    uint32_t scroll_wave_phase = 0;
    int32_t scroll_pause = 0;  // frames of the pause still to run
    int32_t pause_used = 0;    // 1 once the first 'b' has started the pause
};

// Builds row_colours, then sine_table, then the font's column bits. The
// scroller reads the scale, the
// screen size and the sine amplitude of the geometry after apply_scale.
void init_scroller_tables(scroller_state &s, const intro_geometry &g);

// Draws the three copies of the line into `frame` (screen_width x
// screen_height) and advances the scroll. The marker 'a' sets
// *credits_enabled to 1 where the program has the flag; null where it has none.
void draw_scroller(scroller_state &s, const intro_geometry &g, uint32_t *frame, int32_t *credits_enabled);

// Draws one glyph (character code minus 31, so space is 1) with its top-left
// corner before the wave at frame column x, row y. colour 0 takes each row's
// colour from row_colours.
void draw_scroll_glyph(const scroller_state &s, const intro_geometry &g, uint32_t *frame, int32_t x, int32_t y,
                       int32_t glyph, uint32_t colour);

}  // namespace scroller
