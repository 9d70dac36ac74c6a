// Window layer for Linux over SDL2: a window, a renderer and a streaming
// texture in the frame's own 0x00RRGGBB layout, so nothing is converted.
// The texture is stretched, nearest-neighbour, over the whole window.
// Linux windows have no application system menu: keys 1, 2 and 4 zoom.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <sched.h>

#include "fbwindow.h"
#include "window_layout.h"

namespace {

SDL_Window *window;
SDL_Renderer *renderer;
SDL_Texture *texture;
const uint32_t *published_frame;
int32_t frame_width, frame_height;

// SDL's headless drivers succeed without showing anything; for a window
// layer they mean there is no display.
bool is_headless_driver(const char *name) {
    return name == nullptr || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

void present() {
    if (!published_frame) return;
    SDL_UpdateTexture(texture, nullptr, published_frame, frame_width * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

// SDL sizes a window by its client area, so the zoom scales the client size.
void zoom(uint32_t command) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) != 0) return;
    const window_rect r = zoomed_rect(zoom_factor(command), frame_width, frame_height, mode.w, mode.h);
    SDL_SetWindowSize(window, r.width, r.height);
    SDL_SetWindowPosition(window, r.x, r.y);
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

void handle(const SDL_Event &event) {
    switch (event.type) {
        case SDL_QUIT:
            close_sequence();
        case SDL_KEYDOWN:
            if (event.key.repeat) return;  // one action per press
            if (event.key.keysym.sym == SDLK_ESCAPE) close_sequence();
            if (event.key.keysym.sym >= 0 && event.key.keysym.sym < 128) {
                const uint32_t command = zoom_command_for_key(static_cast<char>(event.key.keysym.sym));
                if (command) zoom(command);
            }
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_sequence();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                present();
            return;
        default:
            return;
    }
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    frame_width = width;
    frame_height = height;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0;
    if (is_headless_driver(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        return 0;
    }
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window) {
        SDL_Quit();
        return 0;
    }
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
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
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    sched_yield();
    return 1;
}
