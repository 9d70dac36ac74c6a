#include "window_state.h"

#include <cstdlib>

namespace {

// Whether the time `until` has come, as SDL_TICKS_PASSED tells it: the
// millisecond count wraps after 49 days.
bool passed(uint32_t now, uint32_t until) { return static_cast<int32_t>(until - now) <= 0; }

bool same(const window_rect &a, const window_rect &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The window rectangle `r` with its centre on a monitor: as it is where its
// centre is on one, else centred on the nearest.
window_rect on_a_monitor(const window_seen &seen, window_rect r) {
    window_rect m;
    if (!monitor_of(seen, r, m)) return r;
    const int64_t cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    if (cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height) return r;
    r.x = m.x + centre_position(m.width, r.width);
    r.y = m.y + centre_position(m.height, r.height);
    return r;
}

bool in_desktop(window_mode mode) { return mode == window_mode::desktop_own || mode == window_mode::desktop_wm; }

// One step's work: the state, SDL's idea of the window as the requests so
// far leave it, and the requests.
struct step_work {
    window_step out;
    window_rect window;
    bool sdl_fullscreen;
    const window_seen &seen;

    step_work(const window_state &state, const window_seen &s)
        : out{state, {}, 0}, window(s.window), sdl_fullscreen(s.sdl_fullscreen), seen(s) {}

    window_state &state() { return out.state; }
    void ask(window_action_kind kind, int32_t a = 0, int32_t b = 0) {
        if (out.count < static_cast<int>(sizeof out.actions / sizeof out.actions[0])) out.actions[out.count++] = {kind, a, b};
        if (kind == window_action_kind::size) window.width = a, window.height = b;
        if (kind == window_action_kind::place) window.x = a, window.y = b;
        if (kind == window_action_kind::fullscreen) sdl_fullscreen = a != 0;
    }
    // The size and place to go back to, on a monitor that is there.
    void place_windowed() {
        state().windowed = on_a_monitor(seen, state().windowed);
        const window_rect &r = state().windowed;
        ask(window_action_kind::size, r.width, r.height);
        ask(window_action_kind::place, r.x, r.y);
    }
    // Back from the desktop's fullscreen: the size and place the window had
    // before, and for a while the window manager's own shift of it undone
    // (see put_back).
    void back_from_desktop_fullscreen() {
        place_windowed();
        state().restoring = true;
        state().restore_until = seen.now + fullscreen_restore_ms;
    }

    // The desktop's fullscreen state as the window has it now, taken in: the
    // picture's placement, and SDL's own idea of the state (so that SDL's
    // next change is not taken for no change). While a change the program
    // asked for is still on its way, the state seen is the old one and is
    // not taken.
    void follow_state() {
        window_state &s = state();
        if (s.mode == window_mode::cover) return;
        const bool now = seen.desktop_fullscreen, desktop = in_desktop(s.mode);
        if (s.asking) {
            if (now != desktop && !passed(seen.now, s.asked_until)) return;
            s.asking = false;
        }
        if (now == desktop) return;
        s.fullscreen_width = window.width;
        s.fullscreen_height = window.height;
        if (now != sdl_fullscreen) ask(window_action_kind::fullscreen, now);
        if (now) {
            s.restoring = false;
            s.windowed = s.placed;
            s.mode = window_mode::desktop_wm;
        } else {
            const bool own = s.mode == window_mode::desktop_own;
            s.mode = window_mode::windowed;
            if (own) back_from_desktop_fullscreen();
        }
        ask(window_action_kind::repaint);
    }

    // Into fullscreen: the window's place and size are kept, then it takes
    // the desktop's fullscreen state or, with no window manager, loses its
    // border and covers its display. Back: the border, the size and the
    // place return, so a zoomed window comes back zoomed. Out of the window
    // manager's own fullscreen too the window goes back to where it was
    // before: SDL's own memory of that place is the fullscreen one (it did
    // not ask for the state), and newer SDL puts the window there on leaving.
    void toggle_fullscreen() {
        follow_state();
        window_state &s = state();
        if (s.mode == window_mode::cover) {
            ask(window_action_kind::border, 1);
            place_windowed();
            s.mode = window_mode::windowed;
            return;
        }
        if (in_desktop(s.mode)) {
            s.fullscreen_width = window.width;
            s.fullscreen_height = window.height;
            ask(window_action_kind::fullscreen, 0);
            back_from_desktop_fullscreen();
            s.mode = window_mode::windowed;
            s.asking = true;
            s.asked_until = seen.now + fullscreen_ask_ms;
            return;
        }
        s.windowed = window;
        s.restoring = false;
        if (seen.window_manager) {
            ask(window_action_kind::fullscreen, 1);
            s.mode = window_mode::desktop_own;
            s.asking = true;
            s.asked_until = seen.now + fullscreen_ask_ms;
            return;
        }
        window_rect d;
        if (!monitor_of(seen, window, d)) return;
        ask(window_action_kind::border, 0);
        ask(window_action_kind::place, d.x, d.y);
        ask(window_action_kind::size, d.width, d.height);
        s.mode = window_mode::cover;
    }

    // After leaving the desktop's fullscreen, for a while: a window still at
    // its fullscreen size is given its size again, and a window that the
    // window manager has shifted by its frame (xfwm4 does, after giving the
    // window back its place) is put back. Any other place is someone's
    // choice (the user's move, or a window manager that insists on a place of
    // its own) and ends the while.
    void put_back() {
        window_state &s = state();
        if (!s.restoring || s.mode != window_mode::windowed) return;
        if (passed(seen.now, s.restore_until)) {
            s.restoring = false;
            return;
        }
        const window_rect &r = s.windowed;
        if (window.width == s.fullscreen_width && window.height == s.fullscreen_height &&
            (window.width != r.width || window.height != r.height)) {
            place_windowed();
            return;
        }
        if (window.x == r.x && window.y == r.y) return;
        const int32_t dx = window.x - r.x, dy = window.y - r.y;
        if ((seen.frame_left || seen.frame_top) && std::abs(dx) == seen.frame_left && std::abs(dy) == seen.frame_top) {
            ask(window_action_kind::place, r.x, r.y);
            return;
        }
        s.restoring = false;
    }

    // The window's place and size while it is windowed and no change of the
    // fullscreen state is on its way.
    void remember_place() {
        window_state &s = state();
        if (s.mode != window_mode::windowed || s.asking) return;
        s.placed = window;
    }

    // The window manager's answer to a size asked of it: where it left the
    // window at another size than SDL's idea (a tile's, a refused or clamped
    // zoom's), SDL is told the size the window has, so that the window
    // surface, and the picture on it, are made for the whole window. SDL
    // takes in a size that changed by itself; one that did not change sends
    // nothing else. In fullscreen SDL's size is the display's anyway.
    void take_answer() {
        if (!seen.answers_request || state().mode != window_mode::windowed) return;
        if (seen.configured_width == window.width && seen.configured_height == window.height) return;
        if (seen.configured_width <= 0 || seen.configured_height <= 0) return;
        ask(window_action_kind::size, seen.configured_width, seen.configured_height);
    }

    // A monitor came or went: the cover covers the monitor the window is now
    // on (the nearest, where its own went), and a window whose monitor went
    // is centred on the nearest. The desktop's fullscreen is the window
    // manager's to move; its way back is put on a monitor when it is taken.
    void follow_monitors() {
        window_state &s = state();
        if (s.mode == window_mode::cover) {
            window_rect d;
            if (!monitor_of(seen, window, d) || same(d, window)) return;
            ask(window_action_kind::place, d.x, d.y);
            ask(window_action_kind::size, d.width, d.height);
        } else if (s.mode == window_mode::windowed) {
            const window_rect r = on_a_monitor(seen, window);
            if (r.x != window.x || r.y != window.y) ask(window_action_kind::place, r.x, r.y);
        }
    }

    // Zoom centres the window on the display it is on (its origin too, so a
    // window on a second monitor stays there); in fullscreen the zoom keys
    // do nothing.
    void zoom(int32_t factor) {
        window_state &s = state();
        if (is_fullscreen(s)) return;
        s.restoring = false;
        window_rect d;
        if (!monitor_of(seen, window, d) || factor <= 0) return;
        const window_rect r = zoomed_rect(factor, seen.frame_width, seen.frame_height, d.width, d.height);
        ask(window_action_kind::size, r.width, r.height);
        ask(window_action_kind::place, d.x + r.x, d.y + r.y);
    }
};

}  // namespace

bool monitor_of(const window_seen &seen, const window_rect &r, window_rect &monitor) {
    // Squared distance from the centre to each monitor (0 inside it).
    const int64_t cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    int64_t best = -1;
    for (int i = 0; i < seen.monitor_count && i < 8; ++i) {
        const window_rect &m = seen.monitors[i];
        const int64_t dx = cx < m.x ? m.x - cx : cx >= m.x + m.width ? cx - (m.x + m.width - 1) : 0;
        const int64_t dy = cy < m.y ? m.y - cy : cy >= m.y + m.height ? cy - (m.y + m.height - 1) : 0;
        const int64_t d = dx * dx + dy * dy;
        if (best < 0 || d < best) {
            best = d;
            monitor = m;
        }
    }
    return best >= 0;
}

window_step window_state_step(const window_state &state, const window_seen &seen) {
    step_work work(state, seen);
    switch (seen.kind) {
        case seen_kind::opened:
            work.remember_place();
            break;
        case seen_kind::window_event:
            work.follow_state();
            break;
        case seen_kind::window_moved:
            work.follow_state();
            work.put_back();
            work.remember_place();
            break;
        case seen_kind::x_event:
            if (x_event_changes_state(seen.x_event_type)) work.follow_state();
            if (seen.x_event_type == x_configure_notify) work.take_answer();
            break;
        case seen_kind::fullscreen_key:
            work.toggle_fullscreen();
            break;
        case seen_kind::zoom_key:
            work.zoom(seen.zoom_factor);
            break;
        case seen_kind::monitors_changed:
            work.follow_monitors();
            break;
        case seen_kind::fullscreen_refused:
            work.state().mode = window_mode::windowed;
            work.state().asking = false;
            break;
    }
    return work.out;
}
