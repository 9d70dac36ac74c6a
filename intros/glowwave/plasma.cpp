#include "plasma.h"

#include <cmath>
#include <cstring>

#include "plasma_lookup.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
// The AVX-512 lookup is compiled for those instructions alone (a target
// attribute) and chosen only where the processor reports them. Not in the
// 32-bit build: its eight vector registers cannot hold the tables, and its
// floor stays SSE2.
#include <immintrin.h>
#define PLASMA_AVX512_LOOKUP 1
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
    p.lookup = &plasma_choose_lookup(processor_features());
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

// The phase step: from the starting tick the phase becomes 1 on the first
// frame and then grows on every second frame.
static void plasma_advance_phase(plasma_state &p) {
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

// The next four pixels: from the four palette indices in the low bytes of v,
// which it takes out of v, so that v then holds the following indices in
// its low bytes. Called again on the same word, it gives the four after.
inline __m128i next_four_pixels(index_word &v, const uint32_t *colours) {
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
        p0 = next_four_pixels(low, colours);
        p1 = next_four_pixels(low, colours);
        p2 = next_four_pixels(high, colours);
        p3 = next_four_pixels(high, colours);
#else
        index_word w0, w1, w2, w3;
        std::memcpy(&w0, index + k, 4);
        std::memcpy(&w1, index + k + 4, 4);
        std::memcpy(&w2, index + k + 8, 4);
        std::memcpy(&w3, index + k + 12, 4);
        p0 = next_four_pixels(w0, colours);
        p1 = next_four_pixels(w1, colours);
        p2 = next_four_pixels(w2, colours);
        p3 = next_four_pixels(w3, colours);
#endif
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k), p0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 4), p1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 8), p2);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(frame + k + 12), p3);
    }
    draw_plain(frame + k, index + k, colours, pixels - k);
}
#endif

#if defined(PLASMA_AVX512_LOOKUP)
// Byte b of pixel 16 q + 4 L + r goes to byte 16 L + 4 q + r of the
// permuted indices (q, L, r in 0 ... 3): then the interleaving below, which
// works within each 128-bit lane, puts the pixels of its q-th store in order.
constexpr uint8_t lane_order_bytes[64] = {
    0, 1, 2, 3, 16, 17, 18, 19, 32, 33, 34, 35, 48, 49, 50, 51,  //
    4, 5, 6, 7, 20, 21, 22, 23, 36, 37, 38, 39, 52, 53, 54, 55,  //
    8, 9, 10, 11, 24, 25, 26, 27, 40, 41, 42, 43, 56, 57, 58, 59,  //
    12, 13, 14, 15, 28, 29, 30, 31, 44, 45, 46, 47, 60, 61, 62, 63,
};

#define PLASMA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The zero-masking forms with every lane on, here and below: the plain ones
// warn of an uninitialised value inside GCC 12's own header.
constexpr __mmask64 all_bytes = ~__mmask64{0};

// Byte `shift` / 8 of each of the 64 colours from `from` on.
PLASMA_AVX512 inline __m128i sixteen_bytes(const uint32_t *from, unsigned shift) {
    const __m512i v = _mm512_loadu_si512(from);
    return _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, v, shift));
}
PLASMA_AVX512 inline __m512i colour_bytes(const uint32_t *from, unsigned shift) {
    __m512i t = _mm512_zextsi128_si512(sixteen_bytes(from, shift));
    t = _mm512_inserti32x4(t, sixteen_bytes(from + 16, shift), 1);
    t = _mm512_inserti32x4(t, sixteen_bytes(from + 32, shift), 2);
    return _mm512_inserti32x4(t, sixteen_bytes(from + 48, shift), 3);
}

