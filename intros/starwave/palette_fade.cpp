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
    // Index 0 is transparent and indices past the palette cannot be drawn:
    // both get no colour and are skipped.
    uint32_t colours[256] = {};
    bool drawn[256] = {};
    for (int k = 1; k < palette_size; ++k) {
        colours[k] = static_cast<uint32_t>(f.red[k]) << 16 | static_cast<uint32_t>(f.green[k]) << 8 | f.blue[k];
        drawn[k] = true;
    }
    const int32_t w = g.screen_width, h = g.screen_height;
    const int32_t size = g.scale == 2 ? 2 : 1;  // frame pixels per image pixel, each way
    // Image columns [inner_lo, inner_hi) put their whole block inside the
    // frame's width; only the columns outside need a test per frame pixel.
    int32_t inner_lo = 0, inner_hi = image_width;
    while (inner_lo < image_width && x + inner_lo * g.scale < 0) ++inner_lo;
    while (inner_hi > inner_lo && x + (inner_hi - 1) * g.scale + size > w) --inner_hi;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *src = image + r * image_width;
        for (int32_t dy = 0; dy < size; ++dy) {
            const int32_t Y = y + r * g.scale + dy;
            if (Y < 0 || Y >= h) continue;
            uint32_t *dst = frame + Y * w;
            auto tested = [&](int32_t c) {
                if (!drawn[src[c]]) return;
                const int32_t X = x + c * g.scale;
                for (int32_t dx = 0; dx < size; ++dx)
                    if (X + dx >= 0 && X + dx < w) dst[X + dx] = colours[src[c]];
            };
            for (int32_t c = 0; c < inner_lo; ++c) tested(c);
            for (int32_t c = inner_hi; c < image_width; ++c) tested(c);
            uint32_t *out = dst + (x + inner_lo * g.scale);
            for (int32_t c = inner_lo; c < inner_hi; ++c, out += g.scale) {
                if (!drawn[src[c]]) continue;
                out[0] = colours[src[c]];
                if (size == 2) out[1] = colours[src[c]];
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
