#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "scroller.h"

namespace {

using namespace scroller;

constexpr int32_t width = 640;
constexpr int32_t height = 480;
constexpr intro_geometry geo{2, width, height, 79.0f};

struct fixture {
    scroller_state s;
    std::vector<uint32_t> frame = std::vector<uint32_t>(width * height, 0u);
    int32_t credits_enabled = 0;

    void init() { init_scroller_tables(s, geo); }
    void draw() {
        std::fill(frame.begin(), frame.end(), 0u);
        draw_scroller(s, geo, frame.data(), &credits_enabled);
    }
    uint32_t at(int x, int y) const { return frame[y * width + x]; }
};

}  // namespace

TEST(ScrollerTables, SineTableTellingRows) {
    fixture f;
    f.init();
    const struct {
        int degree, value;
    } rows[] = {{0, 0},   {1, 1},     {10, 13},  {30, 39},   {45, 55},  {60, 68},
                {90, 78}, {180, 0},   {181, -1}, {270, -78}, {359, -1}};
    for (const auto &r : rows) EXPECT_EQ(f.s.sine_table[r.degree], r.value) << "degree " << r.degree;
    // Truncation toward zero: 79 is never reached.
    for (int d = 0; d < 360; ++d) EXPECT_LE(std::abs(f.s.sine_table[d]), 78) << "degree " << d;
}

TEST(ScrollerTables, RowColoursRepeatTheGradientDownTheFrame) {
    fixture f;
    f.init();
    // The 49 colours repeat down the whole frame, and no shorter period does.
    for (int r = 49; r < height; ++r) ASSERT_EQ(f.s.row_colours[r], f.s.row_colours[r - 49]) << "row " << r;
    for (int period = 1; period < 49; ++period) {
        bool repeats = true;
        for (int r = period; r < 49; ++r) repeats = repeats && f.s.row_colours[r] == f.s.row_colours[r - period];
        EXPECT_FALSE(repeats) << "period " << period;
    }
    const struct {
        int row;
        uint32_t colour;
    } rows[] = {{0, 0xFF77DD}, {1, 0xEE666C}, {14, 0x0000EE}, {28, 0xBBBBEE}, {29, 0xBBBBEE},
                {48, 0xFF77CC}, {49, 0xFF77DD}, {250, 0x991177}, {479, 0x888822}};
    for (const auto &r : rows) EXPECT_EQ(f.s.row_colours[r.row], r.colour) << "row " << r.row;
}

// The whole timeline of the given text, frame by frame.
TEST(ScrollerTimeline, MarkersPauseAndPasses) {
    fixture f;
    f.init();
    std::set<int32_t> offsets_below_32, offsets_later;
    std::vector<int> pass_starts;  // frames after which scroll_pos went back to 0
    std::set<int32_t> positions;
    int credits_frame = 0, paused_frames = 0;
    for (int n = 1; n <= 4000; ++n) {
        const int32_t pos = f.s.scroll_pos, offset = f.s.scroll_offset;
        if (offset < 32) {
            EXPECT_TRUE(pass_starts.empty() && pos == 0) << "frame " << n;
            offsets_below_32.insert(offset);
        } else {
            offsets_later.insert(offset);
        }
        positions.insert(pos);
        f.draw();
        if (f.credits_enabled && credits_frame == 0) {
            credits_frame = n;
            // 'a' and 'b' stand in cell 33, "- KALTROS -" in cells 6 to 16.
            EXPECT_EQ(pos, 18);
            EXPECT_EQ(scroll_text[pos + 33], 'a');
            EXPECT_EQ(std::string(scroll_text + pos + 6, 11), "- KALTROS -");
            EXPECT_EQ(f.s.pause_used, 1) << "'b' is met in the same frame";
        }
        if (f.s.scroll_pos == pos && f.s.scroll_offset == offset) {
            ++paused_frames;
            EXPECT_GE(n, 109) << "no pause before the marker";
            EXPECT_LE(n, 207) << "the pause lasts 99 frames";
        }
        if (pos != 0 && f.s.scroll_pos == 0) {
            EXPECT_EQ(pos, 172);
            pass_starts.push_back(n);
        }
    }
    EXPECT_EQ(credits_frame, 109);
    EXPECT_EQ(paused_frames, 99);
    EXPECT_EQ(*positions.begin(), 0);
    EXPECT_EQ(*positions.rbegin(), 172);
    EXPECT_EQ(positions.size(), 173u);
    ASSERT_GE(pass_starts.size(), 3u);
    for (size_t k = 1; k < pass_starts.size(); ++k) {
        const int frames = pass_starts[k] - pass_starts[k - 1];
        EXPECT_TRUE(frames == 980 || frames == 981) << "pass " << k << ": " << frames << " frames";
    }
    // Offsets at drawing time: 0, 6, ..., 30 only during the first character,
    // otherwise only even values 32 ... 64.
    EXPECT_EQ(offsets_below_32, (std::set<int32_t>{0, 6, 12, 18, 24, 30}));
    for (int32_t o : offsets_later) EXPECT_TRUE(o % 2 == 0 && o >= 32 && o <= 64) << o;
    EXPECT_EQ(f.s.pause_used, 1) << "the pause happens once per run";
}

