#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "plasma.h"
#include "plasma_field.h"

namespace {

using namespace glowwave;

constexpr int32_t width = frame_width;
constexpr int32_t height = frame_height;

std::unique_ptr<plasma_state> built_plasma() {
    auto p = std::make_unique<plasma_state>();
    plasma_init_palette(*p);
    plasma_init_field(*p, width, height);
    return p;
}

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

// The field straight from its definition, one pixel at a time: four sine
// patterns in double precision, summed in this order, truncated.
std::vector<int32_t> reference_field(int32_t w, int32_t h) {
    std::vector<int32_t> field;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double dx = x - w * 0.5, dy = y - h * 0.5;
            const double s1 = std::sin(y * 0.03125) * 128;
            const double s2 = std::sin(std::sqrt(dx * dx + dy * dy) * 0.125) * 128;
            const double s3 = std::sin(x * 0.0625) * 128;
            const double s4 = std::sin(std::sqrt(static_cast<double>(x * x + y * y)) * 0.125) * 128;
            field.push_back(static_cast<int32_t>(((s1 + 128) + (s2 + 128) + (s3 + 128) + (s4 + 128)) * 0.5));
        }
    return field;
}

// The first pixel where the field differs from the definition, or -1.
int32_t first_difference(const plasma_state &p, int32_t w, int32_t h) {
    const std::vector<int32_t> want = reference_field(w, h);
    for (int32_t k = 0; k < w * h; ++k)
        if (p.plasma_field[k] != want[k]) return k;
    return -1;
}

// Ring terms from std::sin, offset by ring_offset: every field value formed
// from them lies that amount away from its exact value.
double ring_offset = 0;
void offset_rings(double *rings, const double *squared_distances, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        rings[i] = std::sin(std::sqrt(squared_distances[i]) * 0.125) * 128 + ring_offset;
}

// How many field values formed from offset_rings, before truncation, lie
// closer than margin to an integer.
int32_t values_near_an_integer(int32_t w, int32_t h, double margin) {
    int32_t count = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double dx = x - w * 0.5, dy = y - h * 0.5;
            const double s1 = std::sin(y * 0.03125) * 128;
            const double s2 = std::sin(std::sqrt(dx * dx + dy * dy) * 0.125) * 128 + ring_offset;
            const double s3 = std::sin(x * 0.0625) * 128;
            const double s4 = std::sin(std::sqrt(static_cast<double>(x * x + y * y)) * 0.125) * 128 + ring_offset;
            const double v = ((s1 + 128) + (s2 + 128) + (s3 + 128) + (s4 + 128)) * 0.5;
            const double above = v - std::trunc(v);
            count += above < margin || 1 - above < margin;
        }
    return count;
}

}  // namespace

TEST(Plasma, FieldValues) {
    const auto p = built_plasma();
    const int32_t *f = p->plasma_field;
    EXPECT_EQ(f[0], 239);
    EXPECT_EQ(f[240 * width + 320], 357);
    EXPECT_EQ(f[479 * width + 639], 280);
    const auto [lo, hi] = std::minmax_element(f, f + width * height);
    EXPECT_EQ(*lo, 1);
    EXPECT_EQ(*hi, 509);
}

// Every value at the program's size and at sizes that take other paths:
// odd sizes (centre between pixels), a single row or column, the smallest
// even size.
TEST(Plasma, FieldEqualsItsDefinitionAtEverySize) {
    const struct {
        int32_t w, h;
    } sizes[] = {{640, 480}, {320, 240}, {640, 2}, {2, 480}, {2, 2}, {6, 6}, {640, 6}, {100, 478},
                 {639, 479}, {637, 5}, {640, 1}, {1, 480}, {1, 1}, {3, 4}};
    for (const auto &size : sizes) {
        auto p = std::make_unique<plasma_state>();
        plasma_init_field(*p, size.w, size.h);
        const std::vector<int32_t> want = reference_field(size.w, size.h);
        int32_t bad = -1;
        for (int32_t k = 0; k < size.w * size.h && bad < 0; ++k)
            if (p->plasma_field[k] != want[k]) bad = k;
        EXPECT_EQ(bad, -1) << size.w << " x " << size.h << ": first difference at x " << bad % size.w << " y "
                           << bad / size.w << ": " << p->plasma_field[bad] << ", not " << want[bad];
    }
}

