#include "plasma.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "plasma_field.h"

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

// The vector loops below work on blocks of this many values: a fixed count
// lets the compiler vectorise them without a scalar remainder, which it also
// does at -O2.
constexpr int32_t block = 8;

int32_t whole_blocks(int32_t n) { return (n + block - 1) / block * block; }

// pi in three parts. The first two have at least seven trailing zero bits,
// so k x part is exact for every k < 128 (arguments up to 115 have k <= 37),
// and t - k x pi_1 is exact too; the third part brings the sum to within
// 2e-45 of pi.
constexpr double pi_1 = 0x1.921fb54442d00p+1;
constexpr double pi_2 = 0x1.8469898cc5180p-47;
constexpr double pi_3 = -0x1.fc8f8cbb5bf6cp-96;
constexpr double one_over_pi = 0x1.45f306dc9c883p-2;
// Adding this rounds a non-negative value below 2^51 to an integer, which
// then stands in the low bits of the sum; taking it away again leaves the
// integer.
constexpr double round_shift = 0x1.8p52;

// The bits of a value as another type of the same size (std::bit_cast,
// which the web build's library lacks).
template <typename To, typename From>
To bits_as(From value) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &value, sizeof to);
    return to;
}

constexpr double inverse_factorial(int n) {
    double f = 1;  // exact up to 22!; 23! rounds, which moves 1 / 23! by 2e-39
    for (int i = 2; i <= n; ++i) f *= i;
    return 1 / f;
}

// sin r = r + r z (a0 + a1 z + ... + a10 z^10) with z = r^2: the Taylor
// series to r^23, which leaves out less than 1e-20 for |r| <= pi/2.
constexpr double sin_term(int i) { return (i % 2 ? 1 : -1) * inverse_factorial(2 * i + 3); }

// sin t for 0 <= t <= 115: t = k pi + r with |r| <= pi/2 and sin t =
// (-1)^k sin r. The series is summed in pairs (Estrin's scheme), which
// keeps the chains of dependent operations short, and the sign is set by a
// bit operation: no branch, so that loops over it vectorise.
inline double fast_sine(double t) {
    constexpr double a0 = sin_term(0), a1 = sin_term(1), a2 = sin_term(2), a3 = sin_term(3), a4 = sin_term(4),
                     a5 = sin_term(5), a6 = sin_term(6), a7 = sin_term(7), a8 = sin_term(8), a9 = sin_term(9),
                     a10 = sin_term(10);
    const double shifted = t * one_over_pi + round_shift;
    const double k = shifted - round_shift;
    const double r = ((t - k * pi_1) - k * pi_2) - k * pi_3;
    const double z = r * r, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double sum = (((a0 + a1 * z) + z2 * (a2 + a3 * z)) + z4 * ((a4 + a5 * z) + z2 * (a6 + a7 * z))) +
                       z8 * ((a8 + a9 * z) + z2 * a10);
    const double sin_r = r + r * z * sum;
    const uint64_t odd = bits_as<uint64_t>(shifted) & 1;  // k's lowest bit
    return bits_as<double>(bits_as<uint64_t>(sin_r) ^ odd << 63);
}

// Applies f to n values in blocks of a fixed size, which vectorise; the last,
// partial block goes through a copy padded with zeros.
template <typename F>
void by_blocks(double *out, const double *in, int32_t n, F f) {
    const auto one_block = [f](double *to, const double *from) {
        double result[block];
        for (int32_t j = 0; j < block; ++j) result[j] = f(from[j]);
        std::memcpy(to, result, sizeof result);
    };
    int32_t i = 0;
    for (; i + block <= n; i += block) one_block(out + i, in + i);
    if (i == n) return;
    double padded_in[block] = {}, padded_out[block];
    std::memcpy(padded_in, in + i, sizeof(double) * (n - i));
    one_block(padded_out, padded_in);
    std::memcpy(out + i, padded_out, sizeof(double) * (n - i));
}

double row_sine(int32_t y) { return std::sin(y * 0.03125) * 128; }

// The field value at (x, y) as the definition forms it, with std::sin and
// std::sqrt: the pixels whose approximate value is too close to an integer.
int32_t exact_value(int32_t x, int32_t y, int32_t width, int32_t height, double s1, double s3) {
    const double dx = x - width * 0.5;
    const double dy = y - height * 0.5;
    const double s2 = std::sin(std::sqrt(dx * dx + dy * dy) * 0.125) * 128;
    const double s4 = std::sin(std::sqrt(static_cast<double>(x * x + y * y)) * 0.125) * 128;
    return static_cast<int32_t>(((s1 + 128) + (s2 + 128) + (s3 + 128) + (s4 + 128)) * 0.5);
}

// What every row needs: the field and its low bytes, its size, the column
// pattern, the ring terms and the margin, and the count of pixels
// recomputed so far.
struct field_job {
    int32_t *field;
    uint8_t *index;  // the field's low bytes
    int32_t width, height;
    const double *columns;  // zero past the width up to a whole block, like the rings below
    ring_terms rings;
    double margin;
    int32_t recomputed = 0;
};

