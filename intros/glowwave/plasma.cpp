#include "plasma.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
// SSE2 is part of every x86-64 processor: no run-time check is needed.
#include <emmintrin.h>
#endif

namespace glowwave {

void plasma_init_palette(plasma_state &p) {
    for (int i = 0; i < 256; ++i) {
        // 3.1415, a little less than pi: the table does not close seamlessly.
        const double a = i * 3.1415;
        const auto channel = [a](double rate) { return static_cast<uint32_t>(std::sin(a * rate) * 128 + 128); };
        p.plasma_palette[i] = channel(0.03125) * 65536 + channel(0.015625) * 256 + channel(0.0078125);
    }
}

namespace {

// The ring pattern at an integer squared distance d from its centre:
// sin(sqrt(d) / 8) x 128.
double ring(int32_t squared_distance) {
    return std::sin(std::sqrt(static_cast<double>(squared_distance)) * 0.125) * 128;
}

// One row of the field from its four terms: the row's own sine s1, the
// centre's rings by distance in columns from the centre column cx, the
// column pattern and the corner's rings by column. The sum is formed in the
// order of the definition, so each value is the same to the last bit.
void field_row(int32_t *out, int32_t width, int32_t cx, double s1, const double *centre_rings,
               const double *columns, const double *corner_rings) {
    for (int32_t x = 0; x < width; ++x) {
        const double s2 = centre_rings[x < cx ? cx - x : x - cx];
        out[x] = static_cast<int32_t>(((s1 + 128) + (s2 + 128) + (columns[x] + 128) + (corner_rings[x] + 128)) * 0.5);
    }
}

double row_sine(int32_t y) { return std::sin(y * 0.03125) * 128; }

// Any size: the centre may fall between pixels, so both rings are computed
// for every pixel.
void field_any_size(int32_t *field, int32_t width, int32_t height, const double *columns) {
    const double cx = width * 0.5;
    const double cy = height * 0.5;
    double centre_rings[frame_width], corner_rings[frame_width];
    for (int32_t y = 0; y < height; ++y) {
        const double dy = y - cy;
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - cx;
            // Rings about the centre and about the top-left corner; the
            // corner's x^2 + y^2 is an integer sum.
            centre_rings[x] = std::sin(std::sqrt(dx * dx + dy * dy) * 0.125) * 128;
            corner_rings[x] = ring(x * x + y * y);
        }
        // Indexed by column here, so the centre column is 0.
        int32_t *out = field + y * width;
        const double s1 = row_sine(y);
        for (int32_t x = 0; x < width; ++x)
            out[x] = static_cast<int32_t>(((s1 + 128) + (centre_rings[x] + 128) + (columns[x] + 128) +
                                           (corner_rings[x] + 128)) *
                                          0.5);
    }
}

// Even sizes: the centre (cx, cy) is a pixel, so the centre's rings at a
// distance of (j, m) pixels are the corner's rings at pixel (j, m), and
// they repeat in all four quadrants. Row m of the corner's rings (m <= cy)
// therefore also gives the centre's rings of the rows cy - m and cy + m.
// Rows are made in groups of four from one pair (m, n = cy - m):
//   row n:      centre rings of row m,  corner rings of row n
//   row m:      centre rings of row n,  corner rings of row m
//   row cy + m: centre rings of row m,  its own corner rings
//   row cy + n: centre rings of row n,  its own corner rings
// m from 0 to cy / 2 reaches every row once, with one ring evaluation a
// pixel instead of two.
void field_even_size(int32_t *field, int32_t width, int32_t height, const double *columns) {
    const int32_t cx = width / 2;
    const int32_t cy = height / 2;
    double rings_m[frame_width], rings_n[frame_width], rings_own[frame_width];
    const auto corner_rings_of_row = [width](double *out, int32_t y) {
        for (int32_t x = 0; x < width; ++x) out[x] = ring(x * x + y * y);
    };
    const auto make_row = [&](int32_t y, const double *centre_rings, const double *corner_rings) {
        field_row(field + y * width, width, cx, row_sine(y), centre_rings, columns, corner_rings);
    };
    for (int32_t m = 0; m <= cy / 2; ++m) {
        const int32_t n = cy - m;
        corner_rings_of_row(rings_m, m);
        const double *at_n = rings_m;
        if (n != m) {
            corner_rings_of_row(rings_n, n);
            at_n = rings_n;
        }
        make_row(n, rings_m, at_n);
        if (n != m) make_row(m, at_n, rings_m);
        // m = 0: rows cy + 0 and cy + cy are row n and past the end.
        if (m == 0) continue;
        corner_rings_of_row(rings_own, cy + m);
        make_row(cy + m, rings_m, rings_own);
        if (n != m) {
            corner_rings_of_row(rings_own, cy + n);
            make_row(cy + n, at_n, rings_own);
        }
    }
}

}  // namespace

