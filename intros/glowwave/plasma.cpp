#include "plasma.h"

#include <cmath>

namespace glowwave {

void plasma_init_palette(plasma_state &p) {
    for (int i = 0; i < 256; ++i) {
        // 3.1415, a little less than pi: the table does not close seamlessly.
        const double a = i * 3.1415;
        const auto channel = [a](double rate) { return static_cast<uint32_t>(std::sin(a * rate) * 128 + 128); };
        p.plasma_palette[i] = channel(0.03125) * 65536 + channel(0.015625) * 256 + channel(0.0078125);
    }
}

void plasma_init_field(plasma_state &p, int32_t width, int32_t height) {
    const double cx = width * 0.5;
    const double cy = height * 0.5;
    // The column pattern is the same in every row.
    double s3[frame_width];
    for (int32_t x = 0; x < width; ++x) s3[x] = std::sin(x * 0.0625) * 128;
    int32_t *out = p.plasma_field;
    for (int32_t y = 0; y < height; ++y) {
        const double s1 = std::sin(y * 0.03125) * 128;
        const double dy = y - cy;
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - cx;
            // Rings about the centre and about the top-left corner; the
            // corner's x^2 + y^2 is an integer sum.
            const double s2 = std::sin(std::sqrt(dx * dx + dy * dy) * 0.125) * 128;
            const double s4 = std::sin(std::sqrt(static_cast<double>(x * x + y * y)) * 0.125) * 128;
            *out++ = static_cast<int32_t>(((s1 + 128) + (s2 + 128) + (s3[x] + 128) + (s4 + 128)) * 0.5);
        }
    }
}

void plasma_advance_phase(plasma_state &p) {
    if (p.plasma_tick > 0) {
        p.plasma_tick = 0;
        ++p.plasma_phase;
    } else {
        ++p.plasma_tick;
    }
}

void plasma_render(plasma_state &p, uint32_t *frame, int32_t width, int32_t height) {
    plasma_advance_phase(p);
    const uint32_t phase = p.plasma_phase;
    const uint32_t *palette = p.plasma_palette;
    const int32_t *field = p.plasma_field;
    const int32_t pixels = width * height;
    for (int32_t k = 0; k < pixels; ++k) frame[k] = palette[(static_cast<uint32_t>(field[k]) + phase) & 0xFF];
}

}  // namespace glowwave
