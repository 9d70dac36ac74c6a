#include "colour_wave.h"

namespace glowpages {

const uint8_t bounce_table[256] = {
    62, 61, 60, 59, 57, 56, 55, 54, 53, 51, 50, 48, 47, 46, 44, 43,
    41, 40, 38, 36, 35, 33, 32, 30, 28, 26, 25, 23, 21, 20, 18, 16,
    14, 12, 11,  9,  7,  5,  3,  1,  0,  1,  3,  5,  7,  9, 11, 12,
    14, 16, 18, 20, 21, 23, 25, 26, 28, 30, 32, 33, 35, 36, 38, 40,
    41, 43, 44, 46, 47, 48, 50, 51, 53, 54, 55, 56, 57, 59, 60, 61,
    62, 63, 64, 65, 66, 66, 67, 68, 69, 69, 70, 71, 71, 72, 72, 73,
    73, 73, 74, 74, 74, 74, 74, 74, 75, 74, 74, 74, 74, 74, 74, 73,
    73, 73, 72, 72, 71, 71, 70, 69, 69, 68, 67, 66, 66, 65, 64, 63,
    62, 61, 60, 59, 57, 56, 55, 54, 53, 51, 50, 48, 47, 46, 44, 43,
    41, 40, 38, 36, 35, 33, 32, 30, 28, 26, 25, 23, 21, 20, 18, 16,
    14, 12, 11,  9,  7,  5,  3,  1,  0,  1,  3,  5,  7,  9, 11, 12,
    14, 16, 18, 20, 21, 23, 25, 26, 28, 30, 32, 33, 35, 36, 38, 40,
    41, 43, 44, 46, 47, 48, 50, 51, 53, 54, 55, 56, 57, 59, 60, 61,
    62, 63, 64, 65, 66, 66, 67, 68, 69, 69, 70, 71, 71, 72, 72, 73,
    73, 73, 74, 74, 74, 74, 74, 74, 75, 74, 74, 74, 74, 74, 74, 73,
    73, 73, 72, 72, 71, 71, 70, 69, 69, 68, 67, 66, 66, 65, 64, 63,
};

void wave_init(colour_wave &w, const geometry &g) {
    for (int i = 0; i < wave_pattern_size; ++i) w.wave_colours[i] = wave_pattern[i];
    w.wave_colours[wave_cycle - 1] = wave_pattern[0];
    w.wave_phase_a = 0;
    w.wave_phase_b = 0;
    w.wave_phase_c = 0;
    // Step m takes cycle entry 44 / scale (+ 10 at scale 2) + (m + 1) / 6:
    // the first 5 steps one entry, every later group of 6 the next.
    const int32_t first_entry = 44 / g.scale + (g.scale == 2 ? 10 : 0);
    for (int32_t m = 0; m < wave_steps; ++m) {
        const uint32_t colour = w.wave_colours[(first_entry + (m + 1) / 6) % wave_cycle];
        w.stripe_colours[2 * m] = colour;
        w.stripe_colours[2 * m + 1] = colour;
    }
}

namespace {

// Each pixel of the run that is exactly white takes its stripe colour. A
// fixed length lets the compiler do it a vector at a time.
template <int32_t n>
inline void tint_run(uint32_t *__restrict run, const uint32_t *__restrict colours) {
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t v = run[j];
        const uint32_t c = colours[j];
        run[j] = v == white ? c : v;
    }
}

}  // namespace

void wave_recolour(colour_wave &w, const geometry &g, uint32_t *frame) {
    constexpr int band_rows = 79;
    const int32_t width = g.screen_width;
    constexpr int32_t run = 2 * wave_steps;
    constexpr int32_t head = frame_width;
    int32_t a = w.wave_phase_a, b = w.wave_phase_b, c = w.wave_phase_c;
    for (int k = 0; k < band_rows; ++k) {
        const int32_t y = wave_band_top(g) + k * g.scale;
        const int32_t offset = bounce_table[a] + bounce_table[b] + bounce_table[c];
        // Step m visits (x, y), (x, y + 1), (x + 1, y + 1), (x + 1, y) with
        // x = offset + 2m, by flat index: steps past the right edge carry
        // over to the left of the next frame row. That colours the part of
        // each row left of the offset and stays inside the frame (the last
        // band row reaches 225 + 671 pixels into its second row).
        //
        // A pixel keeps the first colour it gets, so the order of visits
        // matters only where two visits meet one pixel: the second line's
        // run at j and the first line's at j + W, 320 steps later. Steps
        // 0 ... 319 of both lines, then the rest of both, keep that order
        // and let each part run straight along memory.
        uint32_t *line = frame + y * width + offset;
        tint_run<head>(line, w.stripe_colours);
        tint_run<head>(line + width, w.stripe_colours);
        tint_run<run - head>(line + head, w.stripe_colours + head);
        tint_run<run - head>(line + width + head, w.stripe_colours + head);
        a = (a + 125) % 255;
        b = (b + 4) % 255;
        if (c > 0) --c;
    }
    w.wave_phase_a = (w.wave_phase_a + 2) % 255;
    w.wave_phase_b = (w.wave_phase_b + 1) % 255;
    w.wave_phase_c = (w.wave_phase_c + 2) % 255;
}

}  // namespace glowpages
