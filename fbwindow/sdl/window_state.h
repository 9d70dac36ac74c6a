#pragma once
#include <cstdint>

#include "window_layout.h"

// The SDL window's fullscreen state and what the layer does about it, as a
// pure function: from the state and one thing seen (a window event, an X
// event, a key, with what the window and the desktop show at that moment) to
// the new state and the few requests to make of SDL. It calls nothing; the
// layer (sdl_window.cpp) gathers what is seen and carries out the requests.
//
// Fullscreen (F11, Alt+Enter) is, where a window manager runs, the desktop's
// own state (EWMH _NET_WM_STATE_FULLSCREEN, SDL's fullscreen-desktop), which
// puts the window above the panels; the window manager may enter and end that
// state itself (its own key or menu), and the program follows. With no window
// manager (a bare X server) SDL's fullscreen flags change SDL's idea of the
// size but not the X window, so the window loses its border and covers the
// bounds of its display instead.

enum class window_mode : uint8_t {
    windowed,     // an ordinary window (a change asked of the window manager may still be on its way)
    desktop_own,  // the desktop's fullscreen, entered by our key: the way back is ours to give
    desktop_wm,   // the desktop's fullscreen, entered by the window manager
    cover,        // no window manager: the borderless cover of the display
};

struct window_state {
    window_mode mode = window_mode::windowed;
    // The place and client size the window goes back to from fullscreen.
    window_rect windowed{};
    // The last ones seen outside fullscreen with no change on its way; they
    // become `windowed` when the window manager enters fullscreen itself (by
    // then the window already covers the display).
    window_rect placed{};
    // The window's size when it left the desktop's fullscreen.
    int32_t fullscreen_width = 0, fullscreen_height = 0;
    // A change of the desktop's state asked of the window manager is awaited
    // until asked_until; meanwhile the state seen is the one before.
    bool asking = false;
    uint32_t asked_until = 0;
    // After leaving the desktop's fullscreen, until restore_until, the window
    // manager's own shift of the window is undone.
    bool restoring = false;
    uint32_t restore_until = 0;
};

// How long the window manager is given to carry out a change of the
// fullscreen state that the program asked for (a busy machine's window
// manager took more than half a second).
constexpr uint32_t fullscreen_ask_ms = 5000;
// How long after leaving the desktop's fullscreen the window manager's own
// shift of the window is undone.
constexpr uint32_t fullscreen_restore_ms = 3000;

enum class seen_kind : uint8_t {
    opened,              // the window has just opened
    window_event,        // any SDL window event but a move or size change
    window_moved,        // SDL's window moved or changed size
    x_event,             // an X event of the window (x_event_type)
    fullscreen_key,      // F11 or Alt+Enter
    zoom_key,            // 1, 2 or 4 (zoom_factor)
    fullscreen_refused,  // SDL refused the fullscreen just asked for
    monitors_changed,    // a monitor came, went or moved
};

// X event types (as X.h numbers them) after which the desktop's fullscreen
// state may be another: a property of the window changed (_NET_WM_STATE among
// them, 28), or the window was reparented (to the root window when its window
// manager ended, 21).
constexpr bool x_event_changes_state(int type) { return type == 28 || type == 21; }
// The X event that gives the window's size as the X server has it
// (ConfigureNotify, 22), the window manager's answer to a size asked of it
// among them.
constexpr int x_configure_notify = 22;

struct window_seen {
    seen_kind kind = seen_kind::window_event;
    uint32_t now = 0;           // SDL_GetTicks()
    int x_event_type = 0;       // for x_event
    int32_t zoom_factor = 0;    // for zoom_key
    int32_t frame_width = 0, frame_height = 0;  // the frame, which a zoom multiplies
    window_rect window{};       // SDL's idea of the window's place and client size
    bool sdl_fullscreen = false;      // SDL's own fullscreen flag
    bool desktop_fullscreen = false;  // the desktop's state: _NET_WM_STATE while a window manager runs, SDL's flag outside X
    bool window_manager = false;      // a window manager runs (always outside X)
    int32_t frame_left = 0, frame_top = 0;  // the window manager's frame (_NET_FRAME_EXTENTS)
    // The monitors' bounds as they are now (the X server's RandR monitors, or
    // SDL's displays outside X); none when they are not known.
    int monitor_count = 0;
    window_rect monitors[8]{};
    // The window manager's answer to the last size the layer asked for (its
    // own ConfigureNotify after the request, a moment later): the window's
    // size as the X server has it then.
    bool answers_request = false;
    int32_t configured_width = 0, configured_height = 0;
};

enum class window_action_kind : uint8_t {
    fullscreen,  // SDL's fullscreen-desktop on (a = 1) or off (a = 0)
    border,      // the window's border on (a = 1) or off (a = 0)
    size,        // client size a x b
    place,       // place a, b
    repaint,     // the picture's placement changed
};

struct window_action {
    window_action_kind kind;
    int32_t a = 0, b = 0;
};

struct window_step {
    window_state state;
    window_action actions[8];
    int count = 0;
};

// What to do about `seen` in `state`. The requests are to be made in order;
// each is taken to change SDL's idea of the window at once, as SDL's calls do.
window_step window_state_step(const window_state &state, const window_seen &seen);

// The monitor that a window at `r` is on: the one that holds its centre,
// else the one nearest to it (a monitor that went leaves its windows
// nowhere). false when no monitor is known.
bool monitor_of(const window_seen &seen, const window_rect &r, window_rect &monitor);

// Whether the picture is shown fullscreen (either way).
constexpr bool is_fullscreen(const window_state &state) { return state.mode != window_mode::windowed; }
