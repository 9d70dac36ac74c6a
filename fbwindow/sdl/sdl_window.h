#pragma once
#include <SDL.h>

#include <cstdint>

#include "window_state.h"

// What the two Linux layers over SDL2 share: opening and closing the window,
// handling its events (the fullscreen state of window_state.h among them) and
// painting a frame surface onto it, the same way in both. Each layer adds
// only its surface onto the window.

// One open window: the layer owns the record (a static of its own) and
// passes it to every call here.
struct sdl_window {
    SDL_Window *window = nullptr;
    int32_t frame_width = 0, frame_height = 0;
    // The layer's own parts: repaint shows the last frame again; release
    // frees what the layer made for the window, before the window goes.
    void (*repaint)() = nullptr;
    void (*release)() = nullptr;
    window_state state;
    // The serial number of the last size asked of the X server (0: none),
    // and when to compare the window's size with SDL's after the window
    // manager answered (0: not).
    unsigned long size_request = 0;
    Uint32 size_check_at = 0;
    // The monitors as last read, and when to read them again.
    int monitor_count = 0;
    window_rect monitors[8]{};
    Uint32 monitors_due = 0;
};

// Opens what both layers need, in this order: SDL video, with window
// surfaces in the X visual's own format; a shown, resizable window of
// width x height client pixels, centred; the refusal of a palette visual
// (one line on stderr: the depth, then `palette_refusal`); the layer's
// `surface` (given the visual's depth, 0 outside X; false after it has said
// why with sdl_report); and the screensaver off. false when any step fails,
// with everything closed again. There is no display when SDL finds none or
// only its headless drivers.
bool sdl_window_open(sdl_window &w, const char *title, int32_t width, int32_t height, const char *palette_refusal,
                     bool (*surface)(int depth));

// Closes what sdl_window_open opened: the layer's release, the window, the
// screensaver back on, SDL.
void sdl_window_close(sdl_window &w);

// Handles every waiting event. Quitting, closing the window (a window
// manager's close too) and Escape close the window and end the process with
// status 0; keys 1, 2 and 4 zoom the window to that many times the frame size
// (SDL sizes a window by its client area) and centre it on the window's own
// display, except in fullscreen, where they do nothing; F11 and Alt+Enter
// toggle fullscreen; a change of the desktop's fullscreen state made by the
// window manager (or its end) is taken in as it happens, and a monitor that
// comes or goes within half a second; exposure and size changes call
// repaint. Key repeats and other keys do nothing.
void sdl_pump_events(sdl_window &w);

// Where a layer draws the frame in an output of output_width x
// output_height pixels: the whole output in a window (the frame is stretched
// over its client area), or, in fullscreen, the largest whole multiple of the
// frame that fits, centred.
SDL_Rect sdl_frame_place(const sdl_window &w, int32_t output_width, int32_t output_height);

// Paints `frame` (a surface of the frame's size) onto `output` at `place`,
// stretched nearest-neighbour and converted to the output's format, and
// makes every output pixel outside `place` black, whatever it held before.
// false when SDL cannot blit between the two formats.
bool sdl_paint(SDL_Surface *frame, SDL_Surface *output, const SDL_Rect &place);

// One line on stderr, "PROGRAM: what", for the reason a layer cannot open.
void sdl_report(const char *what);
