// Window layer for an intro run as an X screensaver program (NAME-saver, for
// xscreensaver): the same fb_open and fb_update as the window layer, drawing
// into a window it is given instead of one of its own:
//
//   -window-id ID   that window (xscreensaver's settings preview)
//   -root           the window in XSCREENSAVER_WINDOW where it is set (the
//                   one xscreensaver covers the screen with), else the root
//
// The frame is shown at the largest whole factor that fits the window,
// centred on black (scaled down to fit a window smaller than the frame),
// and follows the window's size. Input is xscreensaver's: the program runs
// until it is ended by a signal, or ends with status 0 once its window is
// gone. Anything else on the command line, or a window that cannot be
// drawn into, makes fb_open say why and return 0.
//
// It uses SDL alone, not the window layer's SDL window (which opens a window
// of its own, with fullscreen and zoom): what the two share is SDL's video
// driver and a blit of the frame onto a window surface.
#include <sys/prctl.h>

#include <csignal>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbwindow.h"
#include "saver_command.h"
#include "saver_picture.h"

namespace {

SDL_Window *window;
SDL_Surface *frame_surface;  // describes the published frame; owns no pixels
int32_t frame_width, frame_height;
XID drawn_window;
bool drawing;  // fb_open has succeeded: the window existed
bool open_failed;  // an X error about the window while fb_open checks it
int (*x_sync)(Display *, Bool);

int fail_open(const std::string &why) {
    const char *sdl = SDL_GetError();
    std::fprintf(stderr, "%s%s%s\n", why.c_str(), sdl && *sdl ? ": " : "", sdl ? sdl : "");
    return 0;
}

// The program's arguments after its name: fb_open is all the program's main
// calls, so they are read where the kernel keeps them.
std::vector<std::string> command_line_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    if (!args.empty()) args.erase(args.begin());
    return args;
}

// The root window of SDL's X display, read through a hidden window of its
// own (DefaultRootWindow reads the display's record; no Xlib call is made).
uint64_t root_window() {
    SDL_Window *probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    uint64_t root = 0;
    if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11)
        root = DefaultRootWindow(info.info.x11.display);
    SDL_DestroyWindow(probe);
    return root;
}

// Once the window is gone, drawing into it fails with an X error, which
// Xlib's default handler answers by ending the process with status 1. The
// window's end is the screensaver's end: status 0 (a window that never
// existed makes fb_open fail instead). Other errors are let be.
// Xlib is loaded as SDL's X11 driver loads it, at run time.
int on_x_error(Display *, XErrorEvent *error) {
    if (drawing && (error->error_code == BadWindow || error->error_code == BadDrawable) &&
        error->resourceid == drawn_window)
        std::_Exit(0);
    if (!drawing && error->resourceid == drawn_window) open_failed = true;
    return 0;
}

void catch_x_errors() {
    using set_handler = int (*(*)(int (*)(Display *, XErrorEvent *)))(Display *, XErrorEvent *);
    if (void *library = SDL_LoadObject("libX11.so.6")) {
        if (auto set = reinterpret_cast<set_handler>(SDL_LoadFunction(library, "XSetErrorHandler"))) set(on_x_error);
        x_sync = reinterpret_cast<int (*)(Display *, Bool)>(SDL_LoadFunction(library, "XSync"));
    }
}

// Whether the window can be drawn into: one picture drawn and the X
// server's answer waited for (X reports errors later than the calls).
bool window_drawable() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !x_sync) return false;
    SDL_Surface *output = SDL_GetWindowSurface(window);
    if (!output) return false;
    SDL_FillRect(output, nullptr, SDL_MapRGB(output->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    x_sync(info.info.x11.display, False);
    return !open_failed;
}

void present(const uint32_t *frame) {
    SDL_Surface *output = SDL_GetWindowSurface(window);
    if (!output) return;
    frame_surface->pixels = const_cast<uint32_t *>(frame);
    const window_rect p = saver_picture(frame_width, frame_height, output->w, output->h);
    SDL_Rect place{p.x, p.y, p.width, p.height};
    // Black beside the picture, not under it, so that nothing flickers.
    const SDL_Rect borders[] = {{0, 0, output->w, p.y},
                                {0, p.y + p.height, output->w, output->h - p.y - p.height},
                                {0, p.y, p.x, p.height},
                                {p.x + p.width, p.y, output->w - p.x - p.width, p.height}};
    SDL_FillRects(output, borders, static_cast<int>(std::size(borders)), SDL_MapRGB(output->format, 0, 0, 0));
    SDL_BlitScaled(frame_surface, nullptr, output, &place);
    SDL_UpdateWindowSurface(window);
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    (void)title;
    frame_width = width;
    frame_height = height;
    const std::vector<std::string> args = command_line_arguments();
    const std::vector<std::string_view> views(args.begin(), args.end());
    const saver_command command = x_saver_command(views, std::getenv("XSCREENSAVER_WINDOW"));
    if (command.mode != saver_mode::window && command.mode != saver_mode::root) {
        std::fprintf(stderr, "usage: %s -window-id ID | -root (a screensaver program for xscreensaver)\n",
                     program_invocation_short_name);
        return 0;
    }
    // A screensaver program ends with the screensaver: on SIGTERM, which a
    // starting shell may have left ignored (SDL turns it into SDL_QUIT only
    // where its action is the default), and when the process that started
    // it ends without a word.
    std::signal(SIGTERM, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A foreign window is an X window; the window surface is drawn with
    // Xlib's images, in the window's own visual.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail_open("cannot open the X display");
    const uint64_t id = command.mode == saver_mode::root ? root_window() : command.window;
    if (id == 0) return fail_open("cannot find the root window");
    drawn_window = static_cast<XID>(id);
    catch_x_errors();
    window = SDL_CreateWindowFrom(reinterpret_cast<void *>(static_cast<uintptr_t>(id)));
    if (!window) return fail_open("cannot draw into window " + std::to_string(id));
    frame_surface = SDL_CreateRGBSurfaceWithFormatFrom(nullptr, width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
    if (!frame_surface) return fail_open("cannot describe the frame");
    if (!window_drawable()) return fail_open("cannot draw into window " + std::to_string(id));
    drawing = true;
    return 1;
}

int fb_update(const uint32_t *frame) {
    present(frame);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // The window was destroyed (xscreensaver's, or the preview's).
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) std::exit(0);
        if (event.type == SDL_QUIT) std::exit(0);
    }
    SDL_Delay(0);
    return 1;
}