TEST(Plasma, PaletteEntries) {
    const auto p = built_plasma();
    const struct {
        int index;
        uint32_t colour;
    } entries[] = {{0, rgb(128, 128, 128)}, {16, rgb(255, 218, 176)}, {64, rgb(127, 128, 255)},
                   {240, rgb(0, 37, 78)},   {255, rgb(115, 121, 124)}};
    for (const auto &e : entries) EXPECT_EQ(p->plasma_palette[e.index], e.colour) << "entry " << e.index;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p->plasma_palette[i] >> 24, 0u) << "entry " << i;
}

TEST(Plasma, PhaseStepsOnTheFirstFrameThenEverySecond) {
    auto p = built_plasma();
    std::vector<uint32_t> frame(width * height, 0xDEADBEEFu);
    const uint32_t phases[] = {1, 1, 2, 2, 3, 3, 4};
    for (int n = 0; n < 7; ++n) {
        plasma_render(*p, frame.data(), width, height);
        ASSERT_EQ(p->plasma_phase, phases[n]) << "frame " << n + 1;
        for (int k = 0; k < width * height; ++k)
            ASSERT_EQ(frame[k], p->plasma_palette[(p->plasma_field[k] + phases[n]) % 256]) << "pixel " << k;
    }
    // The first frames: (0, 0) shows entry 240 twice, then the next entry.
    EXPECT_EQ(p->plasma_palette[(239 + 1) % 256], rgb(0, 37, 78));
    EXPECT_EQ(p->plasma_palette[(509 + 3) % 256], p->plasma_palette[0]);
}

TEST(Plasma, PhaseWrapsPastTheLargest32BitValue) {
    auto p = built_plasma();
    std::vector<uint32_t> frame(width * height, 0u);
    p->plasma_phase = 0xFFFFFFFFu;
    p->plasma_tick = 1;
    plasma_render(*p, frame.data(), width, height);
    EXPECT_EQ(p->plasma_phase, 0u);
    for (int k = 0; k < width * height; ++k)
        ASSERT_EQ(frame[k], p->plasma_palette[p->plasma_field[k] & 0xFF]) << "pixel " << k;
}

// The frame against a per-pixel lookup of the 32-bit field, for 300
// consecutive phases that run through every palette index and past the
// largest 32-bit value; sizes whose pixel count is no multiple of any block
// width; nothing beyond the frame is written.
TEST(Plasma, RenderIsThePaletteAtFieldPlusPhaseThroughEveryPhase) {
    const struct {
        int32_t w, h;
    } sizes[] = {{640, 480}, {637, 5}, {3, 1}, {1, 1}, {15, 1}, {17, 1}};
    constexpr uint32_t guard = 0xDEADBEEFu;
    for (const auto &size : sizes) {
        auto p = std::make_unique<plasma_state>();
        plasma_init_palette(*p);
        plasma_init_field(*p, size.w, size.h);
        const int32_t pixels = size.w * size.h;
        std::vector<uint32_t> frame(pixels + 64, guard);
        p->plasma_phase = 0xFFFFFF80u;
        for (int n = 0; n < 300; ++n) {
            p->plasma_tick = 1;  // every render steps the phase
            plasma_render(*p, frame.data() + 1, size.w, size.h);
            const uint32_t phase = p->plasma_phase;
            ASSERT_EQ(phase, 0xFFFFFF81u + n);
            int32_t bad = -1;
            for (int32_t k = 0; k < pixels && bad < 0; ++k)
                if (frame[k + 1] != p->plasma_palette[(static_cast<uint32_t>(p->plasma_field[k]) + phase) & 0xFF])
                    bad = k;
            ASSERT_EQ(bad, -1) << size.w << " x " << size.h << " phase " << phase;
            ASSERT_EQ(frame[0], guard) << size.w << " x " << size.h;
            for (size_t k = pixels + 1; k < frame.size(); ++k)
                ASSERT_EQ(frame[k], guard) << size.w << " x " << size.h << " past the end at " << k - 1;
        }
    }
}

// Everywhere a ring argument can lie, and closely around the multiples of
// pi/2, where the reduction changes its multiple of pi or the sine crosses
// zero: the fast sine stays within the bound the margin of the field is
// made from.
TEST(PlasmaField, FastSineStaysWithinItsBoundOfStdSin) {
    constexpr double half_pi = std::numbers::pi / 2;
    std::vector<double> t;
    constexpr int32_t steps = 4'000'000;
    for (int32_t i = 0; i < steps; ++i) t.push_back(115.0 * i / (steps - 1));
    for (int k = 1; k * half_pi <= 115; ++k)
        for (int32_t i = -10000; i <= 10000; ++i) t.push_back(k * half_pi + i * 1e-7);
    for (int k = 1; k * half_pi <= 115; ++k) {
        double below = k * half_pi, above = below;
        for (int i = 0; i < 200; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 200.0);
            t.push_back(below);
            t.push_back(above);
        }
    }
    // The arguments of the program's own ring terms.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) t.push_back(std::sqrt(static_cast<double>(x * x + y * y)) * 0.125);
    ASSERT_EQ(t.size() % 2, 1u);  // the last values go through a partial block
    std::vector<double> fast(t.size());
    fast_sines(fast.data(), t.data(), static_cast<int32_t>(t.size()));
    double worst = 0, at = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double error = std::fabs(fast[i] - std::sin(t[i]));
        if (error > worst) worst = error, at = t[i];
    }
    EXPECT_LT(worst, sine_error_bound) << "at " << at;
    std::ostringstream text;
    text << worst;
    RecordProperty("largest_error", text.str());
}