// Sixty-four pixels a step from byte permutes. The colours are split into
// three planes of 256 bytes (blue, green, red; the top byte of every colour
// is 0), each held in four registers of 64 entries. One two-register
// permute looks up an index's low seven bits in half a plane, and the
// index's top bit chooses the half. The looked-up blue and green bytes,
// then red and zero, are interleaved into words, and the words into pixels.
// Everything stays in registers (nothing on the stack: the 64-bit Windows
// compiler cannot align its stack for these registers).
PLASMA_AVX512 void draw_avx512_vbmi(uint32_t *frame, const uint8_t *index, const uint32_t *colours, size_t pixels) {
    __m512i plane[3][4];  // plane c (byte c of each colour), entries 64 q ... 64 q + 63
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < 4; ++q) plane[c][q] = colour_bytes(colours + 64 * q, 8 * c);
    const __m512i order = _mm512_loadu_si512(lane_order_bytes);
    const __m512i zero = _mm512_setzero_si512();
    size_t k = 0;
    for (; k + 64 <= pixels; k += 64) {
        const __m512i i = _mm512_maskz_permutexvar_epi8(all_bytes, order, _mm512_loadu_si512(index + k));
        const __mmask64 upper_half = _mm512_movepi8_mask(i);
        const __m512i b = _mm512_mask_blend_epi8(upper_half, _mm512_permutex2var_epi8(plane[0][0], i, plane[0][1]),
                                                 _mm512_permutex2var_epi8(plane[0][2], i, plane[0][3]));
        const __m512i g = _mm512_mask_blend_epi8(upper_half, _mm512_permutex2var_epi8(plane[1][0], i, plane[1][1]),
                                                 _mm512_permutex2var_epi8(plane[1][2], i, plane[1][3]));
        const __m512i r = _mm512_mask_blend_epi8(upper_half, _mm512_permutex2var_epi8(plane[2][0], i, plane[2][1]),
                                                 _mm512_permutex2var_epi8(plane[2][2], i, plane[2][3]));
        const __m512i bg_low = _mm512_unpacklo_epi8(b, g), bg_high = _mm512_unpackhi_epi8(b, g);
        const __m512i r_low = _mm512_unpacklo_epi8(r, zero), r_high = _mm512_unpackhi_epi8(r, zero);
        _mm512_storeu_si512(frame + k, _mm512_unpacklo_epi16(bg_low, r_low));
        _mm512_storeu_si512(frame + k + 16, _mm512_unpackhi_epi16(bg_low, r_low));
        _mm512_storeu_si512(frame + k + 32, _mm512_unpacklo_epi16(bg_high, r_high));
        _mm512_storeu_si512(frame + k + 48, _mm512_unpackhi_epi16(bg_high, r_high));
    }
    draw_plain(frame + k, index + k, colours, pixels - k);
}
#endif

// Constant-initialised: no guarded static, which would bring the C++
// runtime's exception support into the static Windows programs.
constexpr plasma_lookup lookups[] = {
    {"plain", draw_plain, 0, ""},
    {"unrolled", draw_unrolled, 0, ""},  // the browser's and arm64's (no vector lookup there)
#if defined(__SSE2__)
    // Part of every x86-64 processor; the 32-bit Windows build requires it.
    {"sse2", draw_sse2, feature_sse2, "SSE2"},
#endif
#if defined(PLASMA_AVX512_LOOKUP)
    {"avx512vbmi", draw_avx512_vbmi, feature_sse2 | feature_avx512bw | feature_avx512vbmi, "AVX-512 BW and VBMI"},
#endif
};
constexpr size_t lookup_count = sizeof lookups / sizeof lookups[0];
}  // namespace

plasma_lookup_list plasma_lookups() { return {lookups, lookup_count}; }

uint32_t processor_features() {
    uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
    // GCC's cpuid reading, done once by the runtime; AVX-512 counts only
    // where the operating system saves its registers (XCR0), which the
    // builtin checks too.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) features |= feature_sse2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) features |= feature_avx512bw;
    if (__builtin_cpu_supports("avx512vbmi")) features |= feature_avx512vbmi;
#endif
    return features;
}

const plasma_lookup &plasma_choose_lookup(uint32_t features) {
    const plasma_lookup *best = &lookups[0];  // the plain loop needs nothing
    for (const plasma_lookup &lookup : lookups)
        if ((lookup.needs & ~features) == 0) best = &lookup;
    return *best;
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
    plasma_render_with(*p.lookup, p, frame, width, height);
}

}  // namespace glowwave
