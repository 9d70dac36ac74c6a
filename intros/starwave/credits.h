#pragma once
#include <array>
#include <cstdint>

#include "starwave_geometry.h"

namespace starwave {

inline constexpr int credits_line_count = 8;
inline constexpr int credits_line_length = 40;
inline constexpr int credits_colour_count = 85;

// Eight lines of exactly 40 characters, codes 32 ... 95.
extern const char credits_lines[credits_line_count][credits_line_length + 1];

// 64 glyphs of 8 x 11 bytes (0 or 1) for the codes 32 ... 95.
inline constexpr int credits_glyph_width = 8;
inline constexpr int credits_glyph_rows = 11;
inline constexpr int credits_glyph_count = 64;
inline constexpr int credits_font_size = credits_glyph_count * credits_glyph_rows * credits_glyph_width;
extern const std::array<uint8_t, credits_font_size> credits_font;

// The pixels the eight lines set, as runs along the frame's memory, found
// once at start for the geometry: a run is `length` pixels from frame index
// `offset` on, and at scale 2 the same again one row lower. Runs of one line
// take its colour. At most four runs a glyph row (a run is parted from the
// next by a clear glyph column).
struct credits_runs {
    struct run {
        int32_t offset, length;
    };
    static constexpr int32_t max_runs = credits_line_count * credits_glyph_rows * credits_line_length * 4;
    bool built = false;
    int32_t scale = 0, screen_width = 0, credits_x = 0, credits_y = 0;  // the geometry they were found for
    int32_t first[credits_line_count + 1] = {};  // line l's runs are runs[first[l]] ... runs[first[l + 1] - 1]
    run runs[max_runs] = {};
};

// The colour table and the index of line 0's colour in it, and the lines'
// runs.
struct credits_state {
    uint32_t credits_colours[credits_colour_count];
    int32_t credits_cycle = 0;
    credits_runs runs;
};

// Builds the colour table: a chain of fades.
void init_credits_colours(credits_state &c);

// Finds the runs of the eight lines for the geometry, each glyph pixel a
// block as draw_credits_glyph draws it.
void init_credits_runs(credits_state &c, const geometry &g);

// Draws the eight lines, line l in colour credits_cycle + l, then moves the
// colours up by one line. Through the runs where they were found for this
// geometry, otherwise glyph by glyph: the same pixels either way.
void draw_credits(credits_state &c, const geometry &g, uint32_t *frame);

// One glyph (character code minus 31, so space is 1) with its top-left corner
// at frame column x, row y, each glyph pixel a scale x scale block. Columns
// outside the frame are skipped; rows are not tested, the block always lies
// inside the frame.
void draw_credits_glyph(int32_t x, int32_t y, int32_t glyph, uint32_t colour, const geometry &g, uint32_t *frame);

}  // namespace starwave
