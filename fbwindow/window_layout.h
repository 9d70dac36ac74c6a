#pragma once
#include <cstdint>

// Window arithmetic shared by the window layers, as pure functions.

// Position that centres a window of `size` on a screen of `screen` pixels:
// the difference halved by an arithmetic shift, so it rounds down and a
// window larger than the screen gets a negative position.
constexpr int32_t centre_position(int32_t screen, int32_t size) {
    return (screen - size) >> 1;
}

// System commands 1024 ... 1039 are zoom commands; the factor is the low three
// bits of the id, which gives 1, 2 and 4 for the menu's ids 1025, 1026, 1028.
constexpr bool is_zoom_command(uint32_t command) { return (command & ~0xFu) == 1024u; }
constexpr int32_t zoom_factor(uint32_t command) { return static_cast<int32_t>(command & 7u); }

inline constexpr uint32_t zoom_1_command = 1025;
inline constexpr uint32_t zoom_2_command = 1026;
inline constexpr uint32_t zoom_4_command = 1028;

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

// Linux windows have no application system menu: the keys 1, 2 and 4 give the
// zoom commands there. Other keys give 0.
constexpr uint32_t zoom_command_for_key(char key) {
    switch (key) {
        case '1': return zoom_1_command;
        case '2': return zoom_2_command;
        case '4': return zoom_4_command;
        default: return 0;
    }
}
