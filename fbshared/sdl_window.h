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

// Handles every waiting event. Quitting, closing the window and Escape call
// close; keys 1, 2 and 4 zoom the window to that many times the frame size
// (SDL sizes a window by its client area) and centre it; exposure and size
// changes call repaint. Key repeats and other keys do nothing.
void sdl_pump_events(SDL_Window *window, int32_t frame_width, int32_t frame_height,
                     const sdl_window_actions &actions);
