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
#include <cstdlib>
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

[[noreturn]] void close_sequence() {
    published_frame = nullptr;
    SDL_FreeSurface(frame_surface);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window.window);
    SDL_EnableScreenSaver();
    SDL_Quit();
    std::exit(0);
}

void fail_open(const char *why) {
    sdl_report(why);
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    SDL_DestroyWindow(window.window);
    window.window = nullptr;
    SDL_Quit();
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    // The window surface must be a plain X image in the visual's own format,
    // not an OpenGL texture: an OpenGL drawable takes whatever size the X
    // server has, before the program can size it back, and a huge one ended
    // the program, while SDL's own idea of the size is held by the size limit
    // of sdl_open_window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window.close = close_sequence;
    window.repaint = present;
    if (!sdl_open_window(window, title, width, height)) return 0;
    int depth = 0;
    bool true_colour = true;
    if (sdl_window_visual(window, depth, true_colour) && !true_colour) {
        char why[120];
        std::snprintf(why, sizeof why, "the display has %d bits per pixel with a palette; frames need a TrueColor display",
                      depth);
        fail_open(why);
        return 0;
    }
    SDL_Surface *output = SDL_GetWindowSurface(window.window);
    if (!output) {
        // SDL knows no layout for the visual (30 bits): an OpenGL drawable
        // has one. It follows the X window's size before the program can
        // size the window back, so a huge resize from another client is not
        // held off here as it is on the window surface.
        renderer = SDL_CreateRenderer(window.window, -1, 0);
        if (renderer)
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture) {
            char why[200];
            std::snprintf(why, sizeof why, "the display's visual (depth %d) has no pixel format SDL can draw into (%s)",
                          depth, SDL_GetError());
            fail_open(why);
            return 0;
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_DisableScreenSaver();
        return 1;
    }
    SDL_DisableScreenSaver();
    return 1;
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
