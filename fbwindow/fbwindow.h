#pragma once
#include <cstdint>

// The framebuffer API shared by every presentation layer: the window layer
// (GDI, or SDL2 on Linux), the DirectDraw layer (or its SDL2 substitute), the
// browser's canvas layer and the headless layer. A program is linked against
// exactly one of them.
//
// Pixel layout: one 32-bit word per pixel, 0x00RRGGBB (blue in bits 0-7,
// green 8-15, red 16-23, bits 24-31 zero); in memory the bytes read B, G, R, X.
// A frame is width x height pixels, rows top to bottom, each row left to right,
// with no gap between rows. The caller owns the frame and keeps it alive for
// the rest of the process: a window layer may repaint from it later.

// Opens the window and presentation resources for a frame of width x height
// pixels. 1 when ready, 0 on failure (then the program ends with status 1).
// Called once.
int fb_open(const char *title, int32_t width, int32_t height);

// Shows the frame, handles every waiting message for the window and yields
// the rest of the time slice once. 1 when the frame was shown; the DirectDraw
// layer returns 0 when its surface could not be locked (the frame is dropped
// and the next call starts afresh). Escape or closing the window ends the
// process from inside this call, with status 0.
int fb_update(const uint32_t *frame);

// Releases what fb_open made and switches the screensaver back on. Only the
// layers that have it (DirectDraw, the browser's and the headless layer)
// define it, and only their own close handling calls it.
void fb_close();
