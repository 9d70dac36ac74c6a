#pragma once
#include <SDL.h>

#include <cstdint>

// What the two Linux layers over SDL2 share: opening the window and handling
// its events the same way.

// Initialises SDL video and opens a shown, resizable window of width x height
// client pixels, centred. nullptr (with SDL shut down again) when there is no
// display; SDL's headless drivers count as no display.
SDL_Window *sdl_open_window(const char *title, int32_t width, int32_t height);

// The layer's own actions for the events: close ends the process and does not
// return; repaint shows the last frame again.
struct sdl_window_actions {
    void (*close)();
    void (*repaint)();
};

// Fullscreen is a borderless window over the bounds of the display the
// window is on: with no window manager (Xvfb) SDL's own fullscreen flags
// change SDL's idea of the size but not the X window. `windowed` is the
// place and client size the window goes back to.
struct sdl_fullscreen {
    bool on = false;
    SDL_Rect windowed{};
};

// Handles every waiting event. Quitting, closing the window and Escape call
// close; keys 1, 2 and 4 zoom the window to that many times the frame size
// (SDL sizes a window by its client area) and centre it, except in
// fullscreen, where they do nothing; F11 and Alt+Enter toggle fullscreen;
// exposure and size changes call repaint. Key repeats and other keys do
// nothing.
void sdl_pump_events(SDL_Window *window, int32_t frame_width, int32_t frame_height, sdl_fullscreen &fullscreen,
                     const sdl_window_actions &actions);

// Where a layer draws the frame in an output of output_width x
// output_height pixels: nullptr for the whole output (a window stretches the
// frame over its client area), or, in fullscreen, `place` filled with the
// largest whole multiple of the frame that fits, centred; the layer clears
// the rest to black.
SDL_Rect *sdl_frame_place(const sdl_fullscreen &fullscreen, int32_t frame_width, int32_t frame_height,
                                int32_t output_width, int32_t output_height, SDL_Rect &place);
