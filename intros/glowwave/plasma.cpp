#include "plasma.h"

#include <cmath>
#include <cstring>

#include "plasma_lookup.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
// The AVX2 and AVX-512 lookups are compiled for those instructions alone
// (target attributes) and used only where the processor reports them.
#include <immintrin.h>
#define PLASMA_WIDE_LOOKUPS 1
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

void plasma_init_field(plasma_state &p, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    const auto ring = [](double squared) { return std::sin(std::sqrt(squared) * 0.125) * 128; };
    // The ring about the corner at every pixel; it is the same at (x, y) and
    // (y, x), so below the diagonal it is copied. With even sizes the centre
    // is a pixel, and the ring about it at (x, y) is the corner's at
    // (|x - cx|, |y - cy|); otherwise it lies between pixels and is computed.
    double *const corner = p.plasma_corner;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            corner[y * width + x] =
                x < y && y < width ? corner[x * width + y] : ring(static_cast<double>(x * x + y * y));
    const bool centre_on_pixel = width % 2 == 0 && height % 2 == 0;
    double columns[frame_width];
    for (int32_t x = 0; x < width; ++x) columns[x] = std::sin(x * 0.0625) * 128;
    for (int32_t y = 0; y < height; ++y) {
        const double s1 = std::sin(y * 0.03125) * 128;
        const double dy = y - height * 0.5;
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - width * 0.5;
            const double s2 = centre_on_pixel ? corner[static_cast<int32_t>(std::fabs(dy)) * width +
                                                       static_cast<int32_t>(std::fabs(dx))]
                                              : ring(dx * dx + dy * dy);
            const double s3 = columns[x];
            const double s4 = corner[y * width + x];
            const int32_t v = static_cast<int32_t>(((s1 + 128) + (s2 + 128) + (s3 + 128) + (s4 + 128)) * 0.5);
            p.plasma_field[y * width + x] = v;
            p.plasma_index[y * width + x] = static_cast<uint8_t>(v);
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

namespace {

void draw_plain(uint32_t *frame, const uint8_t *index, const uint32_t *colours, size_t pixels) {
    for (size_t k = 0; k < pixels; ++k) frame[k] = colours[index[k]];
}

// Sixteen pixels a step through two pointers, so that every load and store
// of a step is at a fixed offset from them. Plain C++, for the builds with
// no vector lookup: in WebAssembly (which has no gather and no byte permute
// wide enough for 256 entries) each access becomes one instruction with an
// immediate offset, where the loop above recomputes every address from the
// index; 0.106 against 0.171 ms a 640 x 480 frame in headless Chromium.
void draw_unrolled(uint32_t *frame, const uint8_t *index, const uint32_t *colours, size_t pixels) {
    const uint8_t *in = index;
    const uint8_t *const end = index + (pixels & ~size_t{15});
    uint32_t *out = frame;
    for (; in != end; in += 16, out += 16)
        for (int j = 0; j < 16; ++j) out[j] = colours[in[j]];
    draw_plain(out, in, colours, pixels & 15);
}

#if defined(__SSE2__)
// The widest word a general register holds.
#if defined(__x86_64__)
using index_word = uint64_t;
#else
using index_word = uint32_t;
#endif

// Drops the two lowest bytes of v. The empty asm statement hides the
// shifted value from the optimiser, which then takes each pair of indices
// from the low and high byte of one register; otherwise it shifts a fresh
// copy of the whole word for every byte, a third more instructions in the
// loop below.
// Warning: a compiler-specific trick that only steers code generation;
// check the generated loop (and the benchmark) when changing compilers.
inline void next_two(index_word &v) {
    v >>= 16;
    __asm__("" : "+r"(v));
}

// Four pixels from the four palette indices in the low bytes of v; v then
// holds the next indices in its low bytes.
inline __m128i four_pixels(index_word &v, const uint32_t *colours) {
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

// Sixteen pixels a step, written four at a time; the rest one by one. The
// index words are named variables, not an array: an array is kept in memory
// and the loop then runs at half the speed.
void draw_sse2(uint32_t *frame, const uint8_t *index, const uint32_t *colours, size_t pixels) {
    size_t k = 0;
    for (; k + 16 <= pixels; k += 16) {
        __m128i p0, p1, p2, p3;
#if defined(__x86_64__)
        index_word low, high;
        std::memcpy(&low, index + k, 8);
        std::memcpy(&high, index + k + 8, 8);
        p0 = four_pixels(low, colours);
        p1 = four_pixels(low, colours);
        p2 = four_pixels(high, colours);
        p3 = four_pixels(high, colours);
#else
        index_word w0, w1, w2, w3;
        std::memcpy(&w0, index + k, 4);
        std::memcpy(&w1, index + k + 4, 4);
        std::memcpy(&w2, index + k + 8, 4);
        std::memcpy(&w3, index + k + 12, 4);
        p0 = four_pixels(w0, colours);
        p1 = four_pixels(w1, colours);
        p2 = four_pixels(w2, colours);
        p3 = four_pixels(w3, colours);
#endif
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k), p0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 4), p1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 8), p2);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 12), p3);
    }
    draw_plain(frame + k, index + k, colours, pixels - k);
}
#endif