namespace {

// A font whose only glyph is 'A', two pixels in column 5, rows 5 and 7.
std::vector<uint8_t> two_pixel_font() {
    std::vector<uint8_t> font(scroll_font_glyphs * scroll_glyph_bytes, 0);
    uint8_t *a = font.data() + ('A' - 32) * scroll_glyph_bytes;
    a[5 * 16 + 5] = 1;
    a[7 * 16 + 5] = 1;
    return font;
}

}  // namespace

// Light copy two rows up, dark copy two rows down, main copy last: the main
// colour wins where the glyph is set, the dark one over the light one.
TEST(ScrollerLayers, MainOverDarkOverLight) {
    const std::vector<uint8_t> font = two_pixel_font();
    const std::string text = " A" + std::string(40, ' ');
    fixture f;
    f.s.text = text.c_str();
    f.s.font = font.data();
    f.init();
    f.draw();

    // Cell 1 at x = 33, glyph column 5 at X = 43; the wave with the phase of
    // the first frame (10) bends it by w.
    const int X = 43;
    const int w = f.s.sine_table[(10 + X) / 2] + 80;
    const int R = 250 + 5 * 2 + w;  // main copy of glyph row 5
    const uint32_t light = light_colour, dark = dark_colour;
    const uint32_t expected[] = {
        0,     light, light,                                      // R-3 ... R-1
        f.s.row_colours[R], f.s.row_colours[R + 1],               // row 5
        dark,  dark,                                              // dark of row 5 over light of row 7
        f.s.row_colours[R + 4], f.s.row_colours[R + 5],           // row 7
        dark,  dark,  0,                                          // dark of row 7
    };
    for (int dx = 0; dx < 2; ++dx)
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(f.at(X + dx, R - 3 + k), expected[k]) << "column " << X + dx << " row " << R - 3 + k;
    int lit = 0;
    for (uint32_t p : f.frame) lit += p != 0;
    EXPECT_EQ(lit, 2 * 10) << "nothing else is drawn";
}

// A cell at or beyond the terminator draws nothing, whatever the memory after
// the terminator holds.
TEST(ScrollerText, NothingIsDrawnFromBeyondTheTerminator) {
    std::array<char, 40> text;
    text.fill('H');
    text[0] = ' ';
    text[4] = '\0';  // cells 1 to 3 hold 'H', the rest lies beyond the end
    fixture f;
    f.s.text = text.data();
    f.init();
    f.draw();
    int lit_cells = 0, beyond = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (f.at(x, y) != 0) (x < 4 * 33 ? lit_cells : beyond) += 1;
    EXPECT_GT(lit_cells, 0);
    EXPECT_EQ(beyond, 0);
    // A text shorter than the 21 cells still starts over.
    for (int n = 0; n < 200; ++n) {
        f.draw();
        ASSERT_EQ(f.s.scroll_pos, 0);
    }
}

