#include "sdl_window.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen_fit.h"
#include "window_layout.h"
#include "x11_probes.h"

namespace {

bool is_headless_driver(const char *name) {
    return name == nullptr || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

constexpr int32_t largest_zoom_factor = zoom_factor_for_key('4');

// The largest client area: the largest zoom or the largest display (which
// fullscreen covers), whichever is larger. A window has to be stopped
// there, for SDL allocates a window surface for the whole window and X
// requests of a huge one overflow (another client asking for 32767 x 32767
// ended the program in an xcb assertion).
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
// runs as an event watch, added before any surface exists, so it sees a size
// change as SDL takes it in, before anything can allocate for the new size.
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

// Initialises SDL video and makes the window, or says why there is none
// (with SDL shut down again).
SDL_Window *create_window(const char *title, int32_t width, int32_t height) {
    // Without a runtime folder no Wayland compositor can be reached, and
    // libwayland would say so in a line of its own before SDL tries X.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((runtime == nullptr || *runtime == '\0') && std::getenv("SDL_VIDEODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_Window *window = nullptr;
    // SDL's reason, where its own driver failed (the headless drivers' is
    // of no use: they were only the fallback).
    const char *reason = nullptr;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
    } else if (!is_headless_driver(SDL_GetCurrentVideoDriver())) {
        // SDL's headless drivers succeed without showing anything.
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!window) reason = SDL_GetError();
    }
    if (window) return window;
    const char *display = std::getenv("DISPLAY");
    char where[120], line[400];
    if (display && *display)
        std::snprintf(where, sizeof where, "none at DISPLAY=%s", display);
    else
        std::snprintf(where, sizeof where, "DISPLAY is not set");
    if (reason && *reason)
        std::snprintf(line, sizeof line, "no display found (%s: %s)", where, reason);
    else
        std::snprintf(line, sizeof line, "no display found (%s)", where);
    sdl_report(line);
    SDL_Quit();
    return nullptr;
}

// What is seen of the window now, for the fullscreen state: SDL's idea of
// it and, where the kind needs them, what the X server says.
window_seen observe(const sdl_window &w, seen_kind kind, bool probes = true) {
    window_seen seen;
    seen.kind = kind;
    seen.now = SDL_GetTicks();
    seen.frame_width = w.frame_width;
    seen.frame_height = w.frame_height;
    SDL_GetWindowPosition(w.window, &seen.window.x, &seen.window.y);
    SDL_GetWindowSize(w.window, &seen.window.width, &seen.window.height);
    seen.sdl_fullscreen = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (probes) {
        const window_probes probes = probe_window(w.window);
        seen.window_manager = probes.window_manager;
        seen.desktop_fullscreen = probes.desktop_fullscreen;
        seen.frame_left = probes.frame_left;
        seen.frame_top = probes.frame_top;
    }
    seen.monitor_count = probe_monitors(w.window, seen.monitors, 8);
    return seen;
}

// Takes the step's state and makes its requests. A fullscreen that SDL
// refuses is taken back at once.
void apply(sdl_window &w, const window_step &step) {
    w.state = step.state;
    for (int i = 0; i < step.count; ++i) {
        const window_action &a = step.actions[i];
        switch (a.kind) {
            case window_action_kind::fullscreen:
                if (SDL_SetWindowFullscreen(w.window, a.a ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0 && a.a &&
                    w.state.mode == window_mode::desktop_own) {
                    apply(w, window_state_step(w.state, observe(w, seen_kind::fullscreen_refused)));
                    return;
                }
                break;
            case window_action_kind::border:
                SDL_SetWindowBordered(w.window, a.a ? SDL_TRUE : SDL_FALSE);
                break;
            case window_action_kind::size:
                w.size_request = probe_next_request(w.window);
                SDL_SetWindowSize(w.window, a.a, a.b);
                break;
            case window_action_kind::place:
                SDL_SetWindowPosition(w.window, a.a, a.b);
                break;
            case window_action_kind::repaint:
                w.repaint();
                break;
        }
    }
}

void take(sdl_window &w, seen_kind kind) { apply(w, window_state_step(w.state, observe(w, kind))); }

// How long after the window manager's answer to a size asked of it the
// window's size is compared with SDL's: long enough for a window manager
// still at work on a later request to have carried it out.
constexpr Uint32 size_check_ms = 250;

void take_x_event(sdl_window &w, const SDL_SysWMmsg &message) {
    if (message.subsystem != SDL_SYSWM_X11) return;
    unsigned long serial;
    // Serial numbers wrap: "at or after" as a signed difference.
    if (probe_sent_configure(w.window, message, serial) && w.size_request != 0 &&
        static_cast<long>(serial - w.size_request) >= 0) {
        w.size_check_at = SDL_GetTicks() + size_check_ms;
        if (w.size_check_at == 0) w.size_check_at = 1;
    }
    const int type = message.msg.x11.event.type;
    if (!x_event_changes_state(type)) return;
    window_seen seen = observe(w, seen_kind::x_event);
    seen.x_event_type = type;
    apply(w, window_state_step(w.state, seen));
}

// When due, the window manager's answer taken in: the size the window has
// now, which SDL does not learn of by itself where it did not change.
void check_size(sdl_window &w) {
    if (w.size_check_at == 0 || !SDL_TICKS_PASSED(SDL_GetTicks(), w.size_check_at)) return;
    w.size_check_at = 0;
    window_seen seen = observe(w, seen_kind::x_event, false);
    seen.x_event_type = x_configure_notify;
    seen.answers_request = probe_size(w.window, seen.configured_width, seen.configured_height);
    apply(w, window_state_step(w.state, seen));
}

[[noreturn]] void close_and_exit(sdl_window &w) {
    sdl_window_close(w);
    std::exit(0);
}

bool is_fullscreen_key(const SDL_Keysym &key) {
    if (key.sym == SDLK_F11) return true;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

}  // namespace

void sdl_report(const char *what) { std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what); }

