// Window layer for Win32: one top-level window whose client area shows the
// caller's last frame, stretched by StretchDIBits straight from the caller's
// memory. Wide-character calls throughout.
#include <windows.h>

#include <iterator>

#include "fbwindow.h"
#include "frame_window.h"
#include "menu_zoom_commands.h"
#include "window_layout.h"

namespace {

HWND window;
HDC window_dc;
// The caller's own buffer, kept by pointer and never copied, so it must stay readable until the
// next fb_update replaces it. Null means there is nothing to paint.
const uint32_t *published_frame;
int32_t frame_width, frame_height;
// The window's size at zoom 1, borders and title bar included. Each zoom multiplies this pair and
// not the current size, so 4 after 2 gives four times the size, not eight.
int32_t outer_width, outer_height;

frame_bitmap_info bitmap_info;

wchar_t title_text[256];

void paint() {
    RECT client;
    GetClientRect(window, &client);
    StretchDIBits(window_dc, 0, 0, client.right, client.bottom, 0, 0, frame_width, frame_height,
                  published_frame, reinterpret_cast<const BITMAPINFO *>(&bitmap_info),
                  DIB_RGB_COLORS, SRCCOPY);
    // WM_PAINT is handled without BeginPaint, so the window has to be validated here; otherwise
    // Windows would keep generating WM_PAINT and the message loop in fb_update would never run
    // empty.
    ValidateRect(window, nullptr);
}

void zoom(int32_t factor) {
    const window_rect r = zoomed_rect(factor, outer_width, outer_height,
                                      GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(window, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER);
}

[[noreturn]] void close_sequence() {
    // Cleared first, so that a WM_PAINT during the teardown finds no frame and leaves the released
    // context alone. The process ends inside this function, so after a close fb_update does not
    // return to its caller.
    published_frame = nullptr;
    ReleaseDC(window, window_dc);
    DestroyWindow(window);
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
    ExitProcess(0);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            // Before the first frame nothing is painted and nothing validated.
            if (published_frame) paint();
            return 0;
        case WM_CLOSE:
            close_sequence();
        case WM_KEYDOWN:
            if ((wparam & 0xFF) == VK_ESCAPE) close_sequence();
            return 0;  // other keys are swallowed
        case WM_SYSCOMMAND:
            // The menu's Zoom 2 x 2 arrives as 1026: without its low four bits that is 1024, and
            // its low three bits give the factor 2. Other system commands have to reach
            // DefWindowProcW, which carries out moving, sizing and closing.
            if (is_zoom_command(wparam)) {
                zoom(zoom_factor(wparam));
                return 0;
            }
            return DefWindowProcW(hwnd, message, wparam, lparam);
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    frame_width = width;
    frame_height = height;
    MultiByteToWideChar(CP_UTF8, 0, title, -1, title_text, static_cast<int>(std::size(title_text)));

    register_frame_class(window_proc, title_text);

    RECT rect{0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    outer_width = rect.right - rect.left;
    outer_height = rect.bottom - rect.top;

    const int32_t x = centre_position(GetSystemMetrics(SM_CXSCREEN), outer_width);
    const int32_t y = centre_position(GetSystemMetrics(SM_CYSCREEN), outer_height);
    window = CreateWindowExW(0, title_text, title_text, WS_OVERLAPPEDWINDOW, x, y, outer_width,
                             outer_height, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);

    // The window is already visible here, but paint needs this header and the context below only
    // once fb_update has published a frame.
    bitmap_info = frame_bitmap(width, height);

    window_dc = GetDC(window);

    const HMENU menu = GetSystemMenu(window, FALSE);
    AppendMenuW(menu, MF_STRING, zoom_1_command, L"Zoom 1 x 1");
    AppendMenuW(menu, MF_STRING, zoom_2_command, L"Zoom 2 x 2");
    AppendMenuW(menu, MF_STRING, zoom_4_command, L"Zoom 4 x 4");

    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    return 1;
}

int fb_update(const uint32_t *frame) {
    published_frame = frame;
    InvalidateRect(window, nullptr, TRUE);
    SendMessageW(window, WM_PAINT, 0, 0);  // paints synchronously
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Sleep(0);
    return 1;
}
