// Window layer for an intro run as a Windows screensaver (the .scr files):
// the same fb_open and fb_update as the window layer, over the window that
// the screensaver's command line asks for.
//
//   /s         a topmost window over every monitor, the frame on each at the
//              largest whole factor, centred on black, the cursor hidden; a
//              key, a click or a move of the mouse beyond a few pixels ends
//              the process with status 0
//   /p HWND    a child window filling the given window's client area (the
//              preview of the screensaver settings), the frame fitted into
//              it; the process ends with status 0 when that window goes
//   /c, none   a message that there is nothing to set, then status 0
//
// Anything else makes fb_open return 0. Unlike the window layer, this one
// leaves the screensaver setting alone, and it sleeps after each frame for
// most of the time until the next one is due.
#include <windows.h>

#include <cstdlib>
#include <iterator>
#include <span>
#include <string_view>

#include "fbwindow.h"
#include "frame_window.h"
#include "saver_command.h"
#include "saver_picture.h"

namespace {

HWND window;
HDC window_dc;
const uint32_t *published_frame;
int32_t frame_width, frame_height;
saver_command command;
bool mouse_seen;
int32_t first_mouse_x, first_mouse_y;

frame_bitmap_info bitmap_info;

wchar_t title_text[256];

constexpr DWORD saver_sleep_ms = 13;

// The areas the frame is shown in, in client coordinates: each monitor in
// full screen, the client area in a preview.
RECT areas[16];
int area_count;

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT rect, LPARAM) {
    if (area_count < static_cast<int>(std::size(areas))) areas[area_count++] = *rect;
    return TRUE;
}

void paint_area(const RECT &area) {
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    const window_rect p = saver_picture(frame_width, frame_height, w, h);
    const int32_t x = area.left + p.x, y = area.top + p.y;
    // Black around the picture, drawn beside it rather than under it, so
    // that nothing flickers.
    PatBlt(window_dc, area.left, area.top, w, p.y, BLACKNESS);
    PatBlt(window_dc, area.left, y + p.height, w, area.bottom - y - p.height, BLACKNESS);
    PatBlt(window_dc, area.left, y, p.x, p.height, BLACKNESS);
    PatBlt(window_dc, x + p.width, y, area.right - x - p.width, p.height, BLACKNESS);
    // Whole factors copy pixels; a smaller picture averages them.
    SetStretchBltMode(window_dc, p.width < frame_width ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(window_dc, 0, 0, nullptr);
    StretchDIBits(window_dc, x, y, p.width, p.height, 0, 0, frame_width, frame_height, published_frame,
                  reinterpret_cast<const BITMAPINFO *>(&bitmap_info), DIB_RGB_COLORS, SRCCOPY);
}

void paint() {
    if (command.mode == saver_mode::preview) {
        RECT client;
        GetClientRect(window, &client);
        paint_area(client);
    } else {
        for (int i = 0; i < area_count; ++i) paint_area(areas[i]);
    }
    ValidateRect(window, nullptr);
}

[[noreturn]] void end_saver() {
    published_frame = nullptr;
    ReleaseDC(window, window_dc);
    if (command.mode == saver_mode::fullscreen) ShowCursor(TRUE);
    DestroyWindow(window);
    ExitProcess(0);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const bool fullscreen = command.mode == saver_mode::fullscreen;
    switch (message) {
        case WM_PAINT:
            if (published_frame) paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_SETCURSOR:
            if (!fullscreen) break;
            SetCursor(nullptr);
            return TRUE;
        case WM_CLOSE:
            end_saver();
        case WM_DESTROY:
            // A preview's window goes with the settings dialog's.
            if (window) ExitProcess(0);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            if (fullscreen) end_saver();
            break;
        case WM_MOUSEMOVE:
            if (!fullscreen) break;
            {
                const int32_t x = static_cast<int16_t>(LOWORD(lparam)), y = static_cast<int16_t>(HIWORD(lparam));
                if (!mouse_seen) {
                    mouse_seen = true;
                    first_mouse_x = x;
                    first_mouse_y = y;
                } else if (saver_mouse_moved(first_mouse_x, first_mouse_y, x, y)) {
                    end_saver();
                }
            }
            return 0;
        case WM_SYSCOMMAND:
            // No screensaver started over the screensaver.
            if (fullscreen && (wparam & 0xFFF0) == SC_SCREENSAVE) return 0;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The command, from the program's arguments after its name as the C
// runtime split them (a screensaver's are ASCII); more arguments than any
// screensaver command has are none.
saver_command read_command() {
    std::string_view args[4];
    const int count = __argc - 1;
    if (count < 0 || count > static_cast<int>(std::size(args))) return {};
    for (int i = 0; i < count; ++i) args[i] = __argv[i + 1];
    return windows_saver_command(std::span<const std::string_view>(args, static_cast<size_t>(count)));
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    frame_width = width;
    frame_height = height;
    MultiByteToWideChar(CP_UTF8, 0, title, -1, title_text, static_cast<int>(std::size(title_text)));

    command = read_command();
    const HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(command.window));
    switch (command.mode) {
        case saver_mode::configure:
            MessageBoxW(command.window && IsWindow(parent) ? parent : nullptr,
                        L"This screensaver has no settings: it shows the intro as it is.", title_text,
                        MB_OK | MB_ICONINFORMATION);
            ExitProcess(0);
        case saver_mode::preview:
            if (!IsWindow(parent)) return 0;
            break;
        case saver_mode::fullscreen:
            break;
        default:
            return 0;
    }

    register_frame_class(window_proc, title_text);
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    if (command.mode == saver_mode::preview) {
        RECT client;
        GetClientRect(parent, &client);
        window = CreateWindowExW(0, title_text, title_text, WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                 parent, nullptr, instance, nullptr);
    } else {
        const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        EnumDisplayMonitors(nullptr, nullptr, add_monitor, 0);
        if (area_count == 0) areas[area_count++] = {x, y, x + w, y + h};
        for (int i = 0; i < area_count; ++i) OffsetRect(&areas[i], -x, -y);
        window = CreateWindowExW(WS_EX_TOPMOST, title_text, title_text, WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr,
                                 nullptr, instance, nullptr);
        ShowCursor(FALSE);
    }
    if (!window) return 0;

    bitmap_info = frame_bitmap(width, height);
    window_dc = GetDC(window);
    if (command.mode == saver_mode::fullscreen) SetForegroundWindow(window);
    return 1;
}

int fb_update(const uint32_t *frame) {
    const DWORD entered = timeGetTime();
    published_frame = frame;
    InvalidateRect(window, nullptr, FALSE);
    SendMessageW(window, WM_PAINT, 0, 0);  // paints synchronously
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A preview's window goes when its parent does, without a message here.
    if (command.mode == saver_mode::preview && !IsWindow(window)) ExitProcess(0);
    // Asleep until 13 ms after this call began, so that a screensaver does
    // not keep a processor busy: the intros' next frame is due 16 ms after
    // the time stamp taken just before this one was drawn, and the frame
    // loop's wait spins only for the rest. A frame that takes more than 3 ms
    // to draw comes that much later.
    const DWORD spent = timeGetTime() - entered;
    Sleep(spent < saver_sleep_ms ? saver_sleep_ms - spent : 0);
    return 1;
}
