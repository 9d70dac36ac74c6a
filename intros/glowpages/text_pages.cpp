#include "text_pages.h"

#include <algorithm>

#include "page_font.h"
#include "page_texts.h"

namespace glowpages {

void pages_reset(text_pages &p, const geometry &g) {
    p.page_index = 0;
    p.page_dirty = 1;
    p.page_rest_y = g.top_line_y + 2;
    p.page_y = g.bottom_line_y + 1;
    p.page_holding = 0;
    p.hold_count = 0;
    p.page_wiping = 0;
    p.wipe_offset = 0;
    p.wipe_column = 0;
}

void glyph_draw(text_pages &p, int32_t code, int32_t x, int32_t y) {
    if (code < page_font_first || code >= page_font_first + page_font_cells) return;
    const uint8_t *cell = page_font.data() + (code - page_font_first) * 64;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t q = 0; q < 8; ++q)
            if (cell[r * 8 + q]) p.page_buffer[(y + r) * page_width + x + q] = 0xFFFFFF;
}

void page_render(text_pages &p) {
    std::fill(std::begin(p.page_buffer), std::end(p.page_buffer), 0u);
    const char *text = page_texts[p.page_index];
    for (int32_t i = 0; i < page_rows; ++i)
        for (int32_t j = 0; j < page_columns; ++j)
            glyph_draw(p, static_cast<unsigned char>(text[i * page_columns + j]), 8 * j, 8 * i);
    p.page_dirty = 0;
}

void page_blit(text_pages &p, const geometry &g, uint32_t *frame) {
    // A rising page comes out from behind the lower line: nothing is drawn
    // from the row just above it down.
    const int32_t cut = g.bottom_line_y - 1;
    for (int32_t r = 0; r < page_height; ++r) {
        const int32_t d = p.page_y + r * g.scale;
        if (d < 0 || d >= cut) continue;
        int32_t first = 0;
        int32_t x0 = 0;
        if (p.page_wiping) {
            if (r % 2 == 0)
                x0 = p.wipe_offset;  // even rows slide right
            else
                first = p.wipe_column;  // odd rows slide left
        }
        const uint32_t *src = p.page_buffer + r * page_width;
        for (int32_t e = first; e < page_width; ++e) {
            const int32_t x = x0 + (e - first) * g.scale;
            if (x < 0 || x >= g.screen_width) continue;
            const uint32_t v = src[e];
            if (!v) continue;
            uint32_t *q = frame + d * g.screen_width + x;
            q[0] = v;
            q[1] = v;
            q[g.screen_width] = v;
            q[g.screen_width + 1] = v;
        }
    }
}

void page_step(text_pages &p, const geometry &g, uint32_t *frame) {
    if (p.page_dirty) page_render(p);
    page_blit(p, g, frame);

    if (p.page_y > p.page_rest_y) {
        p.page_y -= g.scale;
        return;
    }
    if (!p.page_wiping) {
        if (!p.page_holding) {
            p.page_holding = 1;
            p.hold_count = 239;
        } else if (--p.hold_count == 0) {
            p.page_holding = 0;
            p.page_wiping = 1;
        }
    }
    if (p.page_wiping) {
        p.wipe_column += 4;
        p.wipe_offset += 4 * g.scale;
        if (p.wipe_offset >= page_width * g.scale) {
            p.page_holding = 0;
            p.page_wiping = 0;
            p.wipe_offset = 0;
            p.wipe_column = 0;
            p.page_y = g.bottom_line_y + 1;
            ++p.page_index;
            if (!page_texts[p.page_index]) p.page_index = 0;
            p.page_dirty = 1;
        }
    }
}

}  // namespace glowpages