// The field from the fast ring terms alone, with no pixel recomputed, is the
// definition's at these sizes; every pixel recomputed is the definition's
// too, whatever the approximate terms were.
TEST(PlasmaField, NoPixelOrEveryPixelRecomputedIsTheDefinition) {
    const struct {
        int32_t w, h;
    } sizes[] = {{640, 480}, {639, 479}, {100, 6}};
    for (const auto &size : sizes) {
        const int32_t pixels = size.w * size.h;
        auto p = std::make_unique<plasma_state>();
        EXPECT_EQ(plasma_field_from(*p, size.w, size.h, fast_rings, 0.0), 0) << size.w << " x " << size.h;
        EXPECT_EQ(first_difference(*p, size.w, size.h), -1) << size.w << " x " << size.h << ", margin 0";
        // Ring terms off by 0.3 and a margin of 1: every value is within 1 of
        // an integer, so every pixel must be computed again from std::sin.
        ring_offset = 0.3;
        p = std::make_unique<plasma_state>();
        EXPECT_EQ(plasma_field_from(*p, size.w, size.h, offset_rings, 1.0), pixels) << size.w << " x " << size.h;
        EXPECT_EQ(first_difference(*p, size.w, size.h), -1) << size.w << " x " << size.h << ", margin 1";
        for (int32_t k = 0; k < pixels; ++k)
            ASSERT_EQ(p->plasma_index[k], p->plasma_field[k] & 0xFF) << size.w << " x " << size.h << " pixel " << k;
    }
}

// Ring terms offset upwards move every value up by the offset: one whose
// exact value lies just below an integer lands just above it, within the
// margin on that side, and must be recomputed; a downward offset moves the
// values just above an integer to just below the next. Values farther than
// the margin from an integer keep the approximate value's integer, which is
// then still the exact one. Exactly the values within the margin are
// recomputed, also where a row has only one of them (the small offset). With
// a margin below the offset some values keep the wrong integer: the margin,
// not something else, is what holds the field exact.
TEST(PlasmaField, ValuesJustBelowOrAboveAnIntegerAreRecomputed) {
    const struct {
        int32_t w, h;
        double offset, margin;
    } cases[] = {{640, 480, 0.3, 0.35}, {640, 480, -0.3, 0.35}, {640, 480, 1e-3, 2e-3},
                 {640, 480, -1e-3, 2e-3}, {637, 5, 0.3, 0.35},   {637, 5, -0.3, 0.35}};
    for (const auto &c : cases) {
        ring_offset = c.offset;
        const std::string name = std::to_string(c.w) + " x " + std::to_string(c.h) + ", offset " +
                                 std::to_string(c.offset) + ", margin ";
        auto p = std::make_unique<plasma_state>();
        const int32_t recomputed = plasma_field_from(*p, c.w, c.h, offset_rings, c.margin);
        EXPECT_EQ(first_difference(*p, c.w, c.h), -1) << name << c.margin;
        EXPECT_EQ(recomputed, values_near_an_integer(c.w, c.h, c.margin)) << name << c.margin;
        p = std::make_unique<plasma_state>();
        plasma_field_from(*p, c.w, c.h, offset_rings, std::fabs(c.offset) / 2);
        EXPECT_NE(first_difference(*p, c.w, c.h), -1) << name << std::fabs(c.offset) / 2;
    }
}

// The program's margin: few pixels are recomputed, and the field is the
// definition's (the sizes of FieldEqualsItsDefinitionAtEverySize check the
// same through plasma_init_field).
TEST(PlasmaField, ProgramMarginRecomputesFewPixels) {
    auto p = std::make_unique<plasma_state>();
    const int32_t recomputed = plasma_field_from(*p, width, height, fast_rings, field_margin);
    EXPECT_EQ(first_difference(*p, width, height), -1);
    EXPECT_LT(recomputed, 100);
    RecordProperty("recomputed", recomputed);
}
