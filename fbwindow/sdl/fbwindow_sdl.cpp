// Window layer for Linux over SDL2: the caller's frame, described to SDL as
// a surface in its own 0x00RRGGBB layout (no copy of its own), is blitted
// nearest-neighbour onto the window surface, stretched over the whole window
// and converted to the X visual's format where that differs (a 16-bit
// desktop); in fullscreen (F11, Alt+Enter) it is drawn at the largest whole
// factor that fits the screen, centred on black. Where SDL has no window
// surface for the visual (a 30-bit desktop), an SDL renderer (OpenGL) shows a
// streaming texture of the frame instead, placed the same way.
// Linux windows have no application system menu: keys 1, 2 and 4 zoom.
#include <SDL.h>

#include <cstdio>
#include <sched.h>

#include "fbwindow.h"
#include "sdl_window.h"

namespace {

sdl_window window;
const uint32_t *published_frame;
SDL_Surface *frame_surface;  // describes published_frame; owns no pixels
SDL_Renderer *renderer;      // only where there is no window surface
SDL_Texture *texture;

void render() {
    SDL_UpdateTexture(texture, nullptr, published_frame, window.frame_width * 4);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    const SDL_Rect place = sdl_frame_place(window, width, height);
    SDL_RenderClear(renderer);  // black: the draw colour set at open
    SDL_RenderCopy(renderer, texture, nullptr, &place);
    SDL_RenderPresent(renderer);
}

void present() {
    if (!published_frame) return;
    if (renderer) {
        render();
        return;
    }
    SDL_Surface *output = SDL_GetWindowSurface(window.window);
    if (!output) return;
    sdl_paint(frame_surface, output, sdl_frame_place(window, output->w, output->h));
    SDL_UpdateWindowSurface(window.window);
}

void release() {
    published_frame = nullptr;
    SDL_FreeSurface(frame_surface);
    frame_surface = nullptr;
    if (renderer) SDL_DestroyRenderer(renderer);  // and its texture
    renderer = nullptr;
    texture = nullptr;
}

// The window surface, or where SDL knows no layout for the visual (30 bits)
// an OpenGL drawable, which has one. The drawable follows the X window's
// size before the program can size the window back, so a huge resize from
// another client is not held off there as it is on the window surface.
bool open_surface(int depth) {
    if (SDL_GetWindowSurface(window.window)) return true;
    renderer = SDL_CreateRenderer(window.window, -1, 0);
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, window.frame_width,
                                    window.frame_height);
    if (!texture) {
        char why[200];
        std::snprintf(why, sizeof why, "the display's visual (depth %d) has no pixel format SDL can draw into (%s)",
                      depth, SDL_GetError());
        sdl_report(why);
        return false;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    return true;
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    window.repaint = present;
    window.release = release;
    return sdl_window_open(window, title, width, height, "; frames need a TrueColor display", open_surface) ? 1 : 0;
}

int fb_update(const uint32_t *frame) {
    if (frame != published_frame) {
        SDL_FreeSurface(frame_surface);
        frame_surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(frame), window.frame_width,
                                                           window.frame_height, 32, window.frame_width * 4,
                                                           SDL_PIXELFORMAT_RGB888);
        published_frame = frame_surface ? frame : nullptr;
    }
    present();
    sdl_pump_events(window);
    sched_yield();
    return 1;
}
