// The stand-in ddraw.dll's check of its back surface (tests/support/win32),
// natively: the colour conversion per format, and which writes of a layer
// it accepts and which it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "surface_check.h"

namespace {

using standin::pixel_format;

struct format_case {
    const char *name;
    pixel_format format;
    uint32_t value;  // of 0xFF8040, worked out by hand
};

// A channel keeps as many of its top bits as its mask has, shifted to the mask's place. For
// rgb565, red 0xFF >> 3 is 31, green 0x80 >> 2 is 32 and blue 0x40 >> 3 is 8, which pack to 0xF800
// | 0x0400 | 0x0008 = 0xFC08. An empty mask drops its channel.
TEST(StandinSurface, ColourTakesEachChannelsTopBitsToItsMask) {
    const format_case cases[] = {
        {"rgb32", {32, 0xFF0000, 0xFF00, 0xFF}, 0xFF8040},
        {"bgr32", {32, 0xFF, 0xFF00, 0xFF0000}, 0x4080FF},
        {"rgb24", {24, 0xFF0000, 0xFF00, 0xFF}, 0xFF8040},
        {"rgb565", {16, 0xF800, 0x7E0, 0x1F}, 0xFC08},   // 11111 100000 01000
        {"bgr565", {16, 0x1F, 0x7E0, 0xF800}, 0x441F},   // 01000 100000 11111
        {"rgb555", {16, 0x7C00, 0x3E0, 0x1F}, 0x7E08},   // 11111 10000 01000
        {"bgr555", {16, 0x1F, 0x3E0, 0x7C00}, 0x221F},   // 01000 10000 11111
        {"no_blue", {16, 0xF800, 0x7E0, 0}, 0xFC00},
    };
    for (const auto &c : cases) EXPECT_EQ(standin::colour_in_format(0xFF8040, c.format), c.value) << c.name;
}

// A 3 x 2 frame of six colours in RGB 5-6-5 at a pitch of 9 bytes: rows of
// 6 bytes, then a gap of 3.
struct small_surface {
    standin::surface_layout layout{3, 2, 9, {16, 0xF800, 0x7E0, 0x1F}};
    std::vector<uint32_t> frame{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x123456};
    // Sized from layout, so layout must stay declared above it: members are initialised in
    // declaration order.
    std::vector<uint8_t> memory = std::vector<uint8_t>(layout.memory_size());

    // The vector starts as zeros, and the first pixel, 0xF800, has a low byte of 0. The fill
    // pattern puts another value there, so a byte that was never drawn shows.
    small_surface() { standin::fill_memory(memory); }
    uint8_t *row(size_t y) { return memory.data() + standin::guard_bytes + y * layout.pitch; }
    // What a correct layer writes: each row's pixels, little-endian, at the
    // row's start.
    void draw(size_t pitch) {
        for (size_t y = 0; y < 2; ++y)
            for (size_t x = 0; x < 3; ++x) {
                const uint32_t v = standin::colour_in_format(frame[y * 3 + x], layout.format);
                // Steps by the pitch passed in, while row() uses the layout's own, so a test can
                // draw with a wrong pitch.
                uint8_t *p = memory.data() + standin::guard_bytes + y * pitch + x * 2;
                p[0] = static_cast<uint8_t>(v);
                p[1] = static_cast<uint8_t>(v >> 8);
            }
    }
    standin::match_result check() const { return standin::surface_matches(memory, layout, frame); }
};

TEST(StandinSurface, MatchesTheFrameWrittenAtEachRowsStart) {
    small_surface s;
    s.draw(s.layout.pitch);
    const uint8_t row1[] = {0xFF, 0xFF, 0x10, 0x84, 0xAA, 0x11};  // FFFF, 8410, 11AA
    // Pins the bytes draw() leaves without going through surface_matches, so the two cannot agree
    // on a shared mistake.
    ASSERT_EQ(std::memcmp(s.row(1), row1, sizeof row1), 0);
    const auto result = s.check();
    EXPECT_TRUE(result.matches) << result.fault;
    EXPECT_EQ(result.fault, "");
}

TEST(StandinSurface, NamesTheFirstWrongByte) {
    const struct {
        const char *name;
        void (*spoil)(small_surface &);
        std::string fault;
    } cases[] = {
        {"nothing_drawn", [](small_surface &s) { standin::fill_memory(s.memory); },
         "row 0 byte 0 is 0xc7, expected 0x0"},
        {"pitch_ignored", [](small_surface &s) {
             // Wipes the correct picture the loop below has already drawn. At pitch 6, row 1 then
             // starts at byte 6, the first of the gap bytes 6 to 8 after row 0.
             standin::fill_memory(s.memory);
             s.draw(6);
         },
         "gap after row 0, byte 6, changed"},
        {"byte_before", [](small_surface &s) { s.memory[standin::guard_bytes - 1] ^= 1; },
         "byte before the surface changed"},
        {"byte_after", [](small_surface &s) { s.memory[s.memory.size() - standin::guard_bytes] ^= 1; },
         "byte after the surface changed"},
        {"last_guard_byte", [](small_surface &s) { s.memory.back() ^= 1; }, "byte after the surface changed"},
        {"gap_byte", [](small_surface &s) { s.row(1)[8] ^= 1; }, "gap after row 1, byte 8, changed"},
        {"high_byte", [](small_surface &s) { s.row(1)[5] = 0xA6; }, "row 1 byte 5 is 0xa6, expected 0x11"},
        {"rows_swapped", [](small_surface &s) { std::swap_ranges(s.row(0), s.row(0) + 6, s.row(1)); },
         "row 0 byte 0 is 0xff, expected 0x0"},
    };
    for (const auto &c : cases) {
        small_surface s;
        s.draw(s.layout.pitch);
        // Damage goes onto a fresh, correctly drawn surface, so one case cannot affect the next.
        c.spoil(s);
        const auto result = s.check();
        EXPECT_FALSE(result.matches) << c.name;
        // The whole text is compared, which also fixes the order of the check: with the pitch
        // ignored row 1 is wrong too, but the gap before it is named.
        EXPECT_EQ(result.fault, c.fault) << c.name;
    }
}

TEST(StandinSurface, RefusesAFrameOfAnotherSize) {
    small_surface s;
    s.draw(s.layout.pitch);
    // Shortened only after drawing, since draw() reads all six colours and would run past the end
    // of five.
    s.frame.pop_back();
    EXPECT_FALSE(s.check().matches);
}

}  // namespace
