#include "png_writer.h"

#include <libdeflate.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>
#include <new>

namespace {

void put32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A chunk whose `length` data bytes already lie after its 8-byte head at
// `chunk`: fills in the length, the type and the CRC (of type and data).
// Returns the end of the chunk.
uint8_t *seal_chunk(uint8_t *chunk, const char type[4], uint32_t length) {
    put32(chunk, length);
    std::memcpy(chunk + 4, type, 4);
    put32(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, 4 + static_cast<size_t>(length)));
    return chunk + 12 + length;
}

// R, G, B of `width` pixels from `in` at `out`.
void rgb_row(uint8_t *out, const uint32_t *in, int32_t width) {
    int32_t x = 0;
#ifdef __SSE2__
    // Four pixels at a time: swap R and B in each 32-bit lane, close up the
    // 64-bit lanes to six bytes each, then the two halves to twelve. All
    // but the row's last four go out in one 16-byte store whose last four
    // bytes the next store overwrites.
    const __m128i low_byte = _mm_set1_epi32(0xff), middle_byte = _mm_set1_epi32(0xff00);
    const __m128i first_rgb = _mm_set1_epi64x(0xffffff), second_rgb = _mm_set1_epi64x(0xffffff000000);
    const __m128i low_half = _mm_setr_epi32(-1, -1, 0, 0);
    const auto four = [&](const uint32_t *p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i rgb0 = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low_byte), 16),
                                                       _mm_and_si128(v, middle_byte)),
                                          _mm_and_si128(_mm_srli_epi32(v, 16), low_byte));
        const __m128i six = _mm_or_si128(_mm_and_si128(rgb0, first_rgb),
                                         _mm_and_si128(_mm_srli_epi64(rgb0, 8), second_rgb));
        return _mm_or_si128(_mm_and_si128(six, low_half), _mm_srli_si128(_mm_andnot_si128(low_half, six), 2));
    };
    for (; x + 8 <= width; x += 4, out += 12) _mm_storeu_si128(reinterpret_cast<__m128i *>(out), four(in + x));
    if (x + 4 <= width) {
        const __m128i twelve = four(in + x);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), twelve);
        const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(twelve, 8)));
        std::memcpy(out + 8, &last, 4);
        x += 4;
        out += 12;
    }
#endif
    for (; x < width; ++x, out += 3) {
        out[0] = static_cast<uint8_t>(in[x] >> 16);
        out[1] = static_cast<uint8_t>(in[x] >> 8);
        out[2] = static_cast<uint8_t>(in[x]);
    }
}

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t ihdr_length = 13;

}  // namespace

png_encoder::png_encoder() : compressor_(libdeflate_alloc_compressor(png_compression_level)) {}

png_encoder::~png_encoder() { libdeflate_free_compressor(compressor_); }

const byte_buffer &png_encoder::encode(const uint32_t *frame, int32_t width, int32_t height) {
    file_.clear();
    if (!compressor_ || width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24)) return file_;
    const size_t stride = static_cast<size_t>(width) * 3 + 1;
    try {
        rows_.resize(stride * static_cast<size_t>(height));
        // Each row: filter type 0 (none), then R, G, B of each pixel. No
        // filters: these frames are flat colours and palette ramps, where
        // filtering only hides the runs and makes the files larger.
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *out = rows_.data() + static_cast<size_t>(y) * stride;
            const uint32_t *in = frame + static_cast<size_t>(y) * static_cast<size_t>(width);
            *out = 0;
            rgb_row(out + 1, in, width);
        }
        const size_t bound = libdeflate_zlib_compress_bound(compressor_, rows_.size());
        if (bound > 0x7fffffff) return file_;
        file_.resize(sizeof signature + (12 + ihdr_length) + 12 + bound + 12);
    } catch (const std::bad_alloc &) {
        file_.clear();
        return file_;
    }
    uint8_t *p = file_.data();
    std::memcpy(p, signature, sizeof signature);
    p += sizeof signature;

    uint8_t *ihdr = p + 8;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;   // bits per sample
    ihdr[9] = 2;   // colour type: RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // filter method 0
    ihdr[12] = 0;  // not interlaced
    p = seal_chunk(p, "IHDR", ihdr_length);

    // Room for the data up to the IDAT's CRC and the IEND chunk after it.
    const size_t packed = libdeflate_zlib_compress(compressor_, rows_.data(), rows_.size(), p + 8,
                                                   file_.size() - static_cast<size_t>(p + 8 - file_.data()) - 16);
    if (packed == 0) {
        file_.clear();
        return file_;
    }
    p = seal_chunk(p, "IDAT", static_cast<uint32_t>(packed));
    p = seal_chunk(p, "IEND", 0);
    file_.resize(static_cast<size_t>(p - file_.data()));
    return file_;
}
