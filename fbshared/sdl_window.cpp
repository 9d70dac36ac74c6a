#include "sdl_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "screen_fit.h"
#include "window_layout.h"

namespace {

bool is_headless_driver(const char *name) {
    return name == nullptr || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

void zoom(const sdl_window &w, int32_t factor) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(w.window), &mode) != 0) return;
    const window_rect r = zoomed_rect(factor, w.frame_width, w.frame_height, mode.w, mode.h);
    SDL_SetWindowSize(w.window, r.width, r.height);
    SDL_SetWindowPosition(w.window, r.x, r.y);
}

constexpr int32_t largest_zoom_factor = zoom_factor_for_key('4');

// How long after leaving the desktop's fullscreen the window is held at its
// place (a busy machine's window manager took more than half a second).
constexpr Uint32 restore_ms = 2000;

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

// The few Xlib calls made here. SDL's X11 driver loads libX11 at run time
// rather than linking it; these come from the same library, found the same
// way, so the program needs nothing that SDL does not.
struct xlib_calls {
    decltype(&XInternAtom) intern_atom;
    decltype(&XGetWindowProperty) get_window_property;
    decltype(&XFree) free;
    decltype(&XSync) sync;
    decltype(&XSetErrorHandler) set_error_handler;
    decltype(&XGetWindowAttributes) get_window_attributes;
};

const xlib_calls *xlib() {
    static xlib_calls calls;
    static bool loaded = false, tried = false;
    if (!tried) {
        tried = true;
        if (void *library = SDL_LoadObject("libX11.so.6")) {
            auto load = [library](auto &call, const char *name) {
                call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(SDL_LoadFunction(library, name));
                return call != nullptr;
            };
            loaded = load(calls.intern_atom, "XInternAtom") &&
                     load(calls.get_window_property, "XGetWindowProperty") && load(calls.free, "XFree") &&
                     load(calls.sync, "XSync") && load(calls.set_error_handler, "XSetErrorHandler") &&
                     load(calls.get_window_attributes, "XGetWindowAttributes");
        }
    }
    return loaded ? &calls : nullptr;
}

int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// The 32-bit window id that `window`'s property `name` holds, or 0.
Window window_property(const xlib_calls &x, Display *display, Window window, Atom name) {
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char *data = nullptr;
    Window value = 0;
    if (x.get_window_property(display, window, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                              &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        value = *reinterpret_cast<Window *>(data);
    if (data) x.free(data);
    return value;
}

// Whether a window manager that follows EWMH runs: the root window's
// _NET_SUPPORTING_WM_CHECK names a window whose own property names itself
// (a window manager that ended may leave the root's property behind, naming
// a window that is gone). Asked at every toggle, since one may start or end
// while the program runs. Outside X (Wayland) the compositor always manages.
bool window_manager_runs(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return false;
    if (info.subsystem != SDL_SYSWM_X11) return true;
    const xlib_calls *x = xlib();
    if (!x) return false;
    Display *display = info.info.x11.display;
    const Atom check = x->intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    const Window child = window_property(*x, display, DefaultRootWindow(display), check);
    if (child == 0) return false;
    // A window that is gone gives BadWindow, which Xlib's own handler would
    // make fatal.
    x->sync(display, False);
    XErrorHandler previous = x->set_error_handler(ignore_x_error);
    const bool alive = window_property(*x, display, child, check) == child;
    x->sync(display, False);
    x->set_error_handler(previous);
    return alive;
}

// Into fullscreen: the window's place and size are kept, then it takes the
// desktop's fullscreen state or, with no window manager, loses its border
// and covers its display. Back: the border, the size and the place return,
// so a zoomed window comes back zoomed.
void toggle_fullscreen(sdl_window &w) {
    if (w.fullscreen) {
        const SDL_Rect &r = w.windowed;
        if (w.desktop_fullscreen) {
            SDL_SetWindowFullscreen(w.window, 0);
            // A window manager takes the window out of its fullscreen state
            // in its own time and may then place it where it likes: the
            // place is given again as its events arrive (see put_back).
            w.restore_until = SDL_GetTicks() + restore_ms;
        } else {
            SDL_SetWindowBordered(w.window, SDL_TRUE);
        }
        SDL_SetWindowSize(w.window, r.w, r.h);
        SDL_SetWindowPosition(w.window, r.x, r.y);
        w.fullscreen = w.desktop_fullscreen = false;
        return;
    }
    SDL_Rect &r = w.windowed;
    SDL_GetWindowPosition(w.window, &r.x, &r.y);
    SDL_GetWindowSize(w.window, &r.w, &r.h);
    w.restore_until = 0;
    if (window_manager_runs(w.window)) {
        if (SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        w.fullscreen = w.desktop_fullscreen = true;
        return;
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w.window), &bounds) != 0) return;
    SDL_SetWindowBordered(w.window, SDL_FALSE);
    SDL_SetWindowPosition(w.window, bounds.x, bounds.y);
    SDL_SetWindowSize(w.window, bounds.w, bounds.h);
    w.fullscreen = true;
}

// After leaving the desktop's fullscreen: for a while, every move or resize
// that leaves the window away from its place puts it back. A window manager
// may pass through the right place before its last move (xfwm4 moves the
// window by its frame's size after giving it back), so a match does not end
// the while; a window manager that insists on a place of its own wins when
// it is over.
void put_back(sdl_window &w) {
    if (w.restore_until == 0 || w.fullscreen) return;
    if (SDL_TICKS_PASSED(SDL_GetTicks(), w.restore_until)) {
        w.restore_until = 0;
        return;
    }
    const SDL_Rect &r = w.windowed;
    int x, y, width, height;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &width, &height);
    if (width != r.w || height != r.h) SDL_SetWindowSize(w.window, r.w, r.h);
    if (x != r.x || y != r.y) SDL_SetWindowPosition(w.window, r.x, r.y);
}

