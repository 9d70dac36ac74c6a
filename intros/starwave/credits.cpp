#include "credits.h"

#include <cstring>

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

void init_credits_runs(credits_state &c, const geometry &g) {
    credits_runs &found = c.runs;
    const int32_t block = g.scale == 2 ? 2 : 1;
    int32_t n = 0;
    for (int l = 0; l < credits_line_count; ++l) {
        found.first[l] = n;
        const int32_t y = g.credits_y + l * 11 * g.scale;
        for (int r = 0; r < credits_glyph_rows; ++r) {
            const int32_t row = (y + r * g.scale) * g.screen_width;
            // The blocks of this glyph row in every character, left to right,
            // with those that touch merged; each block is tested on its left
            // column alone, as draw_credits_glyph tests it.
            int32_t x = g.credits_x;
            for (int j = 0; j < credits_line_length; ++j, x += 8 * g.scale) {
                const int32_t glyph = static_cast<unsigned char>(credits_lines[l][j]) - 31;
                if (glyph < 1 || glyph > credits_glyph_count) continue;
                const uint8_t *bits = credits_font.data() + (glyph - 1) * credits_glyph_rows * credits_glyph_width +
                                      r * credits_glyph_width;
                for (int col = 0; col < credits_glyph_width; ++col) {
                    const int32_t X = x + col * g.scale;
                    if (X < 0 || X >= g.screen_width || bits[col] == 0) continue;
                    credits_runs::run *last = n > found.first[l] ? &found.runs[n - 1] : nullptr;
                    if (last && last->offset + last->length == row + X)
                        last->length += block;
                    else
                        found.runs[n++] = {row + X, block};
                }
            }
        }
    }
    found.first[credits_line_count] = n;
    found.scale = g.scale;
    found.screen_width = g.screen_width;
    found.credits_x = g.credits_x;
    found.credits_y = g.credits_y;
    found.built = true;
}

namespace {

bool runs_fit(const credits_runs &runs, const geometry &g) {
    return runs.built && runs.scale == g.scale && runs.screen_width == g.screen_width &&
           runs.credits_x == g.credits_x && runs.credits_y == g.credits_y;
}

}  // namespace

void draw_credits(credits_state &c, const geometry &g, uint32_t *frame) {
    if (runs_fit(c.runs, g)) {
        // Two rows a block at scale 2; the runs' pixels are the glyphs' set
        // blocks and nothing else.
        const int32_t second_row = g.scale == 2 ? g.screen_width : 0;
        for (int l = 0; l < credits_line_count; ++l) {
            const uint32_t colour = c.credits_colours[c.credits_cycle + l];
            const uint32_t four[4] = {colour, colour, colour, colour};
            for (int32_t k = c.runs.first[l]; k < c.runs.first[l + 1]; ++k) {
                uint32_t *top = frame + c.runs.runs[k].offset;
                uint32_t *bottom = top + second_row;
                const int32_t length = c.runs.runs[k].length;
                if (length < 4) {
                    for (int32_t i = 0; i < length; ++i) top[i] = bottom[i] = colour;
                    continue;
                }
                // Four pixels a store, the last four of the run ending it
                // (overlapping the one before, with the same colour): a run
                // is mostly 2 to 16 pixels, so few stores and no loop tail.
                for (int32_t i = 0; i + 4 < length; i += 4) {
                    std::memcpy(top + i, four, sizeof four);
                    std::memcpy(bottom + i, four, sizeof four);
                }
                std::memcpy(top + length - 4, four, sizeof four);
                std::memcpy(bottom + length - 4, four, sizeof four);
            }
        }
    } else {
        for (int l = 0; l < credits_line_count; ++l) {
            const int32_t y = g.credits_y + l * 11 * g.scale;
            const uint32_t colour = c.credits_colours[c.credits_cycle + l];
            int32_t x = g.credits_x;
            for (int j = 0; j < credits_line_length; ++j) {
                draw_credits_glyph(x, y, static_cast<unsigned char>(credits_lines[l][j]) - 31, colour, g, frame);
                x += 8 * g.scale;
            }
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
