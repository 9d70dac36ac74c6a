#include "x11_probes.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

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

// RandR's monitor list, from libXrandr, which SDL's X11 driver loads the
// same way.
struct xrandr_calls {
    decltype(&XRRGetMonitors) get_monitors;
    decltype(&XRRFreeMonitors) free_monitors;
};

const xrandr_calls *xrandr() {
    static xrandr_calls calls;
    static bool loaded = false, tried = false;
    if (!tried) {
        tried = true;
        if (void *library = SDL_LoadObject("libXrandr.so.2")) {
            calls.get_monitors = reinterpret_cast<decltype(&XRRGetMonitors)>(SDL_LoadFunction(library, "XRRGetMonitors"));
            calls.free_monitors =
                reinterpret_cast<decltype(&XRRFreeMonitors)>(SDL_LoadFunction(library, "XRRFreeMonitors"));
            loaded = calls.get_monitors && calls.free_monitors;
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

// Whether the window's _NET_WM_STATE lists _NET_WM_STATE_FULLSCREEN (which a
// window manager that ended leaves behind: asked only while one runs).
bool listed_fullscreen(const xlib_calls &x, Display *display, Window window) {
    const Atom state = x.intern_atom(display, "_NET_WM_STATE", True);
    const Atom fullscreen = x.intern_atom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (state == None || fullscreen == None) return false;
    long atoms[32];
    const unsigned long count = window_property(x, display, window, state, XA_ATOM, atoms, 32);
    return std::find(atoms, atoms + count, static_cast<long>(fullscreen)) != atoms + count;
}

// The left and top of the window manager's frame around the window
// (_NET_FRAME_EXTENTS: left, right, top, bottom), 0 where there is none.
void frame_extents(const xlib_calls &x, Display *display, Window window, int32_t &left, int32_t &top) {
    const Atom name = x.intern_atom(display, "_NET_FRAME_EXTENTS", True);
    long extents[4];
    if (name == None || window_property(x, display, window, name, XA_CARDINAL, extents, 4) != 4) return;
    left = static_cast<int32_t>(extents[0]);
    top = static_cast<int32_t>(extents[2]);
}

}  // namespace

window_probes probe_window(SDL_Window *window) {
    window_probes seen;
    Display *display;
    Window x_window;
    if (!x11_window(window, display, x_window)) {
        seen.desktop_fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
        return seen;
    }
    const xlib_calls *x = xlib();
    seen.window_manager = x && window_manager_runs(*x, display);
    if (!x) return seen;
    seen.desktop_fullscreen = seen.window_manager && listed_fullscreen(*x, display, x_window);
    frame_extents(*x, display, x_window, seen.frame_left, seen.frame_top);
    return seen;
}

// The window's X attributes; false where it is no X window or Xlib is missing.
static bool x_attributes(SDL_Window *window, XWindowAttributes &attributes) {
    Display *display;
    Window x_window;
    const xlib_calls *x = xlib();
    return x11_window(window, display, x_window) && x && x->get_window_attributes(display, x_window, &attributes);
}

bool probe_visual(SDL_Window *window, int &depth, bool &true_colour) {
    XWindowAttributes attributes;
    if (!x_attributes(window, attributes)) return false;
    depth = attributes.depth;
    true_colour = attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor;
    return true;
}

unsigned long probe_next_request(SDL_Window *window) {
    Display *display;
    Window x_window;
    return x11_window(window, display, x_window) ? NextRequest(display) : 0;
}

bool probe_sent_configure(SDL_Window *window, const SDL_SysWMmsg &message, unsigned long &serial) {
    Display *display;
    Window x_window;
    if (message.subsystem != SDL_SYSWM_X11 || !x11_window(window, display, x_window)) return false;
    const XEvent &event = message.msg.x11.event;
    if (event.type != ConfigureNotify || !event.xconfigure.send_event || event.xconfigure.window != x_window)
        return false;
    serial = event.xconfigure.serial;
    return true;
}

bool probe_size(SDL_Window *window, int32_t &width, int32_t &height) {
    XWindowAttributes attributes;
    if (!x_attributes(window, attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}
int probe_monitors(SDL_Window *window, window_rect *monitors, int most) {
    int count = 0;
    Display *display;
    Window x_window;
    const xrandr_calls *randr = xrandr();
    if (randr && x11_window(window, display, x_window)) {
        int listed = 0;
        if (XRRMonitorInfo *info = randr->get_monitors(display, DefaultRootWindow(display), True, &listed)) {
            for (int i = 0; i < listed && count < most; ++i)
                if (info[i].width > 0 && info[i].height > 0)
                    monitors[count++] = {info[i].x, info[i].y, info[i].width, info[i].height};
            randr->free_monitors(info);
        }
    }
    if (count) return count;
    for (int i = 0; i < SDL_GetNumVideoDisplays() && count < most; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0) monitors[count++] = {bounds.x, bounds.y, bounds.w, bounds.h};
    }
    return count;
}
