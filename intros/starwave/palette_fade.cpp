#include "palette_fade.h"

#include "logo_art.h"

namespace starwave {

namespace {

// Moves v toward t by 17. Values start at 255 and stay multiples of 17, so a
// target between two multiples settles on the upper one: the fall stops
// when it would pass the target, and the second test puts it back.
void fade_channel(uint8_t &v, uint8_t t) {
    if (v > t) v = static_cast<uint8_t>(v - 17);
    if (v < t) v = static_cast<uint8_t>(v + 17);
}

}  // namespace

void init_palette_fader(palette_fader &f, const uint8_t *palette) {
    for (int k = 0; k < palette_size; ++k) {
        f.red[k] = f.green[k] = f.blue[k] = 255;
        f.target_red[k] = palette[3 * k];
        f.target_green[k] = palette[3 * k + 1];
        f.target_blue[k] = palette[3 * k + 2];
    }
    f.steps = 0;
    f.toggle = 0;
}

void init_palette_faders(palette_fader &logo_fader, palette_fader &bar_fader) {
    init_palette_fader(logo_fader, top_logo_palette.data());
    init_palette_fader(bar_fader, bottom_bar_palette.data());
}

void fade_step(palette_fader &f, int32_t credits_enabled) {
    if (credits_enabled != 1 || f.steps >= 255) return;
    if (f.toggle != 1) {
        f.toggle = 1;
        return;
    }
    for (int k = 0; k < palette_size; ++k) {
        fade_channel(f.red[k], f.target_red[k]);
        fade_channel(f.green[k], f.target_green[k]);
        fade_channel(f.blue[k], f.target_blue[k]);
    }
    f.toggle = 0;
    f.steps += 1;
}

void draw_indexed_image(const uint8_t *image, int32_t rows, const palette_fader &f, int32_t x, int32_t y,
                        int32_t credits_enabled, const geometry &g, uint32_t *frame) {
    if (credits_enabled == 0) return;
    // The colours of this frame, once per index rather than once per pixel.
    uint32_t colours[palette_size];
    for (int k = 0; k < palette_size; ++k)
        colours[k] = static_cast<uint32_t>(f.red[k]) << 16 | static_cast<uint32_t>(f.green[k]) << 8 | f.blue[k];
    const int32_t w = g.screen_width, h = g.screen_height;
    const int32_t size = g.scale == 2 ? 2 : 1;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *src = image + r * image_width;
        const int32_t row_y = y + r * g.scale;
        for (int32_t dy = 0; dy < size; ++dy) {
            const int32_t Y = row_y + dy;
            if (Y < 0 || Y >= h) continue;
            uint32_t *dst = frame + Y * w;
            for (int32_t c = 0; c < image_width; ++c) {
                const uint8_t idx = src[c];
                // Indices above the palette cannot be drawn; the images use 0 ... 15.
                if (idx == 0 || idx >= palette_size) continue;
                const int32_t X = x + c * g.scale;
                for (int32_t dx = 0; dx < size; ++dx)
                    if (X + dx >= 0 && X + dx < w) dst[X + dx] = colours[idx];
            }
        }
    }
}

void draw_top_logo(palette_fader &logo_fader, int32_t x, int32_t y, int32_t credits_enabled, const geometry &g,
                   uint32_t *frame) {
    fade_step(logo_fader, credits_enabled);
    draw_indexed_image(top_logo.data(), top_logo_rows, logo_fader, x, y, credits_enabled, g, frame);
}

void draw_bottom_bar(palette_fader &bar_fader, int32_t x, int32_t y, int32_t credits_enabled, const geometry &g,
                     uint32_t *frame) {
    fade_step(bar_fader, credits_enabled);
    draw_indexed_image(bottom_bar.data(), bottom_bar_rows, bar_fader, x, y, credits_enabled, g, frame);
}

}  // namespace starwave
