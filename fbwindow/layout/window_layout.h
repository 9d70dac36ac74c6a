#pragma once
#include <cstdint>

// Window arithmetic shared by the window layers, as pure functions.
// Zoom works by factor here; the Win32 layers map their menu commands to it.

// Position that centres a window of `size` on a screen of `screen` pixels:
// the difference halved by an arithmetic shift, so it rounds down and a
// window larger than the screen gets a negative position.
constexpr int32_t centre_position(int32_t screen, int32_t size) {
    return (screen - size) >> 1;
}

struct window_rect {
    int32_t x, y, width, height;
};

// The window rectangle after a zoom: `factor` times the outer size fixed at
// open, centred on the screen.
constexpr window_rect zoomed_rect(int32_t factor, int32_t outer_width, int32_t outer_height,
                                  int32_t screen_width, int32_t screen_height) {
    const int32_t w = factor * outer_width;
    const int32_t h = factor * outer_height;
    return {centre_position(screen_width, w), centre_position(screen_height, h), w, h};
}

// Linux windows and the browser have no application system menu: the keys
// 1, 2 and 4 zoom by that factor there. Other keys give 0.
constexpr int32_t zoom_factor_for_key(char key) {
    switch (key) {
        case '1': return 1;
        case '2': return 2;
        case '4': return 4;
        default: return 0;
    }
}