void plasma_init_field(plasma_state &p, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // The column pattern is the same in every row.
    double columns[frame_width];
    for (int32_t x = 0; x < width; ++x) columns[x] = std::sin(x * 0.0625) * 128;
    if (width % 2 == 0 && height % 2 == 0)
        field_even_size(p.plasma_field, width, height, columns);
    else
        field_any_size(p.plasma_field, width, height, columns);
    const int32_t pixels = width * height;
    for (int32_t k = 0; k < pixels; ++k) p.plasma_index[k] = static_cast<uint8_t>(p.plasma_field[k]);
}

void plasma_advance_phase(plasma_state &p) {
    if (p.plasma_tick > 0) {
        p.plasma_tick = 0;
        ++p.plasma_phase;
    } else {
        ++p.plasma_tick;
    }
}

namespace {

#if defined(__x86_64__)
// Drops the two lowest bytes of v. The empty asm statement hides the
// shifted value from the optimiser, which then takes each pair of indices
// from the low and high byte of one register; otherwise it shifts a fresh
// copy of the whole word for every byte, a third more instructions in the
// loop below.
inline void next_two(uint64_t &v) {
    v >>= 16;
    __asm__("" : "+r"(v));
}

// Four pixels from the four palette indices in the low bytes of v; v then
// holds the next indices in its low bytes.
inline __m128i four_pixels(uint64_t &v, const uint32_t *colours) {
    const uint32_t i0 = v & 0xFF, i1 = (v >> 8) & 0xFF;
    next_two(v);
    const uint32_t i2 = v & 0xFF, i3 = (v >> 8) & 0xFF;
    next_two(v);
    const __m128i c0 = _mm_cvtsi32_si128(static_cast<int>(colours[i0]));
    const __m128i c1 = _mm_cvtsi32_si128(static_cast<int>(colours[i1]));
    const __m128i c2 = _mm_cvtsi32_si128(static_cast<int>(colours[i2]));
    const __m128i c3 = _mm_cvtsi32_si128(static_cast<int>(colours[i3]));
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(c0, c1), _mm_unpacklo_epi32(c2, c3));
}
#endif

// frame[k] = colours[index[k]] for every pixel. With SSE2 sixteen pixels a
// step, written four at a time; the rest, and builds without SSE2, one by
// one.
void draw_indexed(uint32_t *frame, const uint8_t *index, const uint32_t *colours, size_t pixels) {
    size_t k = 0;
#if defined(__x86_64__)
    for (; k + 16 <= pixels; k += 16) {
        uint64_t low, high;
        std::memcpy(&low, index + k, 8);
        std::memcpy(&high, index + k + 8, 8);
        const __m128i p0 = four_pixels(low, colours);
        const __m128i p1 = four_pixels(low, colours);
        const __m128i p2 = four_pixels(high, colours);
        const __m128i p3 = four_pixels(high, colours);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k), p0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 4), p1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 8), p2);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 12), p3);
    }
#endif
    for (; k < pixels; ++k) frame[k] = colours[index[k]];
}

}  // namespace

void plasma_render(plasma_state &p, uint32_t *frame, int32_t width, int32_t height) {
    plasma_advance_phase(p);
    // The palette turned by the phase, once a frame: entry i is the colour
    // of every pixel whose field value has the low byte i,
    // palette[(field + phase) mod 256].
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = p.plasma_palette[(i + p.plasma_phase) & 0xFF];
    draw_indexed(frame, p.plasma_index, colours, static_cast<size_t>(width) * static_cast<size_t>(height));
}

}  // namespace glowwave
