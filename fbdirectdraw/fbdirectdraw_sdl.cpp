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

#include <cstdlib>
#include <sched.h>

#include "converters.h"
#include "fbwindow.h"
#include "sdl_window.h"
#include "surface_rows.h"

namespace {

int32_t frame_width, frame_height;
SDL_Window *window;
SDL_Surface *back_surface;
pixel_converter converter;
sdl_fullscreen fullscreen;

// The window surface is fetched at every paint: SDL replaces it when the
// window's size changes.
void paint() {
    if (!back_surface) return;
    SDL_Surface *display = SDL_GetWindowSurface(window);
    if (!display) return;
    SDL_Rect place;
    SDL_Rect *target = sdl_frame_place(fullscreen, frame_width, frame_height, display->w, display->h, place);
    if (target) SDL_FillRect(display, nullptr, 0);  // black in every format
    SDL_BlitScaled(back_surface, nullptr, display, target);
    SDL_UpdateWindowSurface(window);
}

[[noreturn]] void close_and_exit() {
    fb_close();
    std::exit(0);
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    frame_width = width;
    frame_height = height;
    // Without this hint SDL hands out a 32-bit surface at every depth instead
    // of the visual's own format.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window = sdl_open_window(title, width, height);
    if (!window) return 0;

    const SDL_Surface *display = SDL_GetWindowSurface(window);
    if (!display) return 0;
    const SDL_PixelFormat *format = display->format;
    if (SDL_ISPIXELFORMAT_INDEXED(format->format)) return 0;  // a palette display
    // A display layout reports its storage size, as DirectDraw does: 16 for 5-5-5.
    converter = choose_converter(format->BytesPerPixel * 8u, format->Rmask, format->Gmask, format->Bmask);
    if (!converter) return 0;
    back_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, format->BitsPerPixel, format->format);
    if (!back_surface) return 0;

    SDL_DisableScreenSaver();
    return 1;
}

int fb_update(const uint32_t *frame) {
    sdl_pump_events(window, frame_width, frame_height, fullscreen, {close_and_exit, paint});

    if (SDL_LockSurface(back_surface) != 0) return 0;
    convert_rows(converter, frame, frame_width, frame_height, static_cast<uint8_t *>(back_surface->pixels),
                 back_surface->pitch);
    SDL_UnlockSurface(back_surface);

    paint();
    sched_yield();
    return 1;
}

void fb_close() {
    if (back_surface) {
        SDL_FreeSurface(back_surface);
        back_surface = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_EnableScreenSaver();
    SDL_Quit();
}
