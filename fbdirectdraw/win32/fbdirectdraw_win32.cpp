// DirectDraw framebuffer layer for Win32. ddraw.dll is loaded by name at run
// time, so the program has no link-time tie to it. Each frame is converted
// row by row into an off-screen surface in the display's pixel format, which
// Blt stretches onto the window's client area on the primary surface. ANSI
// window calls throughout.
#include <windows.h>
#include <ddraw.h>

#include "converters.h"
#include "fbwindow.h"
#include "surface_rows.h"
#include "menu_zoom_commands.h"
#include "window_layout.h"

namespace {

using direct_draw_create_fn = HRESULT(WINAPI *)(GUID *, IDirectDraw **, IUnknown *);

int32_t frame_width, frame_height;
int32_t outer_width, outer_height;
HWND window;
HMENU system_menu;
WNDCLASSA window_class;
HMODULE ddraw_library;
IDirectDraw *direct_draw;
IDirectDrawSurface *primary_surface;
IDirectDrawClipper *clipper;
IDirectDrawSurface *back_surface;
pixel_converter converter;

static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT has one layout on every target");

// The surface description's size differs between targets (108 bytes in a
// 32-bit build, 120 on x86-64); DirectDraw checks dwSize against its own.
static_assert(sizeof(DDSURFACEDESC) == (sizeof(void *) == 4 ? 108 : 120), "DDSURFACEDESC as DirectDraw knows it");
DDSURFACEDESC surface_description() {
    DDSURFACEDESC d;
    ZeroMemory(&d, sizeof d);
    d.dwSize = sizeof(DDSURFACEDESC);
    return d;
}

void fb_paint() {
    if (!primary_surface) return;
    RECT source{0, 0, frame_width, frame_height};
    RECT target;
    GetClientRect(window, &target);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&target, origin.x, origin.y);
    primary_surface->Blt(&target, back_surface, &source, DDBLT_WAIT, nullptr);
}

void zoom(int32_t factor) {
    const window_rect r = zoomed_rect(factor, outer_width, outer_height,
                                      GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(window, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER);
}

LRESULT CALLBACK fb_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            fb_paint();
            return DefWindowProcA(hwnd, message, wparam, lparam);
        case WM_SYSCOMMAND:
            if (is_zoom_command(wparam)) {
                zoom(zoom_factor(wparam));
                return 0;
            }
            return DefWindowProcA(hwnd, message, wparam, lparam);
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                fb_close();
                ExitProcess(0);
            }
            return 0;  // other keys are swallowed
        case WM_CLOSE:
            fb_close();
            ExitProcess(0);
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// Opens the window, the primary and off-screen surfaces and picks the row
// converter for the display's format. 0 when any step fails (no DirectDraw,
// a palette display, a format no converter writes); a failed open leaves
// whatever it had made.
int fb_open(const char *title, int32_t width, int32_t height) {
    frame_width = width;
    frame_height = height;

    ddraw_library = LoadLibraryA("ddraw.dll");
    if (!ddraw_library) return 0;
    const FARPROC entry = GetProcAddress(ddraw_library, "DirectDrawCreate");
    if (!entry) return 0;
    // Through void (*)() the cast states that the entry's real type is known.
    const auto create = reinterpret_cast<direct_draw_create_fn>(reinterpret_cast<void (*)()>(entry));
    if (FAILED(create(nullptr, &direct_draw, nullptr))) return 0;

    const HINSTANCE instance = GetModuleHandleA(nullptr);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = fb_window_proc;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(instance, "IDI_MAIN");
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.lpszClassName = title;
    RegisterClassA(&window_class);

    RECT rect{0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    const int32_t w = rect.right - rect.left;
    const int32_t h = rect.bottom - rect.top;
    window = CreateWindowExA(0, title, title, WS_OVERLAPPEDWINDOW,
                             centre_position(GetSystemMetrics(SM_CXSCREEN), w),
                             centre_position(GetSystemMetrics(SM_CYSCREEN), h), w, h, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);

    system_menu = GetSystemMenu(window, FALSE);
    AppendMenuA(system_menu, MF_STRING, zoom_1_command, "Zoom 1 x 1");
    AppendMenuA(system_menu, MF_STRING, zoom_2_command, "Zoom 2 x 2");
    AppendMenuA(system_menu, MF_STRING, zoom_4_command, "Zoom 4 x 4");

    outer_width = w;
    outer_height = h;

    if (FAILED(direct_draw->SetCooperativeLevel(window, DDSCL_NORMAL))) return 0;

    DDSURFACEDESC primary = surface_description();
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    if (FAILED(direct_draw->CreateSurface(&primary, &primary_surface, nullptr))) return 0;

    // No pixel format: the back surface takes the display's, the one read below.
    DDSURFACEDESC back = surface_description();
    back.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    back.dwHeight = static_cast<DWORD>(height);
    back.dwWidth = static_cast<DWORD>(width);
    back.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (FAILED(direct_draw->CreateSurface(&back, &back_surface, nullptr))) return 0;

    if (FAILED(direct_draw->CreateClipper(0, &clipper, nullptr))) return 0;
    if (FAILED(clipper->SetHWnd(0, window))) return 0;
    if (FAILED(primary_surface->SetClipper(clipper))) return 0;

    DDPIXELFORMAT format;
    ZeroMemory(&format, sizeof format);
    format.dwSize = sizeof format;
    if (FAILED(primary_surface->GetPixelFormat(&format))) return 0;
    if (!(format.dwFlags & DDPF_RGB)) return 0;  // a palette display
    converter = choose_converter(format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask,
                                 format.dwBBitMask);
    if (!converter) return 0;

    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    return 1;
}

int fb_update(const uint32_t *frame) {
    MSG message;
    while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    primary_surface->Restore();
    back_surface->Restore();
    DDSURFACEDESC locked = surface_description();
    if (FAILED(back_surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) return 0;
    convert_rows(converter, frame, frame_width, frame_height, static_cast<uint8_t *>(locked.lpSurface),
                 locked.lPitch);
    back_surface->Unlock(locked.lpSurface);

    fb_paint();
    Sleep(0);
    return 1;
}

// Releases every object, destroys the window and switches the screensaver
// back on; the window procedure calls it just before it ends the process.
void fb_close() {
    if (back_surface) {
        back_surface->Release();
        back_surface = nullptr;
    }
    if (primary_surface) {
        primary_surface->Release();
        primary_surface = nullptr;
    }
    if (clipper) {
        clipper->Release();
        clipper = nullptr;
    }
    if (direct_draw) {
        direct_draw->RestoreDisplayMode();
        direct_draw->SetCooperativeLevel(window, DDSCL_NORMAL);
        direct_draw->Release();
        direct_draw = nullptr;
    }
    if (window) {
        DestroyWindow(window);
        window = nullptr;
    }
    if (ddraw_library) {
        FreeLibrary(ddraw_library);
        ddraw_library = nullptr;
    }
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
}
