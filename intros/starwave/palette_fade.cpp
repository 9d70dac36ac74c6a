#include "palette_fade.h"

#include <algorithm>
#include <cstring>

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

static_assert(image_runs::max_rows >= top_logo_rows && image_runs::max_rows >= bottom_bar_rows);

void find_opaque_runs(const uint8_t *image, int32_t rows, image_runs &found) {
    if (rows > image_runs::max_rows) rows = image_runs::max_rows;
    found.rows = rows;
    int32_t count = 0;
    for (int32_t r = 0; r < rows; ++r) {
        found.first[r] = count;
        const uint8_t *src = image + r * image_width;
        const auto opaque = [src](int32_t c) { return src[c] != 0 && src[c] < palette_size; };
        for (int32_t c = 0; c < image_width;) {
            if (!opaque(c)) {
                ++c;
                continue;
            }
            const int32_t begin = c;
            while (c < image_width && opaque(c)) ++c;
            found.runs[count++] = {static_cast<int16_t>(begin), static_cast<int16_t>(c)};
        }
    }
    found.first[rows] = count;
}

namespace {

// Draws the image from runs found beforehand, as draw_indexed_image
// (palette_fade.h) says.
void draw_image_runs(const uint8_t *image, const image_runs &runs, const palette_fader &f, int32_t x, int32_t y,
                     int32_t credits_enabled, const geometry &g, uint32_t *frame) {
    if (credits_enabled == 0) return;
    // The colours of this frame, once per index rather than once per pixel.
    uint32_t colours[256] = {};
    for (int k = 1; k < palette_size; ++k)
        colours[k] = static_cast<uint32_t>(f.red[k]) << 16 | static_cast<uint32_t>(f.green[k]) << 8 | f.blue[k];
    const int32_t w = g.screen_width, h = g.screen_height, scale = g.scale;
    const int32_t size = scale == 2 ? 2 : 1;  // frame pixels per image pixel, each way
    // Image columns [inner_lo, inner_hi) put their whole block inside the
    // frame's width; only the columns outside need a test per frame pixel.
    int32_t inner_lo = 0, inner_hi = image_width;
    while (inner_lo < image_width && x + inner_lo * scale < 0) ++inner_lo;
    while (inner_hi > inner_lo && x + (inner_hi - 1) * scale + size > w) --inner_hi;
    for (int32_t r = 0; r < runs.rows; ++r) {
        const uint8_t *src = image + r * image_width;
        const image_runs::run *row_begin = runs.runs + runs.first[r];
        const image_runs::run *row_end = runs.runs + runs.first[r + 1];
        bool row_above_drawn = false;
        for (int32_t dy = 0; dy < size; ++dy) {
            const int32_t Y = y + r * scale + dy;
            if (Y < 0 || Y >= h) {
                row_above_drawn = false;
                continue;
            }
            uint32_t *dst = frame + Y * w;
            for (const image_runs::run *run = row_begin; run != row_end; ++run) {
                if (row_above_drawn) {
                    // The block's second row: the same pixels as the first
                    // (size 2 is scale 2, so a run's blocks are contiguous).
                    const int32_t from = std::max(0, x + run->begin * 2), to = std::min(w, x + run->end * 2);
                    if (from < to) std::memcpy(dst + from, dst + from - w, sizeof *dst * (to - from));
                    continue;
                }
                const int32_t lo = std::max<int32_t>(run->begin, inner_lo);
                const int32_t hi = std::min<int32_t>(run->end, inner_hi);
                const auto tested = [&](int32_t c) {
                    const int32_t X = x + c * scale;
                    for (int32_t dx = 0; dx < size; ++dx)
                        if (X + dx >= 0 && X + dx < w) dst[X + dx] = colours[src[c]];
                };
                for (int32_t c = run->begin; c < std::min<int32_t>(run->end, lo); ++c) tested(c);
                for (int32_t c = std::max<int32_t>(run->begin, hi); c < run->end; ++c) tested(c);
                if (lo >= hi) continue;
                uint32_t *out = dst + (x + lo * scale);
                if (size == 2) {
                    for (int32_t c = lo; c < hi; ++c, out += 2) out[0] = out[1] = colours[src[c]];
                } else {
                    for (int32_t c = lo; c < hi; ++c, out += scale) *out = colours[src[c]];
                }
            }
            row_above_drawn = true;
        }
    }
}

}  // namespace

void draw_indexed_image(const uint8_t *image, int32_t rows, const palette_fader &f, int32_t x, int32_t y,
                        int32_t credits_enabled, const geometry &g, uint32_t *frame) {
    if (credits_enabled == 0) return;
    static image_runs runs;  // too large for a stack frame; only the tests draw this way
    find_opaque_runs(image, rows, runs);
    draw_image_runs(image, runs, f, x, y, credits_enabled, g, frame);
}

void draw_top_logo(palette_fader &logo_fader, const image_runs &logo_runs, int32_t x, int32_t y,
                   int32_t credits_enabled, const geometry &g, uint32_t *frame) {
    fade_step(logo_fader, credits_enabled);
    draw_image_runs(top_logo.data(), logo_runs, logo_fader, x, y, credits_enabled, g, frame);
}

void draw_bottom_bar(palette_fader &bar_fader, const image_runs &bar_runs, int32_t x, int32_t y,
                     int32_t credits_enabled, const geometry &g, uint32_t *frame) {
    fade_step(bar_fader, credits_enabled);
    draw_image_runs(bottom_bar.data(), bar_runs, bar_fader, x, y, credits_enabled, g, frame);
}

}  // namespace starwave
