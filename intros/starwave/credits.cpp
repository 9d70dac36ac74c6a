#include "credits.h"

namespace starwave {

const char credits_lines[credits_line_count][credits_line_length + 1] = {
    "           PROUDLY PRESENTS             ",
    "          ------------------            ",
    "     MORLEK CRACKTRO FROM KALTROS       ",
    "REMAKE BY JOQ! ORIGINAL MUSIC BY TURNEKA",
    "     MODULE CONVERSION BY PLOMBAR       ",
    "                                        ",
    "       FOR  OLDSKOOL REMAKE CUP         ",
    "        WWW.REMAKECUPS.INVALID          ",
};

namespace {

// The window of eight colours moves one entry per frame: line 0 reads
// entries 0 ... 77, line 7 up to 84.
constexpr int32_t credits_last_cycle = 77;

// A leg of the colour chain: entries from `from` to `to`, both included, with
// every channel moving 0x11 per entry toward its value in `to`.
struct fade_leg {
    uint32_t from, to;
};

// Black to blue, cyan, yellow, red and dark red; purple to grey; grey-brown
// to orange and down through red to black; three greys.
constexpr fade_leg colour_chain[] = {
    {0x000000, 0x000000}, {0x000022, 0x000099}, {0x001199, 0x009999}, {0x119988, 0x999900},
    {0x998800, 0x990000}, {0x880000, 0x110000}, {0x110011, 0x880088}, {0x881188, 0x888888},
    {0x998877, 0xFF8811}, {0xEE7700, 0x000000}, {0x111111, 0x333333},
};

uint32_t step_toward(uint32_t colour, uint32_t target) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t v = colour >> shift & 0xFF;
        const uint32_t t = target >> shift & 0xFF;
        if (v < t) v = v + 0x11 > t ? t : v + 0x11;
        else if (v > t) v = v < t + 0x11 ? t : v - 0x11;
        out |= v << shift;
    }
    return out;
}

}  // namespace

void init_credits_colours(credits_state &c) {
    int n = 0;
    for (const fade_leg &leg : colour_chain) {
        uint32_t colour = leg.from;
        c.credits_colours[n++] = colour;
        while (colour != leg.to) {
            colour = step_toward(colour, leg.to);
            c.credits_colours[n++] = colour;
        }
    }
}

void draw_credits(credits_state &c, const geometry &g, uint32_t *frame) {
    for (int l = 0; l < credits_line_count; ++l) {
        const int32_t y = g.credits_y + l * 11 * g.scale;
        const uint32_t colour = c.credits_colours[c.credits_cycle + l];
        int32_t x = g.credits_x;
        for (int j = 0; j < credits_line_length; ++j) {
            draw_credits_glyph(x, y, static_cast<unsigned char>(credits_lines[l][j]) - 31, colour, g, frame);
            x += 8 * g.scale;
        }
    }
    c.credits_cycle = c.credits_cycle < credits_last_cycle ? c.credits_cycle + 1 : 0;
}

void draw_credits_glyph(int32_t x, int32_t y, int32_t glyph, uint32_t colour, const geometry &g, uint32_t *frame) {
    // Only the 64 glyphs of the font exist.
    if (glyph < 1 || glyph > credits_glyph_count) return;
    const uint8_t *bits = credits_font.data() + (glyph - 1) * credits_glyph_rows * credits_glyph_width;
    for (int r = 0; r < credits_glyph_rows; ++r) {
        uint32_t *row = frame + (y + r * g.scale) * g.screen_width;
        for (int c = 0; c < credits_glyph_width; ++c) {
            const int32_t X = x + c * g.scale;
            if (X < 0 || X >= g.screen_width || bits[r * credits_glyph_width + c] == 0) continue;
            row[X] = colour;
            if (g.scale == 2) {
                row[X + 1] = colour;
                row[g.screen_width + X] = colour;
                row[g.screen_width + X + 1] = colour;
            }
        }
    }
}

}  // namespace starwave
