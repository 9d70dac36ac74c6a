#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "converters.h"
#include "surface_rows.h"

namespace {

using namespace converter_paths;

// The layout of each output pixel, written out once here from the channel
// formulas, independently of the converters.
using bytes = std::vector<uint8_t>;

bytes word_bytes(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8)}; }

bytes reference_pixel(int layout, uint32_t p) {
    const uint32_t x = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    switch (layout) {
        case 0: return {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(x)};
        case 1: return {uint8_t(r), uint8_t(g), uint8_t(b), 0};
        case 2: return {uint8_t(b), uint8_t(g), uint8_t(r)};
        case 3: return {uint8_t(r), uint8_t(g), uint8_t(b)};
        case 4: return word_bytes((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        case 5: return word_bytes((b >> 3) << 11 | (g >> 2) << 5 | r >> 3);
        case 6: return word_bytes((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        default: return word_bytes((b >> 3) << 10 | (g >> 3) << 5 | r >> 3);
    }
}

struct layout_case {
    const char *name;
    pixel_converter converter;  // the packed path where the processor has MMX
    pixel_converter portable;
    size_t bytes_per_pixel;
    uint32_t bits, red, green, blue;  // the display layout that selects it
};

const layout_case layouts[] = {
    {"rgb32", convert_rgb32, portable_rgb32, 4, 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {"bgr32", convert_bgr32, portable_bgr32, 4, 32, 0x000000FF, 0x0000FF00, 0x00FF0000},
    {"rgb24", convert_rgb24, portable_rgb24, 3, 24, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {"bgr24", convert_bgr24, portable_bgr24, 3, 24, 0x000000FF, 0x0000FF00, 0x00FF0000},
    {"rgb565", convert_rgb565, portable_rgb565, 2, 16, 0xF800, 0x07E0, 0x001F},
    {"bgr565", convert_bgr565, portable_bgr565, 2, 16, 0x001F, 0x07E0, 0xF800},
    {"rgb555", convert_rgb555, portable_rgb555, 2, 16, 0x7C00, 0x03E0, 0x001F},
    {"bgr555", convert_bgr555, portable_bgr555, 2, 16, 0x001F, 0x03E0, 0x7C00},
};
constexpr int layout_count = 8;

// Pixels with every byte, X included, spread over its range.
std::vector<uint32_t> test_pixels(size_t n, uint32_t seed) {
    std::vector<uint32_t> v(n);
    for (uint32_t &p : v) {
        seed = seed * 1664525u + 1013904223u;
        p = seed ^ (seed >> 13);
    }
    return v;
}

// Runs `convert` on `pixels` placed at byte offset `source_offset` into a
// destination at byte offset `destination_offset` of a buffer filled with a
// guard byte; returns the whole destination buffer.
bytes run_converter(pixel_converter convert, const std::vector<uint32_t> &pixels, size_t bytes_per_pixel,
                    size_t source_offset, size_t destination_offset) {
    std::vector<uint8_t> source(pixels.size() * 4 + 8);
    if (!pixels.empty()) std::memcpy(source.data() + source_offset, pixels.data(), pixels.size() * 4);
    bytes destination(destination_offset + pixels.size() * bytes_per_pixel + 16, 0xA5);
    convert(reinterpret_cast<const uint32_t *>(source.data() + source_offset),
            destination.data() + destination_offset, static_cast<uint32_t>(pixels.size()));
    return destination;
}

bytes expected_buffer(int layout, const std::vector<uint32_t> &pixels, size_t bytes_per_pixel,
                      size_t destination_offset) {
    bytes out(destination_offset, 0xA5);
    for (uint32_t p : pixels) {
        const bytes b = reference_pixel(layout, p);
        out.insert(out.end(), b.begin(), b.end());
    }
    out.resize(destination_offset + pixels.size() * bytes_per_pixel + 16, 0xA5);
    return out;
}

}  // namespace

TEST(Converters, KnownPixels) {
    // Bytes in memory order for each layout, in the table's order.
    struct {
        uint32_t pixel;
        bytes out[layout_count];
    } cases[] = {
        {0x00123456,
         {{0x56, 0x34, 0x12, 0x00}, {0x12, 0x34, 0x56, 0x00}, {0x56, 0x34, 0x12}, {0x12, 0x34, 0x56},
          {0xAA, 0x11}, {0xA2, 0x51}, {0xCA, 0x08}, {0xC2, 0x28}}},
        // X is ignored except by the plain copy.
        {0xFF123456,
         {{0x56, 0x34, 0x12, 0xFF}, {0x12, 0x34, 0x56, 0x00}, {0x56, 0x34, 0x12}, {0x12, 0x34, 0x56},
          {0xAA, 0x11}, {0xA2, 0x51}, {0xCA, 0x08}, {0xC2, 0x28}}},
        {0x00FFFFFF,
         {{0xFF, 0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
          {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0x7F}, {0xFF, 0x7F}}},
        {0x00808080,
         {{0x80, 0x80, 0x80, 0x00}, {0x80, 0x80, 0x80, 0x00}, {0x80, 0x80, 0x80}, {0x80, 0x80, 0x80},
          {0x10, 0x84}, {0x10, 0x84}, {0x10, 0x42}, {0x10, 0x42}}},
        // Low bits are dropped, not rounded.
        {0x00070307,
         {{0x07, 0x03, 0x07, 0x00}, {0x07, 0x03, 0x07, 0x00}, {0x07, 0x03, 0x07}, {0x07, 0x03, 0x07},
          {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}}},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < layout_count; ++i) {
            const layout_case &l = layouts[i];
            // One pixel takes the per-pixel part; a row of 19 takes whole
            // groups of every packed path and then the per-pixel part.
            for (size_t n : {1u, 19u}) {
                const std::vector<uint32_t> row(n, c.pixel);
                bytes expected(n * l.bytes_per_pixel);
                for (size_t k = 0; k < n; ++k)
                    std::copy(c.out[i].begin(), c.out[i].end(), expected.begin() + k * l.bytes_per_pixel);
                for (pixel_converter convert : {l.converter, l.portable}) {
                    bytes got(n * l.bytes_per_pixel);
                    convert(row.data(), got.data(), static_cast<uint32_t>(n));
                    EXPECT_EQ(got, expected) << l.name << " pixel " << std::hex << c.pixel << " count " << n
                                             << (convert == l.portable ? " portable" : "");
                }
            }
        }
    }
}

TEST(Converters, Rgb24PacksFourPixelsIntoTwelveBytes) {
    const uint32_t row[] = {0x00A1A2A3, 0x00B1B2B3, 0x00C1C2C3, 0x00D1D2D3};
    const bytes expected = {0xA3, 0xA2, 0xA1, 0xB3, 0xB2, 0xB1, 0xC3, 0xC2, 0xC1, 0xD3, 0xD2, 0xD1};
    for (pixel_converter convert : {convert_rgb24, portable_rgb24}) {
        bytes got(12);
        convert(row, got.data(), 4);
        EXPECT_EQ(got, expected);
    }
}

// Every count up to past two whole groups of each packed path (and past two
// 64-byte blocks of the copy), at misaligned source and destination, against
// the reference; the guard bytes around the row must stay untouched.
TEST(Converters, EveryCountAtEveryOffsetWritesExactlyTheRow) {
    for (int i = 0; i < layout_count; ++i) {
        const layout_case &l = layouts[i];
        for (size_t count = 0; count <= 41; ++count) {
            const std::vector<uint32_t> pixels = test_pixels(count, static_cast<uint32_t>(count * 31 + i));
            for (size_t source_offset : {0u, 1u, 3u}) {
                for (size_t destination_offset : {0u, 1u, 2u, 5u}) {
                    const bytes expected = expected_buffer(i, pixels, l.bytes_per_pixel, destination_offset);
                    for (pixel_converter convert : {l.converter, l.portable}) {
                        EXPECT_EQ(run_converter(convert, pixels, l.bytes_per_pixel, source_offset,
                                                destination_offset),
                                  expected)
                            << l.name << (convert == l.portable ? " portable" : "") << " count " << count
                            << " offsets " << source_offset << "/" << destination_offset;
                    }
                }
            }
        }
    }
}

// The packed routines against the per-pixel path on long rows of arbitrary
// pixels, called directly where the processor has them. Elsewhere (arm64)
// the converters are the per-pixel path itself, which the tests above cover.
#if defined(__MMX__)
TEST(Converters, PackedAndPortablePathsAgree) {
    const pixel_converter packed[layout_count] = {
        [](const uint32_t *s, uint8_t *d, uint32_t n) { packed_copy(s, d, size_t(n) * 4); },
        nullptr,  // bgr32 and bgr24 are per-pixel routines on every processor
        packed_rgb24,
        nullptr,
        packed_565<rgb565_shifts>,
        packed_565<bgr565_shifts>,
        [](const uint32_t *s, uint8_t *d, uint32_t n) { packed_555(s, d, n, rgb555_multipliers); },
        [](const uint32_t *s, uint8_t *d, uint32_t n) { packed_555(s, d, n, bgr555_multipliers); },
    };
    for (int i = 0; i < layout_count; ++i) {
        if (!packed[i]) continue;
        const layout_case &l = layouts[i];
        for (size_t count : {640u, 1021u, 4099u}) {
            const std::vector<uint32_t> pixels = test_pixels(count, static_cast<uint32_t>(count + i));
            EXPECT_EQ(run_converter(packed[i], pixels, l.bytes_per_pixel, 1, 3),
                      run_converter(l.portable, pixels, l.bytes_per_pixel, 1, 3))
                << l.name << " count " << count;
        }
    }
}
#endif

TEST(Converters, ChooseConverterMatchesExactLayoutsOnly) {
    for (const layout_case &l : layouts)
        EXPECT_EQ(choose_converter(l.bits, l.red, l.green, l.blue), l.converter) << l.name;

    const struct {
        uint32_t bits, red, green, blue;
    } rejected[] = {
        {8, 0, 0, 0},                                   // a palette display
        {8, 0xE0, 0x1C, 0x03},                          // 3-3-2 in 8 bits
        {32, 0xFF000000, 0x00FF0000, 0x0000FF00},       // 32 bits, other masks
        {32, 0xF800, 0x07E0, 0x001F},                   // 16-bit masks in 32 bits
        {15, 0x7C00, 0x03E0, 0x001F},                   // 5-5-5 must come as 16 bits
        {16, 0x7C00, 0x07E0, 0x001F},                   // masks of no 16-bit row
        {16, 0x00FF0000, 0x0000FF00, 0x000000FF},
        {24, 0xF800, 0x07E0, 0x001F},
        {32, 0x00FF0000, 0x0000FF00, 0x0000FF00},
    };
    for (const auto &r : rejected)
        EXPECT_EQ(choose_converter(r.bits, r.red, r.green, r.blue), nullptr)
            << r.bits << " " << std::hex << r.red << " " << r.green << " " << r.blue;
}

// The layer's row loop: row y starts at y x pitch, and the bytes between a
// row's end and the next row's start keep what they held.
TEST(SurfaceRows, RowsLandAtMultiplesOfThePitch) {
    constexpr int32_t width = 13, height = 5;
    for (const layout_case &l : layouts) {
        const ptrdiff_t row_bytes = static_cast<ptrdiff_t>(width * l.bytes_per_pixel);
        const ptrdiff_t pitch = row_bytes + 7;  // odd, larger than the row
        const std::vector<uint32_t> frame = test_pixels(width * height, 7);
        bytes surface(static_cast<size_t>(pitch * height), 0xCD);
        convert_rows(l.converter, frame.data(), width, height, surface.data(), pitch);
        for (int32_t y = 0; y < height; ++y) {
            bytes row(l.bytes_per_pixel * width);
            l.portable(frame.data() + y * width, row.data(), width);
            const uint8_t *start = surface.data() + y * pitch;
            EXPECT_EQ(bytes(start, start + row_bytes), row) << l.name << " row " << y;
            EXPECT_EQ(bytes(start + row_bytes, start + pitch), bytes(pitch - row_bytes, 0xCD))
                << l.name << " gap after row " << y;
        }
    }
}
