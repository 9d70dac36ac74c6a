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

// The row filters 1 ... 4 (Sub, Up, Average, Paeth; a: the byte one pixel
// to the left, b: the byte above, c: the byte above a; 0 outside the image)
// of the row `x` over the row `up`, each into its own row of n bytes at
// out + (f - 1) x n.
constexpr size_t bpp = 3;  // bytes per pixel

void filter_rows(uint8_t *out, const uint8_t *x, const uint8_t *up, size_t n) {
    uint8_t *sub = out, *upf = out + n, *average = out + 2 * n, *paeth = out + 3 * n;
    for (size_t i = 0; i < bpp; ++i) {
        sub[i] = x[i];
        upf[i] = static_cast<uint8_t>(x[i] - up[i]);
        average[i] = static_cast<uint8_t>(x[i] - (up[i] >> 1));
        paeth[i] = static_cast<uint8_t>(x[i] - up[i]);  // a = c = 0: the predictor is b
    }
    size_t i = bpp;
#ifdef __SSE2__
    // Sixteen bytes a step; Paeth's distances in 16-bit lanes, eight at a
    // time.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    const auto load = [](const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
    const auto store = [](uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); };
    const auto magnitude = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const auto select = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    const auto predictor = [&](__m128i a, __m128i b, __m128i c) {
        const __m128i pa = magnitude(_mm_sub_epi16(b, c)), pb = magnitude(_mm_sub_epi16(a, c));
        const __m128i pc = magnitude(_mm_add_epi16(_mm_sub_epi16(b, c), _mm_sub_epi16(a, c)));
        const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        return select(not_a, select(_mm_cmpgt_epi16(pb, pc), c, b), a);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i v = load(x + i), a = load(x + i - bpp), b = load(up + i), c = load(up + i - bpp);
        store(sub + i, _mm_sub_epi8(v, a));
        store(upf + i, _mm_sub_epi8(v, b));
        // (a + b) >> 1: the rounded-up mean less the lost low bit.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        store(average + i, _mm_sub_epi8(v, mean));
        const __m128i low = predictor(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                      _mm_unpacklo_epi8(c, zero));
        const __m128i high = predictor(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                       _mm_unpackhi_epi8(c, zero));
        store(paeth + i, _mm_sub_epi8(v, _mm_packus_epi16(low, high)));
    }
#endif
    for (; i < n; ++i) {
        const int a = x[i - bpp], b = up[i], c = up[i - bpp];
        sub[i] = static_cast<uint8_t>(x[i] - a);
        upf[i] = static_cast<uint8_t>(x[i] - b);
        average[i] = static_cast<uint8_t>(x[i] - ((a + b) >> 1));
        // |p - a|, |p - b|, |p - c| for p = a + b - c.
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        paeth[i] = static_cast<uint8_t>(x[i] - (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
    }
}

// The sum of a filtered row's bytes as signed magnitudes (0 ... 128): how
// small its differences are.
uint64_t magnitude_sum(const uint8_t *row, size_t n) {
    uint64_t sum = 0;
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        total = _mm_add_epi64(total, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    }
    uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(halves), total);
    sum = halves[0] + halves[1];
#endif
    for (; i < n; ++i) sum += row[i] < 128 ? row[i] : 256 - row[i];
    return sum;
}

}  // namespace

// How many different pairs of neighbouring bytes a row holds: the fewer, the
// more repeats deflate finds. Every fourth pair is counted (the start
// moving through a pixel's three bytes): a quarter of the work, and the
// programs' files come out as small as with all of them. Each pair
// keeps the mark of the last count that met it, so no count clears the
// table: only every 255th count starts it afresh. (A bit for each pair
// would need its word read before it is written, and a row of one repeated
// pair would wait on each write in turn.)
int32_t pair_marks::count(const uint8_t *row, size_t n) {
    if (++mark_ == 0) {
        std::memset(seen_, 0, sizeof seen_);
        mark_ = 1;
    }
    const uint8_t mark = mark_;
    int32_t count = 0;
    for (size_t i = 1; i < n; i += 4) {
        const uint32_t pair = static_cast<uint32_t>(row[i - 1]) << 8 | row[i];
        count += seen_[pair] != mark;
        seen_[pair] = mark;
    }
    return count;
}