bool sdl_window_open(sdl_window &w, const char *title, int32_t width, int32_t height, const char *palette_refusal,
                     bool (*surface)(int depth)) {
    // The window surface must be a plain X image in the visual's own format:
    // without this hint SDL hands out a 32-bit surface at every depth, and
    // an OpenGL drawable takes whatever size the X server has, before the
    // program can size it back (a huge one ended the program), while SDL's
    // own idea of the size is held by the size limit below.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    w.window = create_window(title, width, height);
    if (!w.window) return false;
    // The X events behind the window's state (its _NET_WM_STATE changing,
    // the window manager ending) come through as SDL_SYSWMEVENT.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    set_size_limit(w.window, width, height);
    SDL_AddEventWatch(keep_within_limit, w.window);
    w.frame_width = width;
    w.frame_height = height;
    apply(w, window_state_step(w.state, observe(w, seen_kind::opened, false)));

    int depth = 0;
    bool true_colour = true;
    if (probe_visual(w.window, depth, true_colour) && !true_colour) {
        char why[160];
        std::snprintf(why, sizeof why, "the display has %d bits per pixel with a palette%s", depth, palette_refusal);
        sdl_report(why);
        sdl_window_close(w);
        return false;
    }
    if (!surface(depth)) {
        sdl_window_close(w);
        return false;
    }
    SDL_DisableScreenSaver();
    return true;
}

void sdl_window_close(sdl_window &w) {
    if (w.release) w.release();
    if (w.window) {
        SDL_DelEventWatch(keep_within_limit, w.window);
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
    }
    SDL_EnableScreenSaver();
    SDL_Quit();
}

// How often the monitors are read: SDL 2.26 sends no event when RandR
// switches one off or on.
constexpr Uint32 monitor_check_ms = 500;

// Reads the monitors when due; a change is a step of the state.
void check_monitors(sdl_window &w) {
    const Uint32 now = SDL_GetTicks();
    if (w.monitors_due != 0 && !SDL_TICKS_PASSED(now, w.monitors_due)) return;
    const bool first = w.monitors_due == 0;
    w.monitors_due = now + monitor_check_ms;
    window_rect monitors[8];
    const int count = probe_monitors(w.window, monitors, 8);
    bool same = count == w.monitor_count;
    for (int i = 0; same && i < count; ++i)
        same = std::memcmp(&monitors[i], &w.monitors[i], sizeof monitors[i]) == 0;
    if (same) return;
    w.monitor_count = count;
    std::copy(monitors, monitors + count, w.monitors);
    if (!first) take(w, seen_kind::monitors_changed);
}

void sdl_pump_events(sdl_window &w) {
    check_monitors(w);
    check_size(w);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                close_and_exit(w);
            case SDL_KEYDOWN: {
                if (event.key.repeat) break;  // one action per press
                const SDL_Keycode key = event.key.keysym.sym;
                if (key == SDLK_ESCAPE) close_and_exit(w);
                if (is_fullscreen_key(event.key.keysym)) {
                    take(w, seen_kind::fullscreen_key);
                    break;
                }
                const int32_t factor = key >= 0 && key < 128 ? zoom_factor_for_key(static_cast<char>(key)) : 0;
                if (factor) {
                    window_seen seen = observe(w, seen_kind::zoom_key, false);
                    seen.zoom_factor = factor;
                    apply(w, window_state_step(w.state, seen));
                }
                break;
            }
            case SDL_WINDOWEVENT: {
                const Uint8 what = event.window.event;
                if (what == SDL_WINDOWEVENT_CLOSE) close_and_exit(w);
                const bool moved = what == SDL_WINDOWEVENT_MOVED || what == SDL_WINDOWEVENT_SIZE_CHANGED;
                take(w, moved ? seen_kind::window_moved : seen_kind::window_event);
                if (what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SIZE_CHANGED) w.repaint();
                break;
            }
            case SDL_SYSWMEVENT:
                take_x_event(w, *event.syswm.msg);
                break;
            default:
                break;
        }
    }
}

SDL_Rect sdl_frame_place(const sdl_window &w, int32_t output_width, int32_t output_height) {
    if (!is_fullscreen(w.state)) return {0, 0, output_width, output_height};
    const window_rect r = fitted_rect(w.frame_width, w.frame_height, output_width, output_height);
    return {r.x, r.y, r.width, r.height};
}

bool sdl_paint(SDL_Surface *frame, SDL_Surface *output, const SDL_Rect &place) {
    // Only the margins are cleared, so a window (no margins) pays nothing.
    // Opaque black, in case the format has alpha.
    const Uint32 black = SDL_MapRGB(output->format, 0, 0, 0);
    const int right = place.x + place.w, bottom = place.y + place.h;
    const SDL_Rect margins[] = {
        {0, 0, output->w, place.y},
        {0, bottom, output->w, output->h - bottom},
        {0, place.y, place.x, place.h},
        {right, place.y, output->w - right, place.h},
    };
    for (const SDL_Rect &m : margins)
        if (m.w > 0 && m.h > 0) SDL_FillRect(output, &m, black);
    SDL_Rect target = place;  // the blit clips it
    return SDL_BlitScaled(frame, nullptr, output, &target) == 0;
}
