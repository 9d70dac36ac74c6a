#pragma once
#include <cstdint>

// The framebuffer API shared by every presentation layer.
//
// Pixel layout: one 32-bit word per pixel, 0x00RRGGBB (blue in bits 0-7,
// green 8-15, red 16-23, bits 24-31 zero); in memory the bytes read B, G, R, X.
// A frame is width x height pixels, rows top to bottom, each row left to right,
// with no gap between rows. The caller owns the frame and keeps it alive for
// the rest of the process: a window layer may repaint from it later.

// Opens the window and presentation resources for a frame of width x height
// pixels. 1 when ready, 0 on failure. Called once.
int fb_open(const char *title, int32_t width, int32_t height);

// Shows the frame, handles every waiting message for the window and yields
// the rest of the time slice once. 1 when the frame was shown. Escape or
// closing the window ends the process from inside this call, with status 0.
int fb_update(const uint32_t *frame);
