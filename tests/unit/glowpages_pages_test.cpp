/*
 * Checks the text pages from their source data to the pixels in the frame. Font cells and page
 * texts are compared with a written-out design, and the later tests count on both. page_step is
 * run frame by frame to follow a page's whole cycle, while the drawing tests skip that cycle: they
 * set the position and wipe fields by hand and call page_blit, glyph_draw or page_render directly.
 * The page image is 320 x 80 and is doubled in the frame, so most expectations halve a frame
 * coordinate to find the page pixel behind it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "glowpages_fixture.h"
#include "page_font.h"
#include "page_texts.h"
#include "text_pages.h"

using namespace glowpages;

namespace {

struct pages_fixture : effect_fixture {
    std::unique_ptr<text_pages> pages = std::make_unique<text_pages>();
    pages_fixture() {
        // Set before pages_reset receives the geometry. The tests expect pages to start at row
        // 325, one below this line, and to be cut off after row 323, just above it.
        g.bottom_line_y = 324;
        pages_reset(*pages, g);
    }
};

// A cell is 64 bytes, one per pixel in rows of 8, and the first cell belongs to code 32. 'A' is
// code 65, so its cell starts at 33 * 64 = 2112. There is no range check: callers must keep to
// codes 32 to 96.
const uint8_t *cell(char c) { return page_font.data() + (c - 32) * 64; }

bool cell_blank(char c) {
    const uint8_t *p = cell(c);
    return std::all_of(p, p + 64, [](uint8_t v) { return v == 0; });
}

bool cell_row_used(char c, int row) {
    const uint8_t *p = cell(c) + row * 8;
    return std::any_of(p, p + 8, [](uint8_t v) { return v != 0; });
}

std::string cell_row(char c, int row) {
    std::string s;
    for (int q = 0; q < 8; ++q) s += cell(c)[row * 8 + q] ? '#' : '.';
    return s;
}

// Sums the set pixels of the 400 cells a page is made of. Cells are 8 x 8 and lie side by side
// without overlap, so the sum is also the number of white pixels a correctly rendered page image
// holds. The text must have at least 400 characters, as the loop doesn't look for a terminator.
int set_pixels_of(const char *text) {
    int n = 0;
    for (int i = 0; i < page_columns * page_rows; ++i) {
        const uint8_t *p = cell(text[i]);
        n += static_cast<int>(std::count_if(p, p + 64, [](uint8_t v) { return v != 0; }));
    }
    return n;
}

}  // namespace

TEST(GlowpagesFont, CellsFollowTheDesign) {
    const char *a[] = {".######.", "##...##.", "#######.", "##...##.", "##...##."};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(cell_row('A', r + 2), a[r]) << "A row " << r + 2;
    for (int r : {2, 3, 4, 6}) EXPECT_EQ(cell_row('!', r), "##.##.##") << "! row " << r;
    EXPECT_FALSE(cell_row_used('!', 5));

    for (int code = 32; code <= 96; ++code) {
        const char c = static_cast<char>(code);
        const bool blank = c == ' ' || c == '%' || c == '&' || c == '*' || c == '@';
        EXPECT_EQ(cell_blank(c), blank) << c;
        for (int r = 0; r < 8; ++r) {
            // Letters keep to rows 2 to 6, which leaves space between text lines. '$' may fill the
            // whole height and '?' may reach down into row 7.
            const bool allowed = c == '$' || (r >= 2 && r <= 6) || (c == '?' && r == 7);
            if (!allowed) {
                EXPECT_FALSE(cell_row_used(c, r)) << c << " row " << r;
            }
        }
        bool column_7 = false;
        for (int r = 0; r < 8; ++r) column_7 = column_7 || cell(c)[r * 8 + 7];
        // Column 7 is the gap to the next character. '!' is the one glyph that fills it, as its
        // \"##.##.##\" rows show.
        EXPECT_EQ(column_7, c == '!') << c;
    }
    for (int r = 0; r < 8; ++r) EXPECT_TRUE(cell_row_used('$', r)) << "$ row " << r;
    EXPECT_TRUE(cell_row_used('?', 7));
    // The grave accent stands for an apostrophe in the texts.
    EXPECT_TRUE(std::equal(cell('`'), cell('`') + 64, cell('\'')));
}

TEST(GlowpagesTexts, SixPagesOfTenRowsOfFortyCharacters) {
    struct piece {
        int page, row, column;
        std::string text;
    };
    const piece pieces[] = {
        {0, 1, 18, "JOQ!"},
        {0, 3, 14, "DONE TODAY :"},
        {0, 5, 6, "ZELK SILVER WHISPER CRACKTRO"},
        {0, 6, 14, "WIN32 REMAKE"},
        {1, 7, 4, "INTRO MADE BY"},
        {1, 7, 21, "SILVER WHISPER"},
        {1, 8, 4, "MUSIC MADE BY"},
        {1, 8, 31, "PIMO"},
        {2, 2, 1, "CONTACT US FOR WHATEVER (NO SWAPPING)"},
        {3, 1, 1, "GREETINGS TO THOSE WHO DESERVES IT!"},
        {3, 3, 5, "BROLLEX..GUNDOWIRE..LOMATIC"},
        {3, 4, 5, "VINTERA...FELSORN...QUORVEN"},
        {3, 5, 5, "TANKOS...HEXAMORE...DRUMLOK"},
        {3, 6, 5, "CLOUDFERRIS...XNT...GORVINE"},
        {3, 7, 5, "NAPLURE...WOLFTAM....BREXON"},
        {3, 9, 0, "AND ALL TRUSTY ZELK BELIEVERS WORLDWIDE"},
        {4, 1, 7, "MUNDAVO - OAK VORTEX 1993"},
        {4, 3, 2, "ARE SEARCHING FOR NEW HQ`S WORLDWIDE"},
        {4, 4, 2, std::string(36, '=')},
        {4, 5, 7, "LOOK OUT FOR ZELK MEMBERS"},
        {4, 6, 12, "TO CONTACT US !"},
        {4, 7, 7, "STAY TUNED - STAY FOREVER"},
        {4, 8, 8, "WE WILL NEVER SURRENDER!"},
        {5, 1, 4, "SEE YA IN ANOTHER QUALITY RELEASE"},
        {5, 2, 5, "FROM THE TWO UNSTOPPABLE FORCES"},
        {5, 4, 12, "WE`LL NEVER DIE!"},
        {5, 6, 2, "BACK TO THE ROOTS..."},
        {5, 8, 4, "-- MUNDAVO! AND OAK VORTEX! --"},
        {5, 9, 6, "-- THE ONLY RIGHT WAY! --"},
    };
    // Each page starts as 400 spaces and the pieces are laid over it, so the final comparison also
    // proves that everything between the pieces is blank. Replacing as many characters as are put
    // in keeps the length at 400: \"JOQ!\" at row 1, column 18 takes indexes 58 to 61.
    std::string expected[page_count];
    for (std::string &e : expected) e.assign(400, ' ');
    for (const piece &p : pieces) expected[p.page].replace(p.row * 40 + p.column, p.text.size(), p.text);

    // The two lines of free wording: the postal address in columns 1 to 38
    // (capitals, digits, spaces, hyphens) and the line of years in 24 to 37.
    const std::string address = std::string(page_texts[2]).substr(5 * 40 + 1, 38);
    const std::string years = std::string(page_texts[5]).substr(6 * 40 + 24, 14);
    // Non-blank ends pin the text to exactly these columns. If it were shifted inwards, one end
    // would be a space; if it ran over, the extra characters would fail the page comparison below.
    EXPECT_NE(address.front(), ' ');
    EXPECT_NE(address.back(), ' ');
    for (char c : address) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-') << c;
    EXPECT_NE(years.front(), ' ');
    EXPECT_NE(years.back(), ' ');
    EXPECT_NE(years.find_first_of("0123456789"), std::string::npos);
    // These two stretches are copied from the pages under test, so the comparison can't fail on
    // them. The checks above are what covers their content.
    expected[2].replace(5 * 40 + 1, 38, address);
    expected[5].replace(6 * 40 + 24, 14, years);

    for (int i = 0; i < page_count; ++i) EXPECT_EQ(std::string(page_texts[i]), expected[i]) << "page " << i + 1;
    // A null entry follows the last page and ends the list.
    EXPECT_EQ(page_texts[page_count], nullptr);
}

// Rising 84 frames from row 325 to 157, resting 240, wiping 79 with offsets
// 8 ... 632; then the next page from row 325, after the sixth the first.
TEST(GlowpagesPages, RiseRestAndWipeForEveryPageInTurn) {
    pages_fixture f;
    text_pages &p = *f.pages;
    // One round more than there are pages, so that the last round sees the index wrap to 0 and the
    // first page go through the same cycle again.
    for (int page = 0; page <= page_count; ++page) {
        // A page lasts 84 + 240 + 79 = 403 frames. The state is checked before each step, so frame
        // n is what that step will draw: frame 84 is at row 159, frame 85 at 157, and the wipe
        // runs from frame 325 with offset 8 to frame 403 with offset 632.
        for (int n = 1; n <= 403; ++n) {
            const std::string at = "page " + std::to_string(page) + " frame " + std::to_string(n);
            ASSERT_EQ(p.page_index, page % page_count) << at;
            ASSERT_EQ(p.page_dirty, n == 1) << at;
            if (n <= 84) {
                ASSERT_EQ(p.page_y, 325 - 2 * (n - 1)) << at;
            } else {
                ASSERT_EQ(p.page_y, 157) << at;
            }
            ASSERT_EQ(p.page_wiping, n > 324) << at;
            ASSERT_EQ(p.wipe_offset, n > 324 ? 8 * (n - 324) : 0) << at;
            ASSERT_EQ(p.wipe_column, n > 324 ? 4 * (n - 324) : 0) << at;
            page_step(p, f.g, f.frame.get());
            // The step that draws the last wipe frame also moves on to the next page and marks it
            // dirty, so the next call renders it.
            ASSERT_EQ(p.page_dirty, n == 403) << at;
        }
    }
}

// The image is rendered from the text only on a page's first frame; on
// every other frame the same image is copied.
TEST(GlowpagesPages, RendersOnlyAfterAPageChange) {
    pages_fixture f;
    text_pages &p = *f.pages;
    for (int page = 0; page <= page_count; ++page) {
        page_step(p, f.g, f.frame.get());
        const uint32_t *b = p.page_buffer;
        // From the second page on, this also proves that rendering removes the old image: the mark
        // left in the buffer by the previous round would make the count one too high.
        EXPECT_EQ(std::count(b, b + page_width * page_height, 0xFFFFFFu), set_pixels_of(page_texts[page % page_count]))
            << "page " << page;
        // Row 0 of every page is blank: a mark there lasts until the next
        // page is rendered.
        p.page_buffer[5] = 0xFFFFFF;
        for (int n = 2; n <= 403; ++n) {
            ASSERT_EQ(p.page_buffer[5], 0xFFFFFFu) << "page " << page << " frame " << n;
            page_step(p, f.g, f.frame.get());
        }
    }
}

TEST(GlowpagesPages, CutOffAboveTheLowerLine) {
    pages_fixture f;
    text_pages &p = *f.pages;
    // With a solid white image each drawn pixel shows, whatever the texts say.
    std::fill(std::begin(p.page_buffer), std::end(p.page_buffer), 0xFFFFFFu);
    constexpr uint32_t sentinel = 0x010203;
    // Above the frame only whole blocks from row 0 down are drawn: a block
    // at d = -1 is skipped.
    const struct {
        int page_y, first_row, last_row;
    } cases[] = {{300, 300, 323}, {301, 301, 322}, {-20, 0, 139}, {-21, 1, 138}};
    // Page rows are drawn as whole 2-row blocks or not at all. From 300 the last block is 322 and
    // 323; from 301 a block at 323 would reach into line row 324, so drawing ends at 322. From -20
    // the 160 rows end at 139.
    for (const auto &[page_y, first_row, last_row] : cases) {
        std::fill(f.frame.get(), f.frame.get() + W * H, sentinel);
        p.page_y = page_y;
        page_blit(p, f.g, f.frame.get());
        for (int y = 0; y < H; ++y) {
            const bool drawn = y >= first_row && y <= last_row;
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(f.at(x, y), drawn ? 0xFFFFFFu : sentinel) << "page_y " << page_y << " at " << x << "," << y;
        }
    }
}

// Even page rows move right by wipe_offset, odd rows left by wipe_column.
TEST(GlowpagesPages, WipeSlidesAlternateRowsApart) {
    pages_fixture f;
    text_pages &p = *f.pages;
    std::fill(std::begin(p.page_buffer), std::end(p.page_buffer), 0u);
    // White in each third column makes a row that is shifted one or two columns too far differ
    // from the expected one.
    for (int r = 0; r < page_height; ++r)
        for (int e = 0; e < page_width; ++e) p.page_buffer[r * page_width + e] = e % 3 == 0 ? 0xFFFFFFu : 0u;
    // At row 157 the page ends at row 316, clear of the lower line, so the cut-off plays no part
    // here.
    p.page_y = 157;
    p.page_wiping = 1;
    for (int step = 1; step <= 79; ++step) {
        p.wipe_offset = 8 * step;
        p.wipe_column = 4 * step;
        std::fill(f.frame.get(), f.frame.get() + W * H, 0u);
        page_blit(p, f.g, f.frame.get());
        for (int r = 0; r < page_height; ++r)
            for (int x = 0; x < W; ++x) {
                // Works back from the frame column to the page column. In step 1 an even row shows
                // page column 0 at x 8, and an odd row shows page column 4 at x 0.
                const int e = r % 2 == 0 ? (x - p.wipe_offset) / 2 : x / 2 + p.wipe_column;
                // Masks the columns the row has slid away from, where e is negative or past the
                // row's end. They must stay black rather than wrap round.
                const bool inside = r % 2 == 0 ? x >= p.wipe_offset : e < page_width;
                const uint32_t expected = inside && e % 3 == 0 ? 0xFFFFFFu : 0u;
                ASSERT_EQ(f.at(x, 157 + 2 * r), expected) << "step " << step << " at " << x << ", page row " << r;
                ASSERT_EQ(f.at(x, 158 + 2 * r), expected) << "step " << step << " at " << x << ", page row " << r;
            }
    }
    // At the last offset only 4 page columns of each row are left: even rows
    // at x 632 ... 639, odd rows at x 0 ... 7.
    std::fill(std::begin(p.page_buffer), std::end(p.page_buffer), 0xFFFFFFu);
    std::fill(f.frame.get(), f.frame.get() + W * H, 0u);
    page_blit(p, f.g, f.frame.get());
    for (int x = 0; x < W; ++x) {
        ASSERT_EQ(f.at(x, 157), x >= 632 ? 0xFFFFFFu : 0u) << x;
        ASSERT_EQ(f.at(x, 159), x < 8 ? 0xFFFFFFu : 0u) << x;
    }
}

TEST(GlowpagesPages, BlankCellsLeaveTheFrameAlone) {
    pages_fixture f;
    text_pages &p = *f.pages;
    std::fill(std::begin(p.page_buffer), std::end(p.page_buffer), 0u);
    // The position is given in page pixels. These five codes land in five different cells, at x
    // 256, 296, 304, 16 and 192.
    for (char c : {' ', '%', '&', '*', '@'}) glyph_draw(p, c, 8 * (c % 40), 8);
    glyph_draw(p, 31, 0, 0);   // below the font: nothing
    glyph_draw(p, 97, 8, 0);   // above the font: nothing
    EXPECT_EQ(std::count(std::begin(p.page_buffer), std::end(p.page_buffer), 0u), page_width * page_height);
    glyph_draw(p, 'A', 16, 16);
    // Row 2 of 'A' is \".######.\", so its pixel 0 stays clear and pixel 1 is set. This shows that
    // the glyph's top left corner is at the given position.
    EXPECT_EQ(p.page_buffer[(16 + 2) * page_width + 16 + 1], 0xFFFFFFu);
    EXPECT_EQ(p.page_buffer[(16 + 2) * page_width + 16], 0u);
}

// Every page at rest over a frame that holds something else (the logo):
// the frame turns white exactly where the page image is set and keeps what
// it held everywhere else, around the letters and under blank cells.
TEST(GlowpagesPages, ZeroPixelsLeaveTheFrameAlone) {
    pages_fixture f;
    text_pages &p = *f.pages;
    // Neither white nor black, so a zero page pixel copied as black would be noticed.
    constexpr uint32_t under = 0x9900CC;
    for (int page = 0; page < page_count; ++page) {
        // page_render takes its text from page_index, so the index is set first; no stepping
        // through the cycle is needed.
        p.page_index = page;
        page_render(p);
        p.page_y = 157;
        std::fill(f.frame.get(), f.frame.get() + W * H, under);
        page_blit(p, f.g, f.frame.get());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int r = (y - 157) / 2;
                // The y >= 157 test is needed because division rounds towards zero: row 156 would
                // give r = 0 and pass for the page's first row. From row 317 on r is 80, past the
                // image.
                const bool set = y >= 157 && r < page_height && p.page_buffer[r * page_width + x / 2] != 0;
                ASSERT_EQ(f.at(x, y), set ? 0xFFFFFFu : under) << "page " << page + 1 << " at " << x << "," << y;
            }
    }
}
