#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "window_state.h"

// The fullscreen state's step, run through what the window managers do
// (as the end-to-end tests saw them under openbox, xfwm4, i3, sway and a
// window manager killed during fullscreen, and on a bare X server).
//
// A case is a list of steps, one a line:
//
//   TIME EVENT [CHANGE...] -> [REQUEST, ...] [| CHECK...]
//
// TIME is SDL's millisecond count. EVENT is what arrives: opened, event (a
// window event), moved (a move or size change), prop (an X PropertyNotify),
// reparent (ReparentNotify), configure WxH (a ConfigureNotify of that size
// that answers nothing), answer WxH (the window manager has answered the
// last size asked for, and the window is WxH a moment later), f11, key1,
// key2, key4, refused (SDL refused the fullscreen asked for). The CHANGEs say what
// is different from the step before when it arrives: at X,Y and WxH (SDL's
// idea of the window's place and size), listed and unlisted (the window's
// _NET_WM_STATE lists fullscreen or not), wm and no-wm (a window manager
// runs), frame L,T (its frame), sdl-fs (SDL's own flag; outside X the
// desktop's state too), monitors X,Y,WxH+X,Y,WxH... (the monitors as they
// are now; the event "outputs" says they changed). The requests expected are written as
// "fullscreen on", "border off", "size WxH", "place X,Y", "repaint"; each
// changes what is seen as SDL's calls do. The CHECKs: the mode (windowed,
// own, wm, cover) and "placed X,Y,WxH".
//
// Every case starts with a 640 x 480 frame on one 1280 x 1024 monitor.

