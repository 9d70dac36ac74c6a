#pragma once
#include <cstdint>

#include "glowpages_geometry.h"

namespace glowpages {

inline constexpr int32_t page_width = 320;
inline constexpr int32_t page_height = 80;

// The page now shown, its image and where it is in its rise, rest and wipe.
struct text_pages {
    int32_t page_index;
    int32_t page_dirty;
    int32_t page_y;
    int32_t page_rest_y;
    int32_t page_holding;
    int32_t hold_count;
    int32_t page_wiping;
    int32_t wipe_offset;
    int32_t wipe_column;
    uint32_t page_buffer[page_width * page_height];  // 0 transparent, 0xFFFFFF set
};

// The first page, due to be rendered, at its start row just below the
// lower line; needs bottom_line_y.
void pages_reset(text_pages &p, const geometry &g);

// Sets the pixels of one font cell in the page image, at (x, y). Codes
// outside the font draw nothing.
void glyph_draw(text_pages &p, int32_t code, int32_t x, int32_t y);

// Fills the page image from the current text and clears page_dirty.
void page_render(text_pages &p);

// Copies the page image into the frame at page_y in 2 x 2 blocks, with the
// wipe applied, cut off above the lower line.
void page_blit(text_pages &p, const geometry &g, uint32_t *frame);

// The page's frame: render it if due, copy it, then advance: rise by one
// logical row per frame, rest for 240 frames, wipe by 4 page columns per
// frame, then the next page (after the sixth, the first again).
void page_step(text_pages &p, const geometry &g, uint32_t *frame);

}  // namespace glowpages
