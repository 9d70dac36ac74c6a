#pragma once
#include <cstdint>
#include <cstddef>

#include "starwave_geometry.h"

namespace starwave {

// Palettes have 255 entries (indices 0 ... 254), stored as red, green, blue
// bytes.
inline constexpr int palette_size = 255;
inline constexpr int image_width = 320;

// The colours an indexed image is drawn in: current channel tables moved
// toward the image's palette by 17 on every second frame.
struct palette_fader {
    uint8_t red[palette_size];
    uint8_t green[palette_size];
    uint8_t blue[palette_size];
    uint8_t target_red[palette_size];
    uint8_t target_green[palette_size];
    uint8_t target_blue[palette_size];
    int32_t steps = 0;   // fade steps taken, counted up to 255
    int32_t toggle = 0;  // alternates 1, 0 so that a step happens every second frame
};

// Every index starts white; the targets are `palette` (255 RGB triples).
void init_palette_fader(palette_fader &f, const uint8_t *palette);

// Both images' faders: the logo's toward top_logo_palette, the bar's toward
// bottom_bar_palette.
void init_palette_faders(palette_fader &logo_fader, palette_fader &bar_fader);

// One frame of the fade: nothing while the credits are off or after 255
// steps; otherwise every second call moves each channel 17 toward its target.
void fade_step(palette_fader &f, int32_t credits_enabled);

// The opaque pixels of a 320-byte-wide palette image (indices 1 ... 254;
// 0 is transparent and bytes past the palette have no colour) as runs, row
// by row: found once at start, so that drawing a frame tests no pixel. Fixed
// arrays, large enough for the tallest image: nothing is allocated.
struct image_runs {
    struct run {
        int16_t begin, end;  // image columns [begin, end)
    };
    static constexpr int32_t max_rows = 140;  // the logo's (logo_art.h holds it to that)
    // At most one run every other column: runs are parted by a clear pixel.
    static constexpr int32_t max_runs = max_rows * ((image_width + 1) / 2);
    int32_t rows = 0;
    int32_t first[max_rows + 1] = {};  // row r's runs are runs[first[r]] ... runs[first[r + 1] - 1]
    run runs[max_runs] = {};
};
// Fills `found` with the image's runs; at most image_runs::max_rows rows.
void find_opaque_runs(const uint8_t *image, int32_t rows, image_runs &found);

// Draws the image with its top-left corner at frame column x, row y, each
// image pixel a scale x scale block, only its opaque runs (found on the way);
// the block columns and rows outside the frame are clipped each on its own.
// Nothing is drawn while the credits are off.
void draw_indexed_image(const uint8_t *image, int32_t rows, const palette_fader &f, int32_t x, int32_t y,
                        int32_t credits_enabled, const geometry &g, uint32_t *frame);

// One fade step of the image's fader, then the image.
void draw_top_logo(palette_fader &logo_fader, const image_runs &logo_runs, int32_t x, int32_t y,
                   int32_t credits_enabled, const geometry &g, uint32_t *frame);
void draw_bottom_bar(palette_fader &bar_fader, const image_runs &bar_runs, int32_t x, int32_t y,
                     int32_t credits_enabled, const geometry &g, uint32_t *frame);

}  // namespace starwave