#if defined(PLASMA_WIDE_LOOKUPS)
// Eight pixels a gather.
__attribute__((target("avx2"))) void draw_avx2(uint32_t *frame, const uint8_t *index, const uint32_t *colours,
                                                size_t pixels) {
    size_t k = 0;
    const int *table = reinterpret_cast<const int *>(colours);
    for (; k + 32 <= pixels; k += 32) {
        for (size_t q = 0; q < 32; q += 8) {
            const __m256i i = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(index + k + q)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(frame + k + q), _mm256_i32gather_epi32(table, i, 4));
        }
    }
    draw_plain(frame + k, index + k, colours, pixels - k);
}

// Sixty-four pixels a step from byte permutes: the colours as four planes of
// 256 bytes (byte c of every colour in plane c), each held in four
// registers; one permute of two registers looks up an index's low seven
// bits in half a plane, its top bit chooses the half. Interleaving the four
// looked-up planes gives the pixels, each 128-bit lane by itself; the
// indices are put in the order that makes those lanes come out in pixel
// order: byte 16 L + 4 q + r of the permuted indices is pixel 16 q + 4 L + r,
// which lands in lane L of the q-th register stored.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void draw_avx512_vbmi(uint32_t *frame, const uint8_t *index,
                                                                             const uint32_t *colours,
                                                                             size_t pixels) {
    alignas(64) uint8_t planes[4][256];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c) planes[c][i] = static_cast<uint8_t>(colours[i] >> (8 * c));
    __m512i table[4][4];  // plane c, entries 64 q ... 64 q + 63
    for (int c = 0; c < 4; ++c)
        for (int q = 0; q < 4; ++q) table[c][q] = _mm512_load_si512(planes[c] + 64 * q);
    alignas(64) uint8_t order_bytes[64];
    for (int lane = 0; lane < 4; ++lane)
        for (int q = 0; q < 4; ++q)
            for (int r = 0; r < 4; ++r) order_bytes[16 * lane + 4 * q + r] = static_cast<uint8_t>(16 * q + 4 * lane + r);
    const __m512i order = _mm512_load_si512(order_bytes);
    size_t k = 0;
    for (; k + 64 <= pixels; k += 64) {
        // The zero-masking form with every lane on: the plain one warns of
        // an uninitialised value inside GCC 12's own header.
        const __m512i i = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, _mm512_loadu_si512(index + k));
        const __mmask64 upper_half = _mm512_movepi8_mask(i);
        __m512i plane[4];
        for (int c = 0; c < 4; ++c)
            plane[c] = _mm512_mask_blend_epi8(upper_half, _mm512_permutex2var_epi8(table[c][0], i, table[c][1]),
                                              _mm512_permutex2var_epi8(table[c][2], i, table[c][3]));
        const __m512i low01 = _mm512_unpacklo_epi8(plane[0], plane[1]);
        const __m512i high01 = _mm512_unpackhi_epi8(plane[0], plane[1]);
        const __m512i low23 = _mm512_unpacklo_epi8(plane[2], plane[3]);
        const __m512i high23 = _mm512_unpackhi_epi8(plane[2], plane[3]);
        _mm512_storeu_si512(frame + k, _mm512_unpacklo_epi16(low01, low23));
        _mm512_storeu_si512(frame + k + 16, _mm512_unpackhi_epi16(low01, low23));
        _mm512_storeu_si512(frame + k + 32, _mm512_unpacklo_epi16(high01, high23));
        _mm512_storeu_si512(frame + k + 48, _mm512_unpackhi_epi16(high01, high23));
    }
    draw_plain(frame + k, index + k, colours, pixels - k);
}
#endif

}  // namespace

// The table is filled anew on every call: a function-local static made once
// would need the C++ runtime's guarded initialisation, which brings its
// exception support into the static Windows programs.
namespace {
plasma_lookup lookups[5];
}  // namespace

plasma_lookup_list plasma_lookups() {
    size_t n = 0;
    lookups[n++] = {"plain", draw_plain, true};
    lookups[n++] = {"unrolled", draw_unrolled, true};
#if defined(PLASMA_WIDE_LOOKUPS)
    __builtin_cpu_init();
    // The gather measured slower than the SSE2 loop (5.7 against 3.2
    // clears of the frame on a Zen 3 processor), so it comes before it.
    lookups[n++] = {"avx2", draw_avx2, __builtin_cpu_supports("avx2") != 0};
#endif
#if defined(__SSE2__)
    // Part of every x86-64 processor; the 32-bit Windows build requires it.
    lookups[n++] = {"sse2", draw_sse2, true};
#endif
#if defined(PLASMA_WIDE_LOOKUPS)
    lookups[n++] = {"avx512vbmi", draw_avx512_vbmi,
                    __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")};
#endif
    return {lookups, n};
}

const plasma_lookup &plasma_chosen_lookup() {
    const plasma_lookup *best = nullptr;
    for (const plasma_lookup &lookup : plasma_lookups())
        if (lookup.runs_here) best = &lookup;
    return *best;  // the plain loop always runs
}

void plasma_render_with(const plasma_lookup &lookup, plasma_state &p, uint32_t *frame, int32_t width,
                        int32_t height) {
    plasma_advance_phase(p);
    // The palette turned by the phase, once a frame: entry i is the colour
    // of every pixel whose field value has the low byte i,
    // palette[(field + phase) mod 256].
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = p.plasma_palette[(i + p.plasma_phase) & 0xFF];
    lookup.draw(frame, p.plasma_index, colours, static_cast<size_t>(width) * static_cast<size_t>(height));
}

void plasma_render(plasma_state &p, uint32_t *frame, int32_t width, int32_t height) {
    plasma_render_with(plasma_chosen_lookup(), p, frame, width, height);
}

}  // namespace glowwave
