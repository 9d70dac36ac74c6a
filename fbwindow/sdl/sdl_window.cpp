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

// Zoom centres the window on the display it is on (its origin too, so a
// window on a second monitor stays there).
void zoom(const sdl_window &w, int32_t factor) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w.window), &bounds) != 0) return;
    const window_rect r = zoomed_rect(factor, w.frame_width, w.frame_height, bounds.w, bounds.h);
    SDL_SetWindowSize(w.window, r.width, r.height);
    SDL_SetWindowPosition(w.window, bounds.x + r.x, bounds.y + r.y);
}

constexpr int32_t largest_zoom_factor = zoom_factor_for_key('4');

// How long the window manager is given to carry out a change of the
// fullscreen state that the program asked for; until then the state seen is
// the one before (a busy machine's window manager took more than half a
// second).
constexpr Uint32 ask_ms = 5000;
// How long after leaving the desktop's fullscreen the window manager's own
// shift of the window is undone.
constexpr Uint32 restore_ms = 3000;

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

// Up to `most` 32-bit items of `window`'s property `name` of type `type`
// into `items`; how many there were (0 when there is no such property).
// Xlib hands 32-bit items over as longs.
unsigned long window_property(const xlib_calls &x, Display *display, Window window, Atom name, Atom type,
                              long *items, unsigned long most) {
    Atom actual;
    int format;
    unsigned long count = 0, left;
    unsigned char *data = nullptr;
    if (x.get_window_property(display, window, name, 0, static_cast<long>(most), False, type, &actual, &format,
                              &count, &left, &data) != Success ||
        actual != type || format != 32)
        count = 0;
    count = std::min(count, most);
    if (count) std::memcpy(items, data, count * sizeof(long));
    if (data) x.free(data);
    return count;
}

// The window's X display and window, or false outside X (Wayland).
bool x11_window(SDL_Window *window, Display *&display, Window &x_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    x_window = info.info.x11.window;
    return true;
}

// Whether a window manager that follows EWMH runs: the root window's
// _NET_SUPPORTING_WM_CHECK names a window whose own property names itself
// (a window manager that ended may leave the root's property behind, naming
// a window that is gone). Asked whenever the state may have changed, since
// one may start or end while the program runs.
bool window_manager_runs(const xlib_calls &x, Display *display) {
    const Atom check = x.intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    long child = 0, own = 0;
    if (!window_property(x, display, DefaultRootWindow(display), check, XA_WINDOW, &child, 1)) return false;
    // A window that is gone gives BadWindow, which Xlib's own handler would
    // make fatal.
    x.sync(display, False);
    XErrorHandler previous = x.set_error_handler(ignore_x_error);
    window_property(x, display, static_cast<Window>(child), check, XA_WINDOW, &own, 1);
    x.sync(display, False);
    x.set_error_handler(previous);
    return own == child;
}

// Whether the window is managed: on X a window manager runs; outside X
// (Wayland) the compositor always manages.
bool window_manager_runs(SDL_Window *window) {
    Display *display;
    Window x_window;
    if (!x11_window(window, display, x_window)) return true;
    const xlib_calls *x = xlib();
    return x && window_manager_runs(*x, display);
}

// Whether the window is in the desktop's fullscreen state, by our key or the
// window manager's own: on X its _NET_WM_STATE lists _NET_WM_STATE_FULLSCREEN
// while a window manager runs (one that ended leaves the property behind);
// elsewhere SDL's flags tell.
bool in_desktop_fullscreen(SDL_Window *window) {
    Display *display;
    Window x_window;
    if (!x11_window(window, display, x_window)) return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    const xlib_calls *x = xlib();
    if (!x || !window_manager_runs(*x, display)) return false;
    const Atom state = x->intern_atom(display, "_NET_WM_STATE", True);
    const Atom fullscreen = x->intern_atom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (state == None || fullscreen == None) return false;
    long atoms[32];
    const unsigned long count = window_property(*x, display, x_window, state, XA_ATOM, atoms, 32);
    return std::find(atoms, atoms + count, static_cast<long>(fullscreen)) != atoms + count;
}

// The left and top of the window manager's frame around the window
// (_NET_FRAME_EXTENTS), 0 where there is none or outside X.
void frame_extents(SDL_Window *window, int &left, int &top) {
    left = top = 0;
    Display *display;
    Window x_window;
    const xlib_calls *x = xlib();
    if (!x11_window(window, display, x_window) || !x) return;
    const Atom name = x->intern_atom(display, "_NET_FRAME_EXTENTS", True);
    long extents[4];  // left, right, top, bottom
    if (name == None || window_property(*x, display, x_window, name, XA_CARDINAL, extents, 4) != 4) return;
    left = static_cast<int>(extents[0]);
    top = static_cast<int>(extents[2]);
}

void place_windowed(sdl_window &w) {
    const SDL_Rect &r = w.windowed;
    SDL_SetWindowSize(w.window, r.w, r.h);
    SDL_SetWindowPosition(w.window, r.x, r.y);
}

// Back from the desktop's fullscreen: the size and place the window had
// before, and for a while the window manager's own shift of it undone (see
// put_back).
void back_from_desktop_fullscreen(sdl_window &w) {
    place_windowed(w);
    w.restore_until = SDL_GetTicks() + restore_ms;
}

