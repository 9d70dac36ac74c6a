#include "sdl_window.h"

#include <algorithm>
#include <cstring>

#include "screen_fit.h"
#include "window_layout.h"

namespace {

bool is_headless_driver(const char *name) {
    return name == nullptr || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

void zoom(SDL_Window *window, int32_t factor, int32_t frame_width, int32_t frame_height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) != 0) return;
    const window_rect r = zoomed_rect(factor, frame_width, frame_height, mode.w, mode.h);
    SDL_SetWindowSize(window, r.width, r.height);
    SDL_SetWindowPosition(window, r.x, r.y);
}

constexpr int32_t largest_zoom_factor = zoom_factor_for_key('4');

// The largest client area: the largest zoom or the largest display (which
// fullscreen covers), whichever is larger. A window has to be stopped
// there, for SDL's renderers allocate for the whole window and X requests
// of a huge one overflow (another client asking for 32767 x 32767 ended the
// program in an xcb assertion).
void set_size_limit(SDL_Window *window, int32_t frame_width, int32_t frame_height) {
    int width = largest_zoom_factor * frame_width, height = largest_zoom_factor * frame_height;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect display;
        if (SDL_GetDisplayBounds(i, &display) != 0) continue;
        width = std::max(width, display.w);
        height = std::max(height, display.h);
    }
    SDL_SetWindowMaximumSize(window, width, height);
}

// Without a window manager nothing but the program enforces the limit:
// a window made larger is sized back (SDL_SetWindowSize clamps to it). It
// runs as an event watch, added before any renderer or surface exists, so
// it sees a size change as SDL takes it in, before the watch of a renderer
// or anything else can allocate for the new size.
int keep_within_limit(void *userdata, SDL_Event *event) {
    auto *window = static_cast<SDL_Window *>(userdata);
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_SIZE_CHANGED ||
        event->window.windowID != SDL_GetWindowID(window))
        return 0;
    int width, height, max_width, max_height;
    SDL_GetWindowSize(window, &width, &height);
    SDL_GetWindowMaximumSize(window, &max_width, &max_height);
    if (width > max_width || height > max_height) SDL_SetWindowSize(window, width, height);
    return 0;
}

// Into fullscreen: the window's place and size are kept, then it loses its
// border and covers its display. Back: the border, the size and the place
// return, so a zoomed window comes back zoomed.
void toggle_fullscreen(SDL_Window *window, sdl_fullscreen &fullscreen) {
    if (fullscreen.on) {
        const SDL_Rect &w = fullscreen.windowed;
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, w.w, w.h);
        SDL_SetWindowPosition(window, w.x, w.y);
        fullscreen.on = false;
        return;
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
    SDL_Rect &w = fullscreen.windowed;
    SDL_GetWindowPosition(window, &w.x, &w.y);
    SDL_GetWindowSize(window, &w.w, &w.h);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    fullscreen.on = true;
}

bool is_fullscreen_key(const SDL_Keysym &key) {
    if (key.sym == SDLK_F11) return true;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

}  // namespace

SDL_Window *sdl_open_window(const char *title, int32_t width, int32_t height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
    SDL_Window *window = nullptr;
    // SDL's headless drivers succeed without showing anything.
    if (!is_headless_driver(SDL_GetCurrentVideoDriver()))
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window) {
        SDL_Quit();
        return nullptr;
    }
    set_size_limit(window, width, height);
    SDL_AddEventWatch(keep_within_limit, window);
    return window;
}

void sdl_pump_events(SDL_Window *window, int32_t frame_width, int32_t frame_height, sdl_fullscreen &fullscreen,
                     const sdl_window_actions &actions) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                actions.close();
                break;
            case SDL_KEYDOWN: {
                if (event.key.repeat) break;  // one action per press
                const SDL_Keycode key = event.key.keysym.sym;
                if (key == SDLK_ESCAPE) actions.close();
                if (is_fullscreen_key(event.key.keysym)) {
                    toggle_fullscreen(window, fullscreen);
                    break;
                }
                if (fullscreen.on) break;  // the zoom keys size the window, not the fullscreen picture
                const int32_t factor = key >= 0 && key < 128 ? zoom_factor_for_key(static_cast<char>(key)) : 0;
                if (factor) zoom(window, factor, frame_width, frame_height);
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) actions.close();
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    actions.repaint();
                break;
            default:
                break;
        }
    }
}

SDL_Rect *sdl_frame_place(const sdl_fullscreen &fullscreen, int32_t frame_width, int32_t frame_height,
                                int32_t output_width, int32_t output_height, SDL_Rect &place) {
    if (!fullscreen.on) return nullptr;
    const window_rect r = fitted_rect(frame_width, frame_height, output_width, output_height);
    place = {r.x, r.y, r.width, r.height};
    return &place;
}