namespace {

struct world {
    window_rect window{0, 0, 0, 0};
    bool sdl_fullscreen = false, listed = false, wm = false;
    int32_t left = 0, top = 0;
    bool x11 = true;
    std::vector<window_rect> monitors{{0, 0, 1280, 1024}};
};

window_rect parse_rect(const std::string &text) {  // X,Y,WxH
    window_rect r{};
    char comma, times;
    std::istringstream in(text);
    in >> r.x >> comma >> r.y >> comma >> r.width >> times >> r.height;
    return r;
}

std::string rect_text(const window_rect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

std::string actions_text(const window_step &step) {
    std::string text;
    for (int i = 0; i < step.count; ++i) {
        const window_action &a = step.actions[i];
        if (!text.empty()) text += ", ";
        switch (a.kind) {
            case window_action_kind::fullscreen: text += a.a ? "fullscreen on" : "fullscreen off"; break;
            case window_action_kind::border: text += a.a ? "border on" : "border off"; break;
            case window_action_kind::size: text += "size " + std::to_string(a.a) + "x" + std::to_string(a.b); break;
            case window_action_kind::place: text += "place " + std::to_string(a.a) + "," + std::to_string(a.b); break;
            case window_action_kind::repaint: text += "repaint"; break;
        }
    }
    return text;
}

const char *mode_text(window_mode mode) {
    switch (mode) {
        case window_mode::windowed: return "windowed";
        case window_mode::desktop_own: return "own";
        case window_mode::desktop_wm: return "wm";
        case window_mode::cover: return "cover";
    }
    return "?";
}

std::string trim(const std::string &s) {
    const size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

struct scenario {
    const char *name;
    bool wm;         // a window manager runs at the start
    bool x11;        // X (else Wayland: SDL's flag is the desktop's state)
    std::vector<const char *> steps;
};

void run(const scenario &c) {
    SCOPED_TRACE(c.name);
    world w;
    w.wm = c.wm;
    w.x11 = c.x11;
    window_state state;
    for (const char *line : c.steps) {
        SCOPED_TRACE(line);
        const std::string text = line;
        const size_t arrow = text.find("->");
        ASSERT_NE(arrow, std::string::npos);
        const size_t bar = text.find('|', arrow);
        const std::string expected = trim(text.substr(arrow + 2, bar == std::string::npos ? std::string::npos
                                                                                          : bar - arrow - 2));
        std::istringstream in(text.substr(0, arrow));
        window_seen seen;
        std::string event, word;
        in >> seen.now >> event;
        if (event == "answer" || event == "configure") {
            in >> word;
            seen.configured_width = std::stoi(word);
            seen.configured_height = std::stoi(word.substr(word.find('x') + 1));
            seen.answers_request = event == "answer";
        }
        while (in >> word) {
            if (word == "at") {
                char comma;
                in >> w.window.x >> comma >> w.window.y;
            } else if (word.find('x') != std::string::npos && std::isdigit(static_cast<unsigned char>(word[0]))) {
                w.window.width = std::stoi(word);
                w.window.height = std::stoi(word.substr(word.find('x') + 1));
            } else if (word == "listed" || word == "unlisted") {
                w.listed = word == "listed";
            } else if (word == "wm" || word == "no-wm") {
                w.wm = word == "wm";
            } else if (word == "frame") {
                char comma;
                in >> w.left >> comma >> w.top;
            } else if (word == "monitors") {
                in >> word;
                w.monitors.clear();
                for (size_t at = 0; at != std::string::npos;) {
                    const size_t plus = word.find('+', at);
                    w.monitors.push_back(parse_rect(word.substr(at, plus == std::string::npos ? plus : plus - at)));
                    at = plus == std::string::npos ? plus : plus + 1;
                }
            } else if (word == "sdl-fs" || word == "sdl-windowed") {
                w.sdl_fullscreen = word == "sdl-fs";
            } else {
                FAIL() << "unknown change " << word;
            }
        }
        const struct {
            const char *name;
            seen_kind kind;
            int x_type, zoom;
        } events[] = {
            {"opened", seen_kind::opened, 0, 0},        {"event", seen_kind::window_event, 0, 0},
            {"moved", seen_kind::window_moved, 0, 0},   {"prop", seen_kind::x_event, 28, 0},
            {"reparent", seen_kind::x_event, 21, 0},    {"configure", seen_kind::x_event, 22, 0},
            {"answer", seen_kind::x_event, 22, 0},
            {"f11", seen_kind::fullscreen_key, 0, 0},   {"key1", seen_kind::zoom_key, 0, 1},
            {"key2", seen_kind::zoom_key, 0, 2},        {"key4", seen_kind::zoom_key, 0, 4},
            {"refused", seen_kind::fullscreen_refused, 0, 0},
            {"outputs", seen_kind::monitors_changed, 0, 0},
        };
        bool known = false;
        for (const auto &e : events) {
            if (event != e.name) continue;
            known = true;
            seen.kind = e.kind;
            seen.x_event_type = e.x_type;
            seen.zoom_factor = e.zoom;
        }
        ASSERT_TRUE(known) << "unknown event " << event;
        seen.frame_width = 640;
        seen.frame_height = 480;
        seen.window = w.window;
        seen.sdl_fullscreen = w.sdl_fullscreen;
        seen.window_manager = w.x11 ? w.wm : true;
        seen.desktop_fullscreen = w.x11 ? w.wm && w.listed : w.sdl_fullscreen;
        seen.frame_left = w.left;
        seen.frame_top = w.top;
        seen.monitor_count = static_cast<int>(w.monitors.size());
        for (size_t i = 0; i < w.monitors.size(); ++i) seen.monitors[i] = w.monitors[i];

        const window_step step = window_state_step(state, seen);
        EXPECT_EQ(actions_text(step), expected);
        state = step.state;
        // The requests change SDL's idea of the window at once.
        for (int i = 0; i < step.count; ++i) {
            const window_action &a = step.actions[i];
            if (a.kind == window_action_kind::size) w.window.width = a.a, w.window.height = a.b;
            if (a.kind == window_action_kind::place) w.window.x = a.a, w.window.y = a.b;
            if (a.kind == window_action_kind::fullscreen) w.sdl_fullscreen = a.a != 0;
        }
        if (bar == std::string::npos) continue;
        std::istringstream checks(text.substr(bar + 1));
        while (checks >> word) {
            if (word == "placed") {
                checks >> word;
                EXPECT_EQ(rect_text(state.placed), word) << "the place noted";
            } else {
                EXPECT_STREQ(mode_text(state.mode), word.c_str()) << "the mode";
            }
        }
    }
}

}  // namespace

// No window manager: F11 makes the borderless cover of the display and
// gives the window back, zoomed or not; the zoom keys do nothing there.
TEST(WindowState, BareServerCoversTheDisplay) {
    run({"bare server", false, true, {
        "0 opened at 320,272 640x480 -> | windowed placed 320,272,640x480",
        "100 f11 -> border off, place 0,0, size 1280x1024 | cover",
        "150 moved -> | cover placed 320,272,640x480",
        "200 key2 -> | cover",
        "300 f11 -> border on, size 640x480, place 320,272 | windowed",
        "350 moved -> | windowed",
        "400 key2 -> size 1280x960, place 0,32",
        "450 moved -> | placed 0,32,1280x960",
        "500 f11 -> border off, place 0,0, size 1280x1024 | cover",
        "600 f11 -> border on, size 1280x960, place 0,32 | windowed",
        "700 key4 -> size 2560x1920, place -640,-448",
        "800 key1 -> size 640x480, place 320,272",
    }});
}

// openbox and xfwm4: F11 asks the desktop's fullscreen, which the window
// manager carries out a little later; the events before it do not cancel it
// (the fault "no wait after asking"), nor do the zoom keys act there. F11
// gives the size and place back. xfwm4 then shifts the window by its frame
// a second later, which is undone (the fault "3 s cut to 0.3 s"); a shift
// after the 3 s is someone's choice and stays.
TEST(WindowState, DesktopFullscreenByTheKey) {
    run({"openbox", true, true, {
        "0 opened at 320,272 640x480 frame 1,23 -> | windowed",
        "100 f11 -> fullscreen on | own",
        "120 moved at 0,0 1280x1024 -> | own",
        "130 event -> | own",
        "300 prop listed -> | own",
        "400 key2 -> | own",
        "500 f11 -> fullscreen off, size 640x480, place 320,272 | windowed",
        "600 prop unlisted -> | windowed",
        "650 moved -> | windowed placed 320,272,640x480",
    }});
    run({"xfwm4", true, true, {
        "0 opened at 320,272 640x480 frame 4,27 -> | windowed",
        "100 f11 -> fullscreen on | own",
        "300 prop listed at 0,0 1280x1024 -> | own",
        "2000 f11 -> fullscreen off, size 640x480, place 320,272 | windowed",
        "2100 prop unlisted -> | windowed",
        "3200 moved at 324,299 -> place 320,272",
        "3300 moved -> | placed 320,272,640x480",
        "3400 f11 -> fullscreen on | own",
        "3500 prop listed at 0,0 1280x1024 -> | own",
        "4000 f11 -> fullscreen off, size 640x480, place 320,272 | windowed",
        "4100 prop unlisted -> | windowed",
        "7100 moved at 324,299 -> | windowed placed 324,299,640x480",
    }});
    // A window manager that gives the window back at the screen's size: the
    // size is asked again (the fault "size not put back").
    run({"back at the screen's size", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "100 f11 -> fullscreen on | own",
        "300 prop listed at 0,0 1280x1024 -> | own",
        "1000 f11 -> fullscreen off, size 640x480, place 320,272 | windowed",
        "1100 prop unlisted -> ",
        "1200 moved at 0,0 1280x1024 -> size 640x480, place 320,272 | placed 320,272,640x480",
    }});
    // SDL refuses: still a window, and a later F11 asks again.
    run({"refused", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "100 f11 -> fullscreen on | own",
        "100 refused -> | windowed",
        "200 event -> | windowed",
        "300 f11 -> fullscreen on | own",
    }});
}

