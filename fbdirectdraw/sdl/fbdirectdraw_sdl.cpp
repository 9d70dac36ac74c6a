// The DirectDraw framebuffer layer's substitute on Linux, over SDL2 surfaces:
// the window surface stands for the display's primary surface and is in the
// X visual's own format; an off-screen surface of the frame's size in that
// same format is the back surface. Its bits per pixel and masks choose the
// converter, so the converters run for real (an X server at depth 16 takes
// the 5-6-5 path). A scaled blit stretches the back surface over the window;
// in fullscreen (F11, Alt+Enter) onto the largest whole multiple of the
// frame that fits the screen, centred on black.
// Linux windows have no application system menu: keys 1, 2 and 4 zoom.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <sched.h>

#include "converters.h"
#include "fbwindow.h"
#include "sdl_window.h"
#include "surface_rows.h"

namespace {

sdl_window window;
SDL_Surface *back_surface;
pixel_converter converter;

// The window surface is fetched at every paint: SDL replaces it when the
// window's size changes.
void paint() {
    if (!back_surface) return;
    SDL_Surface *display = SDL_GetWindowSurface(window.window);
    if (!display) return;
    sdl_paint(back_surface, display, sdl_frame_place(window, display->w, display->h));
    SDL_UpdateWindowSurface(window.window);
}

void release() {
    SDL_FreeSurface(back_surface);
    back_surface = nullptr;
}

// The back surface in the window surface's format, and the converter that
// writes it.
bool open_surface(int depth) {
    char why[160];
    // Outside X (Wayland) there is no visual to take the format of, and no
    // plain window surface: SDL's window surface comes through its renderer,
    // in 32 bits, as Wayland's buffers are. SDL settles how it makes window
    // surfaces at the first one, so the hint must be right before it.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    const SDL_Surface *display = SDL_GetWindowSurface(window.window);
    if (!display) {
        // SDL has a surface for every depth a converter writes (15, 16, 24).
        std::snprintf(why, sizeof why, "no converter writes the display's format (depth %d)", depth);
        sdl_report(why);
        return false;
    }
    const SDL_PixelFormat *format = display->format;
    // A display layout reports its storage size, as DirectDraw does: 16 for 5-5-5.
    converter = choose_converter(format->BytesPerPixel * 8u, format->Rmask, format->Gmask, format->Bmask);
    if (!converter) {
        std::snprintf(why, sizeof why,
                      "no converter writes the display's format (%d bits per pixel, masks %06X %06X %06X)",
                      format->BytesPerPixel * 8, format->Rmask, format->Gmask, format->Bmask);
        sdl_report(why);
        return false;
    }
    back_surface = SDL_CreateRGBSurfaceWithFormat(0, window.frame_width, window.frame_height, format->BitsPerPixel,
                                                  format->format);
    if (!back_surface) sdl_report(SDL_GetError());
    return back_surface != nullptr;
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    window.repaint = paint;
    window.release = release;
    return sdl_window_open(window, title, width, height, ", which no converter writes", open_surface) ? 1 : 0;
}

int fb_update(const uint32_t *frame) {
    sdl_pump_events(window);

    if (SDL_LockSurface(back_surface) != 0) return 0;
    convert_rows(converter, frame, window.frame_width, window.frame_height,
                 static_cast<uint8_t *>(back_surface->pixels), back_surface->pitch);
    SDL_UnlockSurface(back_surface);

    paint();
    sched_yield();
    return 1;
}

void fb_close() { sdl_window_close(window); }
