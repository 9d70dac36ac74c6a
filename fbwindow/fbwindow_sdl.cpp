// Window layer for Linux over SDL2: a window, a renderer and a streaming
// texture in the frame's own 0x00RRGGBB layout, so nothing is converted.
// The texture is stretched, nearest-neighbour, over the whole window; in
// fullscreen (F11, Alt+Enter) it is drawn at the largest whole factor that
// fits the screen, centred on black.
// Linux windows have no application system menu: keys 1, 2 and 4 zoom.
#include <SDL.h>

#include <cstdlib>
#include <sched.h>

#include "fbwindow.h"
#include "sdl_window.h"

namespace {

SDL_Window *window;
SDL_Renderer *renderer;
SDL_Texture *texture;
const uint32_t *published_frame;
int32_t frame_width, frame_height;
sdl_fullscreen fullscreen;

void present() {
    if (!published_frame) return;
    SDL_UpdateTexture(texture, nullptr, published_frame, frame_width * 4);
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer, &output_width, &output_height);
    SDL_Rect place;
    SDL_RenderClear(renderer);  // black: the draw colour set at open
    SDL_RenderCopy(renderer, texture, nullptr,
                   sdl_frame_place(fullscreen, frame_width, frame_height, output_width, output_height, place));
    SDL_RenderPresent(renderer);
}

[[noreturn]] void close_sequence() {
    published_frame = nullptr;
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_EnableScreenSaver();
    SDL_Quit();
    std::exit(0);
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    frame_width = width;
    frame_height = height;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    window = sdl_open_window(title, width, height);
    if (!window) return 0;
    // The software renderer draws into a window surface of SDL's own idea of
    // the window's size, which the size limit of sdl_open_window holds; an
    // OpenGL drawable takes whatever size the X server has, before the
    // program can size it back, and a huge one ended the program. So the
    // window surface must be a plain X image too, not an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
    if (renderer) SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (!texture) {
        if (renderer) SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }
    SDL_DisableScreenSaver();
    return 1;
}

int fb_update(const uint32_t *frame) {
    published_frame = frame;
    present();
    sdl_pump_events(window, frame_width, frame_height, fullscreen, {close_sequence, present});
    sched_yield();
    return 1;
}