// An X event with no window event around it is enough (the faults "X
// events not handled" and "reparent not handled"), and an X event of no
// concern to the state changes nothing.
TEST(WindowState, WindowManagersOwnFullscreen) {
    // wmctrl -b add,fullscreen: the program follows and takes the place it
    // had as the way back (the fault "windowed = placed dropped": the way
    // back would be the one of an earlier fullscreen).
    run({"the window manager's fullscreen", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "100 f11 -> fullscreen on | own",
        "300 prop listed at 0,0 1280x1024 -> ",
        "500 f11 -> fullscreen off, size 640x480, place 320,272",
        "600 prop unlisted -> ",
        "700 key2 -> size 1280x960, place 0,32",
        "800 moved -> | placed 0,32,1280x960",
        "900 configure 1280x960 -> | windowed",
        "1000 prop listed at 0,0 1280x1024 -> fullscreen on, repaint | wm",
        "1100 key2 -> | wm",
        "1200 f11 -> fullscreen off, size 1280x960, place 0,32 | windowed",
        "1300 prop unlisted -> | windowed",
        "1400 moved at 0,32 -> | windowed placed 0,32,1280x960",
    }});
    // Ours ended by the window manager (wmctrl -b remove,fullscreen): back at
    // the size and place before, and F11 enters fullscreen again.
    run({"ours ended by the window manager", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "100 key2 -> size 1280x960, place 0,32",
        "200 moved -> ",
        "300 f11 -> fullscreen on | own",
        "500 prop listed at 0,0 1280x1024 -> | own",
        "1000 prop unlisted -> fullscreen off, size 1280x960, place 0,32, repaint | windowed",
        "1100 moved -> | placed 0,32,1280x960",
        "1200 f11 -> fullscreen on | own",
    }});
    // The window manager ended by a kill during fullscreen: its properties
    // stay behind, and only the reparent to the root window tells.
    run({"window manager killed", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "100 f11 -> fullscreen on | own",
        "300 prop listed at 0,0 1280x1024 -> | own",
        "2000 reparent no-wm -> fullscreen off, size 640x480, place 320,272, repaint | windowed",
        "2100 f11 -> border off, place 0,0, size 1280x1024 | cover",
        "2200 key2 -> | cover",
        "2300 f11 -> border on, size 640x480, place 320,272 | windowed",
        "2400 key2 -> size 1280x960, place 0,32",
    }});
    // sway through XWayland is as above; under its native Wayland there is
    // no X: SDL's flag is the desktop's state.
    run({"sway, native Wayland", true, false, {
        "0 opened at 0,0 640x480 -> ",
        "100 f11 -> fullscreen on | own",
        "150 moved at 0,0 1280x1024 -> | own",
        "500 f11 -> fullscreen off, size 640x480, place 0,0 | windowed",
        "600 moved -> | windowed",
        "1000 event sdl-fs 1280x1024 -> repaint | wm",
        "1500 f11 -> fullscreen off, size 640x480, place 0,0 | windowed",
    }});
}