// The wave phase passes 2^31 and 2^32 in unsigned arithmetic (a signed
// phase would overflow there); the line stays in its rows.
TEST(ScrollerWave, PhaseWrapsAndTheLineStaysInItsRows) {
    for (const uint32_t start : {0x7FFFFFF0u, 0xFFFFFFF0u}) {
        fixture f;
        f.init();
        f.s.scroll_pos = 60;  // "CRACKTRO REMAKE FOR ..." in view
        f.s.scroll_wave_phase = start;
        for (int n = 0; n < 3; ++n) {
            f.draw();
            int lit = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (f.at(x, y) != 0) {
                        ++lit;
                        ASSERT_TRUE(y >= 250 && y <= 441) << "x " << x << " y " << y;
                    }
            EXPECT_GT(lit, 1000) << "frame " << n;
        }
        EXPECT_EQ(f.s.scroll_wave_phase, start + 30u);
    }
}

namespace {

// A font whose only glyph is `c`, with the given (row, column) pixels set.
std::vector<uint8_t> font_of(char c, const std::vector<std::pair<int, int>> &pixels) {
    std::vector<uint8_t> font(scroll_font_glyphs * scroll_glyph_bytes, 0);
    uint8_t *g = font.data() + (c - 32) * scroll_glyph_bytes;
    for (const auto &[row, column] : pixels) g[row * 16 + column] = 1;
    return font;
}

bool column_lit(const fixture &f, int x) {
    for (int y = 0; y < height; ++y)
        if (f.at(x, y) != 0) return true;
    return false;
}

}  // namespace

// With glyph rows 3, 4 and 6 set in one column, every overlap of the copies
// occurs: where the glyph is set the main copy covers both others; the dark
// copy covers the light one.
TEST(ScrollerLayers, MainCoversBothCopies) {
    const std::set<int> rows = {3, 4, 6};
    std::vector<std::pair<int, int>> pixels;
    for (int r : rows) pixels.push_back({r, 5});
    const std::vector<uint8_t> font = font_of('A', pixels);
    const std::string text = " A" + std::string(40, ' ');
    fixture f;
    f.s.text = text.c_str();
    f.s.font = font.data();
    f.init();
    f.draw();

    // Glyph column 5 of cell 1 at X = 43, bent by w; frame row R0 + k is
    // covered by the main copy when glyph row k / 2 is set, by the dark copy
    // when k / 2 - 1 is, by the light one when k / 2 + 1 is.
    const int X = 43;
    const int R0 = 250 + f.s.sine_table[(10 + X) / 2] + 80;
    const auto set = [&](int k) { return k >= 0 && rows.count(k / 2) == 1; };
    int lit = 0;
    for (int k = -4; k < 36; ++k) {
        const uint32_t expected = set(k) ? f.s.row_colours[R0 + k] : set(k - 2) ? dark_colour
                                                                 : set(k + 2) ? light_colour
                                                                              : 0u;
        lit += expected != 0;
        for (int x : {X, X + 1}) EXPECT_EQ(f.at(x, R0 + k), expected) << "column " << x << " row R0 + " << k;
    }
    EXPECT_EQ(lit, 12);
    EXPECT_EQ(std::count_if(f.frame.begin(), f.frame.end(), [](uint32_t p) { return p != 0; }), 2 * lit);
}

// Glyph column 0 of cell i stands at X = 33 i - scroll_offset and fills
// frame columns X and X + 1 when 0 <= X <= 638. A column at X = 639 is
// skipped whole, so nothing spills into the next row; left of the frame
// nothing is drawn either.
TEST(ScrollerEdges, ClippedAtBothSidesOfTheFrame) {
    std::vector<std::pair<int, int>> pixels;
    for (int r = 0; r < 16; ++r) pixels.push_back({r, 0});
    const std::vector<uint8_t> font = font_of('H', pixels);
    const std::string text = " " + std::string(40, 'H');
    for (int offset = 0; offset <= 65; ++offset) {
        fixture f;
        f.s.text = text.c_str();
        f.s.font = font.data();
        f.init();
        f.s.scroll_offset = offset;
        f.draw();
        bool expected[width] = {};
        for (int i = 1; i <= 33; ++i) {
            const int X = 33 * i - offset;
            if (X >= 0 && X <= width - 2) expected[X] = expected[X + 1] = true;
        }
        for (int x = 0; x < width; ++x) ASSERT_EQ(column_lit(f, x), expected[x]) << "offset " << offset << " column " << x;
    }
}