// The desktop's fullscreen state as the window has it now, taken in: the
// picture's placement, and SDL's own idea of the state (so that SDL's next
// change is not taken for no change). While a change the program asked for
// is still on its way, the state seen is the old one and is not taken.
void follow_state(sdl_window &w) {
    if (w.borderless) return;
    const bool now = in_desktop_fullscreen(w.window);
    if (w.asked_until != 0) {
        if (now != w.desktop_fullscreen && !SDL_TICKS_PASSED(SDL_GetTicks(), w.asked_until)) return;
        w.asked_until = 0;
    }
    if (now == w.desktop_fullscreen) return;
    w.desktop_fullscreen = w.fullscreen = now;
    SDL_GetWindowSize(w.window, &w.fullscreen_size.w, &w.fullscreen_size.h);
    const bool sdl_fullscreen = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (now != sdl_fullscreen) SDL_SetWindowFullscreen(w.window, now ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (now) {
        w.restore_until = 0;
        if (!w.own_fullscreen) w.windowed = w.placed;
    } else if (w.own_fullscreen) {
        w.own_fullscreen = false;
        back_from_desktop_fullscreen(w);
    }
    w.repaint();
}

// Into fullscreen: the window's place and size are kept, then it takes the
// desktop's fullscreen state or, with no window manager, loses its border
// and covers its display. Back: the border, the size and the place return,
// so a zoomed window comes back zoomed. Out of the window manager's own
// fullscreen too the window goes back to where it was before: SDL's own
// memory of that place is the fullscreen one (it did not ask for the state),
// and newer SDL puts the window there on leaving.
void toggle_fullscreen(sdl_window &w) {
    follow_state(w);
    if (w.borderless) {
        SDL_SetWindowBordered(w.window, SDL_TRUE);
        place_windowed(w);
        w.fullscreen = w.borderless = false;
        return;
    }
    if (w.desktop_fullscreen) {
        SDL_GetWindowSize(w.window, &w.fullscreen_size.w, &w.fullscreen_size.h);
        SDL_SetWindowFullscreen(w.window, 0);
        back_from_desktop_fullscreen(w);
        w.desktop_fullscreen = w.fullscreen = w.own_fullscreen = false;
        w.asked_until = SDL_GetTicks() + ask_ms;
        return;
    }
    SDL_Rect &r = w.windowed;
    SDL_GetWindowPosition(w.window, &r.x, &r.y);
    SDL_GetWindowSize(w.window, &r.w, &r.h);
    w.restore_until = 0;
    if (window_manager_runs(w.window)) {
        if (SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        w.desktop_fullscreen = w.fullscreen = w.own_fullscreen = true;
        w.asked_until = SDL_GetTicks() + ask_ms;
        return;
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w.window), &bounds) != 0) return;
    SDL_SetWindowBordered(w.window, SDL_FALSE);
    SDL_SetWindowPosition(w.window, bounds.x, bounds.y);
    SDL_SetWindowSize(w.window, bounds.w, bounds.h);
    w.fullscreen = w.borderless = true;
}

// After leaving the desktop's fullscreen, for a while: a window still at its
// fullscreen size is given its size again, and a window that the window
// manager has shifted by its frame (xfwm4 does, after giving the window
// back its place) is put back. Any other place is someone's choice (the
// user's move, or a window manager that insists on a place of its own) and
// ends the while.
void put_back(sdl_window &w) {
    if (w.restore_until == 0 || w.fullscreen) return;
    if (SDL_TICKS_PASSED(SDL_GetTicks(), w.restore_until)) {
        w.restore_until = 0;
        return;
    }
    const SDL_Rect &r = w.windowed;
    int x, y, width, height, left, top;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &width, &height);
    if (width == w.fullscreen_size.w && height == w.fullscreen_size.h && (width != r.w || height != r.h)) {
        SDL_SetWindowSize(w.window, r.w, r.h);
        SDL_SetWindowPosition(w.window, r.x, r.y);
        return;
    }
    if (x == r.x && y == r.y) return;
    frame_extents(w.window, left, top);
    const int dx = x - r.x, dy = y - r.y;
    if ((left || top) && std::abs(dx) == left && std::abs(dy) == top) {
        SDL_SetWindowPosition(w.window, r.x, r.y);
        return;
    }
    w.restore_until = 0;
}

// The window's place and size while it is windowed and no change of the
// fullscreen state is on its way.
void remember_place(sdl_window &w) {
    if (w.fullscreen || w.asked_until != 0) return;
    SDL_GetWindowPosition(w.window, &w.placed.x, &w.placed.y);
    SDL_GetWindowSize(w.window, &w.placed.w, &w.placed.h);
}

// X events after which the desktop's fullscreen state may be another:
// a property of the window changed (_NET_WM_STATE among them), or the window
// was reparented (to the root window when its window manager ended).
bool changes_state(const SDL_SysWMmsg &message) {
    if (message.subsystem != SDL_SYSWM_X11) return false;
    const int type = message.msg.x11.event.type;
    return type == PropertyNotify || type == ReparentNotify;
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
    if (!window) {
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
        return false;
    }
    // The X events behind the window's state (its _NET_WM_STATE changing,
    // the window manager ending) come through as SDL_SYSWMEVENT.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    set_size_limit(window, width, height);
    SDL_AddEventWatch(keep_within_limit, window);
    w.window = window;
    w.frame_width = width;
    w.frame_height = height;
    remember_place(w);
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
                follow_state(w);
                if (event.window.event == SDL_WINDOWEVENT_MOVED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    put_back(w);
                    remember_place(w);
                }
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    w.repaint();
                break;
            case SDL_SYSWMEVENT:
                if (changes_state(*event.syswm.msg)) follow_state(w);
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
