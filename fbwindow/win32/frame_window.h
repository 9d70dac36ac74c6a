#pragma once
#include <windows.h>

#include <cstdint>

// What both GDI layers (the program's window and the screensaver) set up the
// same way: the window class the frame is painted in, and the bitmap header
// that StretchDIBits reads the 0x00RRGGBB frame through.

// BITMAPINFOHEADER followed by the three colour masks of BI_BITFIELDS.
struct frame_bitmap_info {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

// The header of a width x height frame, top-down (the first row in memory is
// the top row), 32 bits a pixel with red, green and blue masks.
inline frame_bitmap_info frame_bitmap(int32_t width, int32_t height) {
    frame_bitmap_info info;
    ZeroMemory(&info, sizeof info);
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 32;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0x00FF0000;
    info.masks[1] = 0x0000FF00;
    info.masks[2] = 0x000000FF;
    return info;
}

// The window class named `name`: its own device context, repainted whole on
// a resize, the program's icon "IDI_MAIN" and the arrow cursor.
inline void register_frame_class(WNDPROC procedure, const wchar_t *name) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"IDI_MAIN");
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}