namespace {

// The filter for the row x, not the same as the row above it, whose four
// filtered forms lie at `forms`, by a cheap estimate: the filter whose bytes have the smallest
// magnitudes (as PNG encoders commonly choose), but only when its bytes
// also hold at least an eighth fewer different neighbouring pairs than the
// unfiltered row: the pairs keep the plasma's palette colours and grey noise
// unfiltered, where their repeats make the file up to half the size that a
// filter gives. A row of few pairs (mostly one colour: a starfield, a line
// of text) is left to the magnitudes alone, None among them, where the
// pairs say too little.
// `repeats` tells whether the row is kept unfiltered for its repeats.
int choose_filter(const uint8_t *x, size_t n, const uint8_t *forms, pair_marks &pairs, bool &repeats) {
    repeats = false;
    int best = 1;
    uint64_t smallest = magnitude_sum(forms, n);
    for (int f = 2; f <= 4; ++f) {
        const uint64_t sum = magnitude_sum(forms + (f - 1) * n, n);
        if (sum < smallest) best = f, smallest = sum;
    }
    const int32_t unfiltered_pairs = pairs.count(x, n);
    if (unfiltered_pairs < few_pairs) return magnitude_sum(x, n) <= smallest ? 0 : best;
    if (pairs.count(forms + (best - 1) * n, n) * 8 < unfiltered_pairs * 7) return best;
    repeats = true;
    return 0;
}

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t ihdr_length = 13;

// The compression level: the lowest at which every program's frames,
// filtered as above, are no larger than libpng makes them at its defaults
// (zlib's default level, each row's filter by the magnitudes of its bytes),
// and so also no larger than zlib's default level makes them unfiltered (as
// ffmpeg's PNG encoder writes them). At 6, starwave's came out 2 % and
// glowpages' 4 % larger than libpng's.
constexpr int png_compression_level = 7;
// The level for a frame most of whose rows are kept unfiltered for their
// repeats (the plasma, the noise): there level 7 finds no more than 6 (the
// files within 0.2 %) and takes up to a fifth longer.
constexpr int png_repeats_compression_level = 6;

}  // namespace

png_encoder::png_encoder()
    : compressor_(libdeflate_alloc_compressor(png_compression_level)), compressor_level_(png_compression_level),
      pairs_(new (std::nothrow) pair_marks()) {}

png_encoder::~png_encoder() {
    libdeflate_free_compressor(compressor_);
}

// One compressor at a time, made anew when a frame needs the other level (a
// run's frames mostly keep to one): no more memory than one level takes.
bool png_encoder::use_level(int level) {
    if (level == compressor_level_ && compressor_) return true;
    libdeflate_free_compressor(compressor_);
    compressor_ = libdeflate_alloc_compressor(level);
    compressor_level_ = level;
    return compressor_ != nullptr;
}

const byte_buffer &png_encoder::encode(const uint32_t *frame, int32_t width, int32_t height) {
    file_.clear();
    if (!pairs_ || width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24)) return file_;
    const size_t n = static_cast<size_t>(width) * bpp;
    const size_t stride = n + 1;
    const size_t filtered_size = stride * static_cast<size_t>(height);
    try {
        // The filtered rows, then room for two rows of RGB bytes and the
        // four filtered forms of a row.
        rows_.resize(filtered_size + 6 * n);
        uint8_t *rgb[2] = {rows_.data() + filtered_size, rows_.data() + filtered_size + n};
        uint8_t *forms = rgb[1] + n;
        std::memset(rgb[1], 0, n);  // the row above the first
        // Each row: its filter type, then its filtered bytes.
        int32_t kept_for_repeats = 0;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *x = rgb[y % 2], *up = rgb[(y + 1) % 2];
            rgb_row(x, frame + static_cast<size_t>(y) * static_cast<size_t>(width), width);
            uint8_t *out = rows_.data() + static_cast<size_t>(y) * stride;
            if (std::memcmp(x, up, n) == 0) {
                // The same as the row above (every second row of a doubled
                // picture): Up, all zeros, or None where the row itself is.
                *out = magnitude_sum(x, n) == 0 ? 0 : 2;
                std::memset(out + 1, 0, n);
                continue;
            }
            filter_rows(forms, x, up, n);
            bool repeats = false;
            const int filter = choose_filter(x, n, forms, *pairs_, repeats);
            kept_for_repeats += repeats;
            *out = static_cast<uint8_t>(filter);
            std::memcpy(out + 1, filter == 0 ? x : forms + (filter - 1) * n, n);
        }
        if (!use_level(kept_for_repeats * 2 > height ? png_repeats_compression_level : png_compression_level))
            return file_;
        const size_t bound = libdeflate_zlib_compress_bound(compressor_, filtered_size);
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
    const size_t packed = libdeflate_zlib_compress(compressor_, rows_.data(), filtered_size, p + 8,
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
