#pragma once
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

#include "window_layout.h"

// What the SDL window layer reads of the X server beside SDL: whether a
// window manager runs, the desktop's fullscreen state of the window, the
// window manager's frame around it and the window's visual. Outside X
// (Wayland) the compositor always manages, SDL's flags tell the state and
// there is no frame.

struct window_probes {
    bool window_manager = true;       // a window manager that follows EWMH runs
    bool desktop_fullscreen = false;  // the window is in the desktop's fullscreen state
    int32_t frame_left = 0, frame_top = 0;
};

window_probes probe_window(SDL_Window *window);

// The X visual of the window: its depth, and whether it is TrueColor (or
// DirectColor) rather than a palette. false outside X.
bool probe_visual(SDL_Window *window, int &depth, bool &true_colour);

// The serial number the X server will give the next request of SDL's
// connection (0 outside X): an event that carries this number or a later
// one came after that request.
unsigned long probe_next_request(SDL_Window *window);

// For an X event of the window: whether it is a ConfigureNotify that the
// window manager sent itself (ICCCM's answer to a request it did not carry
// out as asked, or carried out by moving the window only), and then its
// serial number.
bool probe_sent_configure(SDL_Window *window, const SDL_SysWMmsg &message, unsigned long &serial);

// The window's client size as the X server has it now; false outside X.
bool probe_size(SDL_Window *window, int32_t &width, int32_t &height);

// The monitors' bounds, up to `most` of them, into `monitors`; how many. On
// X they are the X server's RandR monitors that are on, read anew at each
// call (SDL 2.26 keeps listing a monitor that was switched off); elsewhere,
// or where RandR lists none, SDL's displays.
int probe_monitors(SDL_Window *window, window_rect *monitors, int most);