// A control character is never drawn: its cell stays empty and the next
// character stands one cell further right. "ab" leaves two empty cells.
TEST(ScrollerText, ControlCharactersLeaveTheirCellsEmpty) {
    const struct {
        const char *text;
        int32_t pause_used;
        std::set<int> lit_cells;
    } cases[] = {
        {" HaH", 0, {1, 3}},
        {" HbH", 0, {1, 3}},  // the first 'b' ever, which starts the pause
        {" HbH", 1, {1, 3}},  // a later 'b'
        {" HbbH", 0, {1, 4}},
        {" HabH", 0, {1, 4}},
        {" HabH", 1, {1, 4}},
    };
    for (const auto &c : cases) {
        fixture f;
        f.s.text = c.text;
        f.init();
        f.s.pause_used = c.pause_used;
        f.draw();
        // At offset 0 cell i covers columns 33 i ... 33 i + 31.
        std::set<int> lit;
        for (int x = 33; x < width; ++x)
            if (column_lit(f, x)) lit.insert(x / 33);
        EXPECT_EQ(lit, c.lit_cells) << '"' << c.text << "\" pause_used " << c.pause_used;
    }
}

// The wave index is (phase + X) in unsigned 32-bit arithmetic, converted to
// single precision, halved and truncated, mod 360. Past 2^24 the float has
// no odd integers: 16777219 becomes 16777220 (index 250, where exact
// halving gives 249); past 2^30 it moves in steps of 128. A phase that has
// wrapped adds to the column modulo 2^32.
TEST(ScrollerWave, IndexGoesThroughSinglePrecision) {
    const std::vector<uint8_t> font = font_of('A', {{0, 0}});
    const struct {
        uint32_t phase;
        int32_t x;
        int index;
    } cases[] = {
        {10, 100, 55},
        {10, 101, 55},
        {16777217, 2, 250},
        {1073741824, 300, 160},
        {4294967280u, 100, 42},
    };
    for (const auto &c : cases) {
        fixture f;
        f.s.font = font.data();
        f.init();
        f.s.scroll_wave_phase = c.phase;
        draw_scroll_glyph(f.s, geo, f.frame.data(), c.x, 250, 'A' - 31, light_colour);
        const int row = 250 + f.s.sine_table[c.index] + 80;
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(f.at(c.x, y) != 0, y == row || y == row + 1) << "phase " << c.phase << " x " << c.x << " row " << y;
    }
}

// The scroller draws each glyph column's three copies in one pass; that must
// leave exactly what drawing the light, the dark and then the main copy of
// each cell glyph by glyph leaves: every glyph of the font, every offset of
// a pass through the text, wave phases from the start and past 2^24, over a
// frame of distinct pixels (so a block written where none should be shows).
TEST(ScrollerLayers, OnePassIsTheThreeCopiesInTurn) {
    std::string text;
    for (int k = 0; k < 3; ++k)
        for (char ch = 32; ch < 96; ++ch) text += ch;
    std::vector<uint32_t> background(width * height);
    for (size_t k = 0; k < background.size(); ++k) background[k] = static_cast<uint32_t>(k * 2654435761u) | 1u;
    for (uint32_t start_phase : {0u, 16777200u, 4294960000u}) {
        fixture f;
        f.s.text = text.c_str();
        f.init();
        f.s.scroll_wave_phase = start_phase;
        for (int n = 0; n < 400; ++n) {
            // The reference from the state before the frame: cell i shows
            // character scroll_pos + i (the text has no control characters).
            scroller_state before = f.s;
            before.scroll_wave_phase += 10;
            std::vector<uint32_t> want = background;
            for (int i = 1; i <= 33; ++i) {
                const int32_t k = before.scroll_pos + i;
                if (k >= static_cast<int32_t>(text.size())) break;
                const int32_t x = 33 * i - before.scroll_offset, glyph = text[k] - 31;
                draw_scroll_glyph(before, geo, want.data(), x, 248, glyph, light_colour);
                draw_scroll_glyph(before, geo, want.data(), x, 252, glyph, dark_colour);
                draw_scroll_glyph(before, geo, want.data(), x, 250, glyph, 0);
            }
            f.frame = background;
            draw_scroller(f.s, geo, f.frame.data(), nullptr);
            ASSERT_EQ(f.frame, want) << "phase " << start_phase << " frame " << n;
        }
    }
}
