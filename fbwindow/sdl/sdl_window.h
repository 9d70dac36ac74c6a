#pragma once
#include <SDL.h>

#include <cstdint>

// What the two Linux layers over SDL2 share: opening the window, handling its
// events and painting a frame surface onto it, the same way in both.

// One open window: the layer owns the record (a static of its own) and
// passes it to every call here.
struct sdl_window {
    SDL_Window *window = nullptr;
    int32_t frame_width = 0, frame_height = 0;
    // The layer's own actions: close ends the process and does not return;
    // repaint shows the last frame again.
    void (*close)() = nullptr;
    void (*repaint)() = nullptr;
    // Fullscreen (F11, Alt+Enter). Where a window manager runs, it is the
    // desktop's own fullscreen state (EWMH _NET_WM_STATE_FULLSCREEN, SDL's
    // fullscreen-desktop), which puts the window above the panels; the
    // window manager may enter and end that state itself (its own key or
    // menu), and the program follows. With no window manager (a bare X
    // server) SDL's fullscreen flags change SDL's idea of the size but not
    // the X window, so the window loses its border and covers the bounds of
    // its display instead. `windowed` is the place and client size the
    // window goes back to; `placed` is the last ones seen outside
    // fullscreen, which become `windowed` when the window manager enters
    // fullscreen itself (by then the window already covers the display).
    bool fullscreen = false;          // the picture is shown fullscreen, either way
    bool desktop_fullscreen = false;  // the desktop's state, as last seen or asked for
    bool own_fullscreen = false;      // entered by our key: the way back is ours to give
    bool borderless = false;          // the borderless cover
    SDL_Rect windowed{};
    SDL_Rect placed{};
    SDL_Rect fullscreen_size{};       // the window's size when it left the desktop's fullscreen
    Uint32 asked_until = 0;    // SDL_GetTicks() until which a change asked of the window manager is awaited
    Uint32 restore_until = 0;  // SDL_GetTicks() until which the window manager's shift is undone (0: not)
};

// Initialises SDL video and opens a shown, resizable window of width x height
// client pixels, centred, into `w` (with close and repaint already set).
// false (with SDL shut down again and one line on stderr) when there is no
// display; SDL's headless drivers count as no display.
bool sdl_open_window(sdl_window &w, const char *title, int32_t width, int32_t height);

// Handles every waiting event. Quitting, closing the window (a window
// manager's close too) and Escape call close; keys 1, 2 and 4 zoom the window
// to that many times the frame size (SDL sizes a window by its client area)
// and centre it on the window's own display, except in fullscreen, where
// they do nothing; F11 and Alt+Enter toggle fullscreen; a change of the
// desktop's fullscreen state made by the window manager (or its end) is taken
// in as it happens; exposure and size changes call repaint. Key repeats and
// other keys do nothing.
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

// The X visual of the window: its depth, and whether it is TrueColor (or
// DirectColor) rather than a palette. false outside X.
bool sdl_window_visual(const sdl_window &w, int &depth, bool &true_colour);

// One line on stderr, "PROGRAM: what", for the reason a layer cannot open.
void sdl_report(const char *what);