// Row y from the ring terms about the centre and about the corner by column.
// The sum is formed in the order of the definition.
void field_row(field_job &job, int32_t y, const double *centre, const double *corner) {
    const double s1 = row_sine(y);
    const double margin = job.margin;
    const double *columns = job.columns;
    int32_t values[frame_width];
    double off[frame_width];  // each value's distance to the nearest integer
    uint64_t flagged = 0;     // the sign bit set once a distance is below the margin
    const int32_t padded = whole_blocks(job.width);
    for (int32_t b = 0; b < padded; b += block)
        for (int32_t j = 0; j < block; ++j) {
            const int32_t x = b + j;
            const double v = ((s1 + 128) + (centre[x] + 128) + (columns[x] + 128) + (corner[x] + 128)) * 0.5;
            const double whole = static_cast<int32_t>(v);
            values[x] = static_cast<int32_t>(whole);
            const double above = v - whole;  // exact
            off[x] = std::min(above, 1 - above);
            flagged |= bits_as<uint64_t>(off[x] - margin);
        }
    if (flagged >> 63)
        for (int32_t x = 0; x < job.width; ++x)
            if (off[x] < margin) {
                values[x] = exact_value(x, y, job.width, job.height, s1, columns[x]);
                ++job.recomputed;
            }
    std::memcpy(job.field + y * job.width, values, sizeof(int32_t) * job.width);
    // The low bytes while the row is at hand, not from the whole field again.
    uint8_t *index = job.index + y * job.width;
    for (int32_t x = 0; x < job.width; ++x) index[x] = static_cast<uint8_t>(values[x]);
}

// The corner's ring terms of row y (x^2 + y^2 is an integer sum).
void corner_rings(const field_job &job, double *out, int32_t y) {
    double squared[frame_width];
    const int32_t padded = whole_blocks(job.width);
    for (int32_t b = 0; b < padded; b += block)
        for (int32_t j = 0; j < block; ++j) {
            const int32_t x = b + j;
            squared[x] = x * x + y * y;
        }
    job.rings(out, squared, job.width);
}

// Any size: the centre may fall between pixels, so both ring terms are
// computed for every pixel.
void field_any_size(field_job &job) {
    const double cx = job.width * 0.5;
    const double cy = job.height * 0.5;
    double squared[frame_width], centre[frame_width] = {}, corner[frame_width] = {};
    for (int32_t y = 0; y < job.height; ++y) {
        const double dy = y - cy;
        for (int32_t x = 0; x < job.width; ++x) {
            const double dx = x - cx;
            squared[x] = dx * dx + dy * dy;
        }
        job.rings(centre, squared, job.width);
        corner_rings(job, corner, y);
        field_row(job, y, centre, corner);
    }
}

// Even sizes: the centre (cx, cy) is a pixel, so the centre's ring terms at a
// distance of (j, m) pixels are the corner's at pixel (j, m), and they repeat
// in all four quadrants. Row m of the corner's terms (m <= cy) therefore also
// gives the centre's terms of the rows cy - m and cy + m. Rows are made in
// groups of four from one pair (m, n = cy - m):
//   row n:      centre terms of row m,  corner terms of row n
//   row m:      centre terms of row n,  corner terms of row m
//   row cy + m: centre terms of row m,  its own corner terms
//   row cy + n: centre terms of row n,  its own corner terms
// m from 0 to cy / 2 reaches every row once, with one ring term a pixel
// instead of two.
void field_even_size(field_job &job) {
    const int32_t width = job.width;
    const int32_t cx = width / 2;
    const int32_t cy = job.height / 2;
    double rings_m[frame_width] = {}, rings_n[frame_width] = {}, rings_own[frame_width] = {};
    double centre_m[frame_width] = {}, centre_n[frame_width] = {};
    // The centre's terms of a row by column from the corner's terms by
    // distance in columns from the centre column.
    const auto mirror = [width, cx](double *centre, const double *by_distance) {
        for (int32_t x = 0; x < width; ++x) centre[x] = by_distance[x < cx ? cx - x : x - cx];
    };
    for (int32_t m = 0; m <= cy / 2; ++m) {
        const int32_t n = cy - m;
        corner_rings(job, rings_m, m);
        mirror(centre_m, rings_m);
        const double *at_n = rings_m, *centre_at_n = centre_m;
        if (n != m) {
            corner_rings(job, rings_n, n);
            mirror(centre_n, rings_n);
            at_n = rings_n;
            centre_at_n = centre_n;
        }
        field_row(job, n, centre_m, at_n);
        if (n != m) field_row(job, m, centre_at_n, rings_m);
        // m = 0: rows cy + 0 and cy + cy are row n and past the end.
        if (m == 0) continue;
        corner_rings(job, rings_own, cy + m);
        field_row(job, cy + m, centre_m, rings_own);
        if (n != m) {
            corner_rings(job, rings_own, cy + n);
            field_row(job, cy + n, centre_at_n, rings_own);
        }
    }
}

}  // namespace

void fast_sines(double *out, const double *t, int32_t n) { by_blocks(out, t, n, fast_sine); }

void fast_rings(double *rings, const double *squared_distances, int32_t n) {
    by_blocks(rings, squared_distances, n, [](double squared) { return fast_sine(std::sqrt(squared) * 0.125) * 128; });
}

int32_t plasma_field_from(plasma_state &p, int32_t width, int32_t height, ring_terms rings, double margin) {
    if (width <= 0 || height <= 0) return 0;
    // The column pattern is the same in every row.
    double columns[frame_width] = {};
    for (int32_t x = 0; x < width; ++x) columns[x] = std::sin(x * 0.0625) * 128;
    field_job job{p.plasma_field, p.plasma_index, width, height, columns, rings, margin};
    if (width % 2 == 0 && height % 2 == 0)
        field_even_size(job);
    else
        field_any_size(job);
    return job.recomputed;
}

void plasma_init_field(plasma_state &p, int32_t width, int32_t height) {
    plasma_field_from(p, width, height, fast_rings, field_margin);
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
