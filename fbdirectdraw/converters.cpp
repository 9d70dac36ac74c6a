#include "converters.h"

#include <bit>
#include <cstring>

#if defined(__MMX__)
#include <mmintrin.h>
#endif

namespace converter_paths {

namespace {

// Rows are walked as bytes: the pointers may be misaligned for their types,
// so nothing is read or written through a uint32_t or uint16_t lvalue.
const unsigned char *bytes_of(const uint32_t *source) {
    return reinterpret_cast<const unsigned char *>(source);
}

uint32_t load_pixel(const unsigned char *source) {
    uint32_t p;
    std::memcpy(&p, source, 4);
    return p;
}

constexpr bool little_endian = std::endian::native == std::endian::little;

// The per-pixel loops are unrolled by four: a handful of instructions per
// pixel, where the loop's own counting would otherwise be a third of the work.
#define PER_PIXEL_LOOP _Pragma("GCC unroll 4")

// The low `n` bytes of `value`, lowest first: one store where the processor
// keeps words that way.
template <size_t n>
void store_low_bytes(unsigned char *destination, uint32_t value) {
    if constexpr (little_endian) {
        std::memcpy(destination, &value, n);
    } else {
        for (size_t i = 0; i < n; ++i) destination[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// A 16-bit output pixel, low byte first.
void store_word(unsigned char *destination, uint32_t word) { store_low_bytes<2>(destination, word); }

constexpr uint32_t blue(uint32_t p) { return p & 0xFF; }
constexpr uint32_t green(uint32_t p) { return (p >> 8) & 0xFF; }
constexpr uint32_t red(uint32_t p) { return (p >> 16) & 0xFF; }

constexpr uint32_t rgb565_word(uint32_t p) {
    return ((red(p) & 0xF8) << 8) | ((green(p) & 0xFC) << 3) | (blue(p) >> 3);
}
constexpr uint32_t bgr565_word(uint32_t p) {
    return ((blue(p) & 0xF8) << 8) | ((green(p) & 0xFC) << 3) | (red(p) >> 3);
}
constexpr uint32_t rgb555_word(uint32_t p) {
    return ((red(p) & 0xF8) << 7) | ((green(p) & 0xF8) << 2) | (blue(p) >> 3);
}
constexpr uint32_t bgr555_word(uint32_t p) {
    return ((blue(p) & 0xF8) << 7) | ((green(p) & 0xF8) << 2) | (red(p) >> 3);
}

template <uint32_t (*word)(uint32_t)>
void words_per_pixel(const unsigned char *s, unsigned char *d, uint32_t count) {
    PER_PIXEL_LOOP
    for (uint32_t i = 0; i < count; ++i, s += 4, d += 2) store_word(d, word(load_pixel(s)));
}

// 3-byte output pixels: the low three bytes of word(p). Every pixel but the
// last is stored as four bytes, whose fourth the next pixel overwrites; the
// last stores three, so nothing past the row is written.
template <uint32_t (*word)(uint32_t)>
void triples_per_pixel(const unsigned char *s, unsigned char *d, uint32_t count) {
    if (count == 0) return;
    PER_PIXEL_LOOP
    for (uint32_t i = 1; i < count; ++i, s += 4, d += 3) store_low_bytes<4>(d, word(load_pixel(s)));
    store_low_bytes<3>(d, word(load_pixel(s)));
}

constexpr uint32_t bgr_bytes(uint32_t p) { return p; }  // B, G, R as they are
// (B << 16) | (G << 8) | R: bytes R, G, B, 0. Reversing the pixel's bytes
// and dropping the lowest (X) gives the same word in two instructions.
constexpr uint32_t rgb_bytes(uint32_t p) {
#if defined(__GNUC__)
    return __builtin_bswap32(p) >> 8;
#else
    return (blue(p) << 16) | (green(p) << 8) | red(p);
#endif
}

// Source bytes 0, 1, 2 (B, G, R) to output bytes 0, 1, 2.
void bytes_bgr_per_pixel(const unsigned char *s, unsigned char *d, uint32_t count) {
    triples_per_pixel<bgr_bytes>(s, d, count);
}

}  // namespace

void portable_rgb32(const uint32_t *source, uint8_t *destination, uint32_t count) {
    if (count) std::memcpy(destination, source, static_cast<size_t>(count) * 4);
}

void portable_bgr32(const uint32_t *source, uint8_t *destination, uint32_t count) {
    // The output word (B << 16) | (G << 8) | R: bytes R, G, B, 0.
    const unsigned char *s = bytes_of(source);
    PER_PIXEL_LOOP
    for (uint32_t i = 0; i < count; ++i, s += 4, destination += 4)
        store_low_bytes<4>(destination, rgb_bytes(load_pixel(s)));
}

void portable_rgb24(const uint32_t *source, uint8_t *destination, uint32_t count) {
    bytes_bgr_per_pixel(bytes_of(source), destination, count);
}

void portable_bgr24(const uint32_t *source, uint8_t *destination, uint32_t count) {
    // Source bytes 2, 1, 0 become output bytes 0, 1, 2.
    triples_per_pixel<rgb_bytes>(bytes_of(source), destination, count);
}

void portable_rgb565(const uint32_t *source, uint8_t *destination, uint32_t count) {
    words_per_pixel<rgb565_word>(bytes_of(source), destination, count);
}
void portable_bgr565(const uint32_t *source, uint8_t *destination, uint32_t count) {
    words_per_pixel<bgr565_word>(bytes_of(source), destination, count);
}
void portable_rgb555(const uint32_t *source, uint8_t *destination, uint32_t count) {
    words_per_pixel<rgb555_word>(bytes_of(source), destination, count);
}
void portable_bgr555(const uint32_t *source, uint8_t *destination, uint32_t count) {
    words_per_pixel<bgr555_word>(bytes_of(source), destination, count);
}

#if defined(__MMX__)

namespace {

__m64 load64(const unsigned char *p) {
    __m64 v;
    std::memcpy(&v, p, 8);
    return v;
}

void store64(unsigned char *p, __m64 v) { std::memcpy(p, &v, 8); }

// The block copy does nothing to its values, so a 32-bit build would move
// them through pairs of general registers; this keeps each in an MMX
// register, two pixels at a time, as designed. (x86-64 builds implement MMX
// code in SSE registers anyway, and copy 16 bytes at a time there.)
void in_mmx_register([[maybe_unused]] __m64 &v) {
#if defined(__i386__)
    asm("" : "+y"(v));
#endif
}

__m64 constant64(uint64_t v) {
    return _mm_set_pi32(static_cast<int>(v >> 32), static_cast<int>(v & 0xFFFFFFFFu));
}

// Each constant holds the same 32-bit value for both pixels of a register.
constexpr uint64_t mask_24 = 0x00FFFFFF00FFFFFFull;      // clears X
constexpr uint64_t mask_low_5 = 0x0000001F0000001Full;
constexpr uint64_t mask_green_6 = 0x0000FC000000FC00ull;
constexpr uint64_t mask_top_5 = 0x00F8000000F80000ull;   // red, or a channel shifted there
constexpr uint64_t mask_red_blue_5 = 0x00F800F800F800F8ull;
constexpr uint64_t mask_green_5 = 0x0000F8000000F800ull;

}  // namespace

void packed_copy(const uint32_t *source, uint8_t *destination, size_t byte_count) {
    const unsigned char *s = bytes_of(source);
    unsigned char *d = destination;
    for (size_t blocks = byte_count / 64; blocks; --blocks, s += 64, d += 64) {
        __m64 m0 = load64(s), m1 = load64(s + 8), m2 = load64(s + 16), m3 = load64(s + 24);
        __m64 m4 = load64(s + 32), m5 = load64(s + 40), m6 = load64(s + 48), m7 = load64(s + 56);
        in_mmx_register(m0), in_mmx_register(m1), in_mmx_register(m2), in_mmx_register(m3);
        in_mmx_register(m4), in_mmx_register(m5), in_mmx_register(m6), in_mmx_register(m7);
        store64(d, m0), store64(d + 8, m1), store64(d + 16, m2), store64(d + 24, m3);
        store64(d + 32, m4), store64(d + 40, m5), store64(d + 48, m6), store64(d + 56, m7);
    }
    for (size_t i = 0, rest = byte_count % 64; i < rest; ++i) d[i] = s[i];
    _mm_empty();
}

void packed_rgb24(const uint32_t *source, uint8_t *destination, uint32_t count) {
    const unsigned char *s = bytes_of(source);
    unsigned char *d = destination;
    const __m64 clear_x = constant64(mask_24);
    const __m64 zero = _mm_setzero_si64();
    for (uint32_t groups = count / 4; groups; --groups, s += 16, d += 12) {
        const __m64 p01 = _mm_and_si64(load64(s), clear_x);
        const __m64 p23 = _mm_and_si64(load64(s + 8), clear_x);
        // Bytes 0-7: B G R of pixel 0, B G R of pixel 1, B G of pixel 2.
        const __m64 p0 = _mm_unpacklo_pi32(p01, zero);
        const __m64 p1 = _mm_srli_si64(p01, 32);
        const __m64 low = _mm_or_si64(_mm_or_si64(p0, _mm_slli_si64(p1, 24)), _mm_slli_si64(p23, 48));
        // Bytes 8-11: R of pixel 2, then B G R of pixel 3.
        const __m64 p2 = _mm_unpacklo_pi32(p23, zero);
        const __m64 p3 = _mm_srli_si64(p23, 32);
        const uint32_t high =
            static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_or_si64(_mm_srli_si64(p2, 16), _mm_slli_si64(p3, 8))));
        store64(d, low);
        std::memcpy(d + 8, &high, 4);
    }
    bytes_bgr_per_pixel(s, d, count % 4);
    _mm_empty();
}

// Both 5-6-5 layouts: each output word is built from a low part, green and
// the channel at the bottom (the pixel shifted down by `shifts.bottom` and
// masked to 5 bits), at most 0x07FF and packed with signed saturation, and a
// high part, the top channel's 5 bits (the pixel shifted up by `shifts.top`)
// as the upper byte of the pixel's upper 16-bit half, packed to bytes with
// unsigned saturation; the two are ORed. The shifts are constants, so each
// layout's code has only its own shifts (none at all for a shift by 0).
template <packed_565_shifts shifts>
void packed_565(const uint32_t *source, uint8_t *destination, uint32_t count) {
    const unsigned char *s = bytes_of(source);
    unsigned char *d = destination;
    const __m64 low_5 = constant64(mask_low_5), green_6 = constant64(mask_green_6), top_5 = constant64(mask_top_5);
    const auto low = [&](__m64 p) {
        return _mm_or_si64(_mm_srli_pi32(_mm_and_si64(p, green_6), 5),
                           _mm_and_si64(_mm_srli_pi32(p, shifts.bottom), low_5));
    };
    const auto high = [&](__m64 p) {
        if constexpr (shifts.top != 0) p = _mm_slli_pi32(p, shifts.top);
        return _mm_and_si64(p, top_5);
    };
    for (uint32_t groups = count / 4; groups; --groups, s += 16, d += 8) {
        const __m64 p01 = load64(s), p23 = load64(s + 8);
        store64(d, _mm_or_si64(_mm_packs_pi32(low(p01), low(p23)), _mm_packs_pu16(high(p01), high(p23))));
    }
    for (uint32_t i = 0, rest = count % 4; i < rest; ++i, s += 4, d += 2) {
        const uint32_t p = load_pixel(s);
        store_word(d, ((p & 0xFC00) >> 5) | ((p >> shifts.bottom) & 0x1F) | (((p << shifts.top) & 0xF80000) >> 8));
    }
    _mm_empty();
}
template void packed_565<rgb565_shifts>(const uint32_t *, uint8_t *, uint32_t);
template void packed_565<bgr565_shifts>(const uint32_t *, uint8_t *, uint32_t);

// Both 5-5-5 layouts: red and blue are masked to their top 5 bits in the two
// 16-bit halves of each pixel, and one multiply-add moves each to its place
// and sums them; the multipliers decide which of the two goes on top. Green,
// already in place, is ORed in and the 32-bit lanes shifted down by 6.
//
// Groups of 8 pixels, software-pipelined: the first four pixels of the next
// group are loaded, masked and multiplied before the current group's results
// are stored. Nothing past the row's last pixel is loaded.
void packed_555(const uint32_t *source, uint8_t *destination, uint32_t count, uint64_t multipliers) {
    const unsigned char *s = bytes_of(source);
    unsigned char *d = destination;
    const __m64 red_blue_5 = constant64(mask_red_blue_5), green_5 = constant64(mask_green_5),
                mul = constant64(multipliers);
    uint32_t groups = count / 8;
    if (groups) {
        __m64 p0 = load64(s), p1 = load64(s + 8);
        __m64 a0 = _mm_madd_pi16(_mm_and_si64(p0, red_blue_5), mul);
        __m64 a1 = _mm_madd_pi16(_mm_and_si64(p1, red_blue_5), mul);
        for (;;) {
            const __m64 p2 = load64(s + 16), p3 = load64(s + 24);
            const __m64 a2 = _mm_madd_pi16(_mm_and_si64(p2, red_blue_5), mul);
            const __m64 a3 = _mm_madd_pi16(_mm_and_si64(p3, red_blue_5), mul);
            const __m64 w0 = _mm_srli_pi32(_mm_or_si64(a0, _mm_and_si64(p0, green_5)), 6);
            const __m64 w1 = _mm_srli_pi32(_mm_or_si64(a1, _mm_and_si64(p1, green_5)), 6);
            const __m64 w2 = _mm_srli_pi32(_mm_or_si64(a2, _mm_and_si64(p2, green_5)), 6);
            const __m64 w3 = _mm_srli_pi32(_mm_or_si64(a3, _mm_and_si64(p3, green_5)), 6);
            const __m64 out0 = _mm_packs_pi32(w0, w1), out1 = _mm_packs_pi32(w2, w3);
            s += 32;
            if (--groups) {
                p0 = load64(s), p1 = load64(s + 8);
                a0 = _mm_madd_pi16(_mm_and_si64(p0, red_blue_5), mul);
                a1 = _mm_madd_pi16(_mm_and_si64(p1, red_blue_5), mul);
            }
            store64(d, out0);
            store64(d + 8, out1);
            d += 16;
            if (!groups) break;
        }
    }
    // The rest with the same multipliers, one pixel at a time: the result is
    // the word of the layout the multipliers select.
    const uint32_t low_mul = static_cast<uint32_t>(multipliers & 0xFFFF);
    const uint32_t high_mul = static_cast<uint32_t>((multipliers >> 16) & 0xFFFF);
    for (uint32_t i = 0, rest = count % 8; i < rest; ++i, s += 4, d += 2) {
        const uint32_t p = load_pixel(s);
        store_word(d, (((p & 0xF8) * low_mul + ((p >> 16) & 0xF8) * high_mul) | (p & 0xF800)) >> 6);
    }
    _mm_empty();
}

#endif  // __MMX__

}  // namespace converter_paths

using namespace converter_paths;

// The six packed converters are the packed routines with their layout's
// constants; without MMX they are the per-pixel path.
#if defined(__MMX__)
void convert_rgb32(const uint32_t *source, uint8_t *destination, uint32_t count) {
    packed_copy(source, destination, static_cast<size_t>(count) * 4);
}
void convert_rgb24(const uint32_t *source, uint8_t *destination, uint32_t count) {
    packed_rgb24(source, destination, count);
}
void convert_rgb565(const uint32_t *source, uint8_t *destination, uint32_t count) {
    packed_565<rgb565_shifts>(source, destination, count);
}
void convert_bgr565(const uint32_t *source, uint8_t *destination, uint32_t count) {
    packed_565<bgr565_shifts>(source, destination, count);
}
void convert_rgb555(const uint32_t *source, uint8_t *destination, uint32_t count) {
    packed_555(source, destination, count, rgb555_multipliers);
}
void convert_bgr555(const uint32_t *source, uint8_t *destination, uint32_t count) {
    packed_555(source, destination, count, bgr555_multipliers);
}
#else
void convert_rgb32(const uint32_t *source, uint8_t *destination, uint32_t count) {
    portable_rgb32(source, destination, count);
}
void convert_rgb24(const uint32_t *source, uint8_t *destination, uint32_t count) {
    portable_rgb24(source, destination, count);
}
void convert_rgb565(const uint32_t *source, uint8_t *destination, uint32_t count) {
    portable_rgb565(source, destination, count);
}
void convert_bgr565(const uint32_t *source, uint8_t *destination, uint32_t count) {
    portable_bgr565(source, destination, count);
}
void convert_rgb555(const uint32_t *source, uint8_t *destination, uint32_t count) {
    portable_rgb555(source, destination, count);
}
void convert_bgr555(const uint32_t *source, uint8_t *destination, uint32_t count) {
    portable_bgr555(source, destination, count);
}
#endif

// Plain per-pixel routines on every processor.
void convert_bgr32(const uint32_t *source, uint8_t *destination, uint32_t count) {
    portable_bgr32(source, destination, count);
}
void convert_bgr24(const uint32_t *source, uint8_t *destination, uint32_t count) {
    portable_bgr24(source, destination, count);
}

pixel_converter choose_converter(uint32_t bits_per_pixel, uint32_t red_mask, uint32_t green_mask,
                                 uint32_t blue_mask) {
    static constexpr struct {
        uint32_t bits, red, green, blue;
        pixel_converter converter;
    } layouts[] = {
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, convert_rgb32},
        {32, 0x000000FF, 0x0000FF00, 0x00FF0000, convert_bgr32},
        {24, 0x00FF0000, 0x0000FF00, 0x000000FF, convert_rgb24},
        {24, 0x000000FF, 0x0000FF00, 0x00FF0000, convert_bgr24},
        {16, 0xF800, 0x07E0, 0x001F, convert_rgb565},
        {16, 0x001F, 0x07E0, 0xF800, convert_bgr565},
        {16, 0x7C00, 0x03E0, 0x001F, convert_rgb555},
        {16, 0x001F, 0x03E0, 0x7C00, convert_bgr555},
    };
    for (const auto &l : layouts)
        if (l.bits == bits_per_pixel && l.red == red_mask && l.green == green_mask && l.blue == blue_mask)
            return l.converter;
    return nullptr;
}