// i3 keeps a tile's size whatever the program asks, and says so in a
// ConfigureNotify of its own: SDL is told the size the window has, once
// (its answer to that is the same size), so that the picture is painted over
// the whole tile; a ConfigureNotify from before the zoom changes nothing.
// A window manager that clamps a size SDL has already taken in (mutter, to
// its work area) needs nothing. The place and size noted are SDL's, and
// leaving fullscreen gives the tile back without a fight over it.
TEST(WindowState, WindowManagerChoosesTheSize) {
    run({"i3 refuses the zoom", true, true, {
        "0 opened at 2,2 1276x1020 -> ",
        "100 key2 -> size 1280x960, place 0,32",
        "110 configure 1276x1020 -> ",
        "200 answer 1276x1020 -> size 1276x1020",
        "210 answer 1276x1020 -> ",
        "300 moved -> | placed 0,32,1276x1020",
        "400 key1 -> size 640x480, place 320,272",
        "500 answer 1276x1020 -> size 1276x1020",
        "600 f11 -> fullscreen on | own",
        "610 answer 1280x1024 -> | own",
    }});
    run({"mutter clamps", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "100 key4 -> size 2560x1920, place -640,-448",
        "200 moved at 0,37 1280x987 -> ",
        "210 answer 1280x987 -> ",
        "300 key4 -> size 2560x1920, place -640,-448",
        "310 answer 1280x987 -> size 1280x987",
    }});
    run({"i3", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "10 moved at 2,2 1276x1020 -> | placed 2,2,1276x1020",
        "100 f11 -> fullscreen on | own",
        "300 prop listed at 0,0 1280x1024 -> ",
        "500 f11 -> fullscreen off, size 1276x1020, place 2,2",
        "600 prop unlisted -> ",
        "700 moved at 2,2 1276x1020 -> | windowed placed 2,2,1276x1020",
    }});
}

