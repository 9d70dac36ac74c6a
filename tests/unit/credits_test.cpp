/*
 * Checks the credits block: its colour table, its eight 40-character lines, its font and the
 * pixels it puts into a frame. The drawing tests fill a frame with a known background, let the
 * credits draw over it and read the pixels back, comparing them with positions and colours worked
 * out from the texts, the font and the table. The state carries a colour cycle that a draw moves
 * on by one, so tests that follow several frames depend on how many draws came before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "credits.h"

namespace {

using namespace starwave;

// A colour that is not in the credits table, so a pixel still holding it was not drawn on. If the
// table ever gained this value, drawn pixels would count as untouched.
constexpr uint32_t sentinel = 0x00ABCDEF;

geometry scaled() { return apply_scale(logical_geometry); }

struct credits_fixture {
    geometry geo = scaled();
    credits_state credits;
    std::vector<uint32_t> frame = std::vector<uint32_t>(frame_width * frame_height, sentinel);

    // The runs are found for this geometry, so draws through the fixture pass the same one. A test
    // that needs another geometry calls draw_credits itself.
    credits_fixture() {
        init_credits_colours(credits);
        init_credits_runs(credits, geo);
    }
    uint32_t at(int x, int y) const { return frame[y * frame_width + x]; }
    // Refills the frame first, so pixels of an earlier draw cannot be taken for this one's. The
    // draw also advances credits_cycle: read the cycle before calling this.
    void draw() {
        std::fill(frame.begin(), frame.end(), sentinel);
        draw_credits(credits, geo, frame.data());
    }
    // The one colour line l was drawn in; sentinel when it drew nothing.
    uint32_t line_colour(int l) const {
        std::set<uint32_t> seen;
        for (int y = 250 + 22 * l; y < 272 + 22 * l; ++y)
            for (int x = 0; x < frame_width; ++x)
                if (at(x, y) != sentinel) seen.insert(at(x, y));
        EXPECT_LE(seen.size(), 1u) << "line " << l;
        return seen.empty() ? sentinel : *seen.begin();
    }
};

// The font holds one byte per pixel and starts at the space, so 'A' (65) is 33 glyphs in.
// Characters must lie in 32 to 95; there is no range check.
const uint8_t *glyph_bits(char ch) {
    return credits_font.data() + (static_cast<unsigned char>(ch) - 32) * credits_glyph_rows * credits_glyph_width;
}

bool glyph_empty(char ch) {
    const uint8_t *g = glyph_bits(ch);
    return std::all_of(g, g + credits_glyph_rows * credits_glyph_width, [](uint8_t b) { return b == 0; });
}

}  // namespace

TEST(Credits, ColourTableIsTheChainOfFades) {
    // Neighbouring fades share their end colour. Entries 8 to 17 raise green from 00 to 99 under a
    // constant blue, then entries 17 to 26 raise red while blue falls, in steps of 0x11.
    const uint32_t expected[credits_colour_count] = {
        0x000000, 0x000022, 0x000033, 0x000044, 0x000055, 0x000066, 0x000077, 0x000088, 0x000099, 0x001199,
        0x002299, 0x003399, 0x004499, 0x005599, 0x006699, 0x007799, 0x008899, 0x009999, 0x119988, 0x229977,
        0x339966, 0x449955, 0x559944, 0x669933, 0x779922, 0x889911, 0x999900, 0x998800, 0x997700, 0x996600,
        0x995500, 0x994400, 0x993300, 0x992200, 0x991100, 0x990000, 0x880000, 0x770000, 0x660000, 0x550000,
        0x440000, 0x330000, 0x220000, 0x110000, 0x110011, 0x220022, 0x330033, 0x440044, 0x550055, 0x660066,
        0x770077, 0x880088, 0x881188, 0x882288, 0x883388, 0x884488, 0x885588, 0x886688, 0x887788, 0x888888,
        0x998877, 0xAA8866, 0xBB8855, 0xCC8844, 0xDD8833, 0xEE8822, 0xFF8811, 0xEE7700, 0xDD6600, 0xCC5500,
        0xBB4400, 0xAA3300, 0x992200, 0x881100, 0x770000, 0x660000, 0x550000, 0x440000, 0x330000, 0x220000,
        0x110000, 0x000000, 0x111111, 0x222222, 0x333333,
    };
    credits_state c;
    // An entry that init_credits_colours fails to write stays at the sentinel and does not match.
    std::fill(std::begin(c.credits_colours), std::end(c.credits_colours), sentinel);
    init_credits_colours(c);
    for (int k = 0; k < credits_colour_count; ++k) EXPECT_EQ(c.credits_colours[k], expected[k]) << k;
    EXPECT_EQ(c.credits_cycle, 0);
}

TEST(Credits, LinesAreTheEightCenteredTexts) {
    const struct {
        int leading;
        const char *text;
    } lines[credits_line_count] = {
        {11, "PROUDLY PRESENTS"},
        {10, "------------------"},
        {5, "MORLEK CRACKTRO FROM KALTROS"},
        {0, "REMAKE BY JOQ! ORIGINAL MUSIC BY TURNEKA"},
        {5, "MODULE CONVERSION BY PLOMBAR"},
        {40, ""},
        {7, "FOR  OLDSKOOL REMAKE CUP"},
        {8, nullptr},  // the web address
    };
    for (int l = 0; l < credits_line_count; ++l) {
        const std::string line(credits_lines[l], credits_line_length);
        ASSERT_EQ(std::string(credits_lines[l]).size(), 40u) << l;
        if (lines[l].text) {
            // The padding is checked on both sides: the first line has 11 spaces, 16 characters of
            // text and 13 spaces, 40 in all.
            EXPECT_EQ(line, std::string(lines[l].leading, ' ') + lines[l].text +
                                std::string(40 - lines[l].leading - std::string(lines[l].text).size(), ' '))
                << l;
        } else {
            // The address itself is not spelled out here, only its shape: 22 upper-case letters or
            // dots in columns 8 to 29, with nothing but spaces around it.
            const std::string address = line.substr(8, 22);
            EXPECT_EQ(line, std::string(8, ' ') + address + std::string(10, ' '));
            EXPECT_TRUE(std::all_of(address.begin(), address.end(),
                                    [](char ch) { return ch == '.' || (ch >= 'A' && ch <= 'Z'); }))
                << address;
        }
    }
}

TEST(Credits, FontHasTheListedEmptyGlyphsAndAFlatHyphen) {
    const std::string empty = " #$%&*;<=>@[\\]^_";
    for (int code = 32; code < 96; ++code) {
        const char ch = static_cast<char>(code);
        // The comparison works both ways: a listed glyph must be blank, and an unlisted one must
        // have at least one pixel set.
        EXPECT_EQ(glyph_empty(ch), empty.find(ch) != std::string::npos) << code;
    }
    // Every character the lines use can be seen, except the space.
    for (int l = 0; l < credits_line_count; ++l)
        for (int j = 0; j < credits_line_length; ++j)
            if (credits_lines[l][j] != ' ') {
                EXPECT_FALSE(glyph_empty(credits_lines[l][j])) << credits_lines[l][j];
            }
    const uint8_t *hyphen = glyph_bits('-');
    for (int r = 0; r < credits_glyph_rows; ++r) {
        const int set = static_cast<int>(std::count(hyphen + r * 8, hyphen + r * 8 + 8, 1));
        if (r == 4 || r == 5) EXPECT_GT(set, 0) << r;
        else EXPECT_EQ(set, 0) << r;
    }
    // The hyphen's count finds only bytes equal to 1, so it relies on the font holding no other
    // nonzero value.
    EXPECT_TRUE(std::all_of(credits_font.begin(), credits_font.end(), [](uint8_t b) { return b <= 1; }));
}

TEST(Credits, FirstFrameDrawsEveryGlyphOnItsBlocks) {
    // Line l in colour l; character j of line l at column 16 j, row 250 + 22 l,
    // each glyph pixel a 2 x 2 block.
    credits_fixture f;
    f.draw();
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            uint32_t expected = sentinel;
            const int l = (y - 250) / 22;
            // The test on y is needed because integer division rounds toward zero: rows 229 to 249
            // would also give l = 0.
            if (y >= 250 && l < credits_line_count) {
                const int r = (y - 250 - 22 * l) / 2, c = x % 16 / 2;
                if (glyph_bits(credits_lines[l][x / 16])[r * 8 + c]) expected = f.credits.credits_colours[l];
            }
            ASSERT_EQ(f.at(x, y), expected) << x << ", " << y;
        }
    }
    EXPECT_EQ(f.credits.credits_cycle, 1);
}

TEST(Credits, ColoursFlowUpOneLinePerFrameAndWrapAfter77) {
    credits_fixture f;
    const uint32_t *colours = f.credits.credits_colours;
    std::vector<std::vector<uint32_t>> seen;
    for (int n = 0; n < 200; ++n) {
        ASSERT_EQ(f.credits.credits_cycle, n % 78) << n;
        f.draw();
        std::vector<uint32_t> line(credits_line_count);
        for (int l = 0; l < credits_line_count; ++l) line[l] = f.line_colour(l);
        // The empty line 5 draws nothing, yet keeps its place in the flow:
        // lines 6 and 7 read entries 6 and 7 past the cycle.
        EXPECT_EQ(line[5], sentinel) << n;
        for (int l = 0; l < credits_line_count; ++l) {
            if (l != 5) {
                ASSERT_EQ(line[l], colours[n % 78 + l]) << "frame " << n << " line " << l;
            }
        }
        // A line takes the colour the line below it had the frame before.
        if (n > 0 && n % 78 != 0) {
            for (int l : {0, 1, 2, 3, 6}) ASSERT_EQ(line[l], seen.back()[l + 1]) << "frame " << n << " line " << l;
        }
        seen.push_back(line);
    }
    // The window at 77 reads entry 84 in line 7; the next frame starts over at 0.
    EXPECT_EQ(seen[77][7], colours[84]);
    EXPECT_EQ(seen[78][0], colours[0]);
}

// The runs found at start draw exactly what the glyphs draw one by one, over
// a frame of distinct pixels, through the whole colour cycle; a geometry
// they were not found for is drawn glyph by glyph (here the block one
// column and one row further on).
TEST(Credits, RunsDrawWhatTheGlyphsDraw) {
    credits_fixture f;
    std::vector<uint32_t> background(frame_width * frame_height);
    // The low bit keeps background pixels nonzero, so a black glyph pixel that is missing or
    // misplaced still shows.
    for (size_t k = 0; k < background.size(); ++k) background[k] = static_cast<uint32_t>(k * 2654435761u) | 1u;
    // The reference draw leaves the cycle alone, so it must run before draw_credits, which
    // advances it. Glyph codes are the character minus 31: the space is 1 and 'A' is 34.
    const auto glyph_by_glyph = [](const credits_state &c, const geometry &g, std::vector<uint32_t> &frame) {
        for (int l = 0; l < credits_line_count; ++l)
            for (int j = 0; j < credits_line_length; ++j)
                draw_credits_glyph(g.credits_x + 16 * j, g.credits_y + 22 * l,
                                   static_cast<unsigned char>(credits_lines[l][j]) - 31,
                                   c.credits_colours[c.credits_cycle + l], g, frame.data());
    };
    for (int n = 0; n < 78; ++n) {
        std::vector<uint32_t> want = background, got = background;
        glyph_by_glyph(f.credits, f.geo, want);
        draw_credits(f.credits, f.geo, got.data());
        ASSERT_EQ(got, want) << "cycle " << n;
    }
    geometry moved = f.geo;
    // At x = 1 the last character covers columns 625 to 640, so this also takes the glyphs one
    // column over the right edge.
    moved.credits_x = 1;
    moved.credits_y = 251;
    std::vector<uint32_t> want = background, got = background;
    glyph_by_glyph(f.credits, moved, want);
    draw_credits(f.credits, moved, got.data());
    EXPECT_EQ(got, want);
}

TEST(Credits, BlackLinesStillOverwriteWhatIsUnderThem) {
    // Line 0 in the first frame (entry 0) and line 7 at cycle 74 (entry 81)
    // are black, and their glyph pixels cover the stars under them.
    for (int cycle : {0, 74}) {
        credits_fixture f;
        f.credits.credits_cycle = cycle;
        const int l = cycle == 0 ? 0 : 7;
        ASSERT_EQ(f.credits.credits_colours[cycle + l], 0u);
        f.draw();
        // Had black been treated as transparent, the band would be untouched and line_colour would
        // return the sentinel instead of 0.
        EXPECT_EQ(f.line_colour(l), 0u) << cycle;
    }
}

TEST(Credits, GlyphColumnsOutsideTheFrameAreSkipped) {
    const geometry g = scaled();
    const int a = 'A' - 31;
    struct {
        int x;
        int lo, hi;  // frame columns that may be written
    } cases[] = {{-4, 0, 9}, {630, 630, 639}, {640, 0, -1}, {-16, 0, -1}};
    for (const auto &c : cases) {
        std::vector<uint32_t> frame(frame_width * frame_height, sentinel);
        draw_credits_glyph(c.x, 300, a, 0x123456, g, frame.data());
        int written = 0;
        for (int y = 0; y < frame_height; ++y)
            for (int x = 0; x < frame_width; ++x)
                if (frame[y * frame_width + x] != sentinel) {
                    ++written;
                    ASSERT_TRUE(y >= 300 && y < 322 && x >= c.lo && x <= c.hi) << c.x << ": " << x << ", " << y;
                }
        EXPECT_EQ(written > 0, c.hi >= c.lo) << c.x;
    }
    // Codes outside the font draw nothing.
    std::vector<uint32_t> frame(frame_width * frame_height, sentinel);
    // Valid codes run from 1 to 64, so 0 and 65 are the nearest ones outside on either side.
    for (int glyph : {0, 65, -31, 200}) draw_credits_glyph(100, 300, glyph, 0x123456, g, frame.data());
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t p) { return p == sentinel; }));
}