bool is_fullscreen_key(const SDL_Keysym &key) {
    if (key.sym == SDLK_F11) return true;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

}  // namespace

bool sdl_window_visual(const sdl_window &w, int &depth, bool &true_colour) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const xlib_calls *x = xlib();
    XWindowAttributes attributes;
    if (!x || !x->get_window_attributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
    depth = attributes.depth;
    true_colour = attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor;
    return true;
}

void sdl_report(const char *what) { std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what); }

bool sdl_open_window(sdl_window &w, const char *title, int32_t width, int32_t height) {
    // Without a runtime folder no Wayland compositor can be reached, and
    // libwayland would say so in a line of its own before SDL tries X.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((runtime == nullptr || *runtime == '\0') && std::getenv("SDL_VIDEODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_Window *window = nullptr;
    // SDL's headless drivers succeed without showing anything.
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && !is_headless_driver(SDL_GetCurrentVideoDriver()))
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window) {
        const char *display = std::getenv("DISPLAY");
        char line[200];
        if (display && *display)
            std::snprintf(line, sizeof line, "no display found (none at DISPLAY=%s)", display);
        else
            std::snprintf(line, sizeof line, "no display found (DISPLAY is not set)");
        sdl_report(line);
        SDL_Quit();
        return false;
    }
    set_size_limit(window, width, height);
    SDL_AddEventWatch(keep_within_limit, window);
    w.window = window;
    w.frame_width = width;
    w.frame_height = height;
    return true;
}

void sdl_pump_events(sdl_window &w) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                w.close();
                break;
            case SDL_KEYDOWN: {
                if (event.key.repeat) break;  // one action per press
                const SDL_Keycode key = event.key.keysym.sym;
                if (key == SDLK_ESCAPE) w.close();
                if (is_fullscreen_key(event.key.keysym)) {
                    toggle_fullscreen(w);
                    break;
                }
                if (w.fullscreen) break;  // the zoom keys size the window, not the fullscreen picture
                const int32_t factor = key >= 0 && key < 128 ? zoom_factor_for_key(static_cast<char>(key)) : 0;
                if (factor) {
                    w.restore_until = 0;
                    zoom(w, factor);
                }
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) w.close();
                if (event.window.event == SDL_WINDOWEVENT_MOVED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    put_back(w);
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    w.repaint();
                break;
            default:
                break;
        }
    }
}

SDL_Rect sdl_frame_place(const sdl_window &w, int32_t output_width, int32_t output_height) {
    if (!w.fullscreen) return {0, 0, output_width, output_height};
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