// A change on its way: while the window manager has not yet carried out
// leaving fullscreen, the place seen is not noted (the fault "place noted
// while a change is on its way"); a window manager that never ends the
// state is followed once the wait is over, and the way back is the place
// before fullscreen.
TEST(WindowState, ChangeOnItsWay) {
    run({"slow window manager", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "100 f11 -> fullscreen on | own",
        "300 prop listed at 0,0 1280x1024 -> ",
        "1000 f11 -> fullscreen off, size 640x480, place 320,272 | windowed",
        "1100 moved at 0,0 -> | windowed placed 320,272,640x480",
        "3000 event -> | windowed",
        "6100 event -> fullscreen on, repaint | wm",
        "6200 f11 -> fullscreen off, size 640x480, place 320,272 | windowed",
    }});
    // A window manager that does not carry out our fullscreen: 5 s later the
    // program takes the state it sees, and the window is back.
    run({"five seconds", true, true, {
        "0 opened at 320,272 640x480 -> ",
        "100 f11 -> fullscreen on | own",
        "5099 event -> | own",
        "5100 event -> fullscreen off, size 640x480, place 320,272, repaint | windowed",
    }});
}

// Two monitors side by side, the second switched off and on again (RandR):
// the cover moves to the monitor that remains; leaving fullscreen, the zoom
// keys and F11 all land on a monitor that is there; a window left where no
// monitor is comes back onto the nearest. A window manager's fullscreen is
// its own to move, and the way back from it is put on a monitor.
TEST(WindowState, MonitorThatGoes) {
    const char *both = "monitors 0,0,1280x1024+1280,0,1024x768";
    const std::string first = "monitors 0,0,1280x1024";
    const std::string open = std::string("0 opened at 1380,100 640x480 ") + both + " -> ";
    const std::string off = "2000 outputs " + first;
    run({"no window manager", false, true, {
        open.c_str(),
        "100 f11 -> border off, place 1280,0, size 1024x768 | cover",
        (off + " -> place 0,0, size 1280x1024 | cover").c_str(),
        "2100 outputs -> | cover",
        "3000 f11 -> border on, size 640x480, place 320,272 | windowed",
        "3100 f11 -> border off, place 0,0, size 1280x1024 | cover",
        "3200 f11 -> border on, size 640x480, place 320,272 | windowed",
        "3300 key2 -> size 1280x960, place 0,32",
        (std::string("4000 outputs ") + both + " -> | windowed").c_str(),
        "4100 f11 -> border off, place 0,0, size 1280x1024 | cover",
    }});
    run({"a window left where no monitor is", false, true, {
        open.c_str(),
        (off + " -> place 320,272").c_str(),
        "2100 key2 -> size 1280x960, place 0,32",
    }});
    run({"the window manager's fullscreen", true, true, {
        open.c_str(),
        "100 f11 -> fullscreen on | own",
        "300 prop listed at 1280,0 1024x768 -> | own",
        (off + " at 0,0 1280x1024 -> | own").c_str(),
        "2500 f11 -> fullscreen off, size 640x480, place 320,272 | windowed",
    }});
}
