#pragma once
#include <cstdint>

// The DirectDraw framebuffer layer: the framebuffer API (frame layout as in
// fbwindow.h: 0x00RRGGBB, rows top to bottom without gaps) over an off-screen
// surface in the display's own pixel format. Each frame is converted row by
// row into that surface, which is then stretched onto the window's client
// area. Escape or closing the window runs fb_close and ends the process with
// status 0 from inside fb_update.

// Opens the window, the display and off-screen surfaces and picks the row
// converter for the display's format. 1 when ready, 0 when any step fails
// (no DirectDraw, a palette display, a format no converter writes); a failed
// open leaves whatever it had made. Called once.
int fb_open(const char *title, int32_t width, int32_t height);

// Handles the waiting messages, converts the frame into the off-screen
// surface and presents it. 1 when presented, 0 when the surface could not be
// locked (the frame is dropped; the next call starts afresh).
int fb_update(const uint32_t *frame);

// Releases every object, destroys the window and switches the screensaver
// back on. Only the layer's own close handling calls it, just before it ends
// the process.
void fb_close();
