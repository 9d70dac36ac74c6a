#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plasma.h"
#include "plasma_lookup.h"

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

// This processor's instruction sets as the kernel names them on its "flags"
// line of /proc/cpuinfo, an account of cpuid apart from the compiler's
// builtins; empty where there is no such file or line (other systems, other
// architectures).
std::set<std::string> kernel_cpu_flags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(in, line))
        if (line.rfind("flags", 0) == 0 && line.find(':') != std::string::npos) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string w; words >> w;) flags.insert(w);
            break;
        }
    return flags;
}

// The plasma_feature bits the kernel's flags give.
uint32_t kernel_features(const std::set<std::string> &flags) {
    uint32_t f = 0;
    if (flags.count("sse2")) f |= feature_sse2;
    if (flags.count("avx512f") && flags.count("avx512bw")) f |= feature_avx512bw;
    if (flags.count("avx512vbmi")) f |= feature_avx512vbmi;
    return f;
}

bool is_x86() {
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    return false;
#endif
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

// Every lookup of this build that this processor runs, against a per-pixel
// lookup of the 32-bit field, for 300 consecutive phases that run through
// every palette index and past the largest 32-bit value; at the field tests'
// sizes and at pixel counts around each lookup's step (16 and 64 pixels);
// nothing beyond the frame is written. A lookup the processor lacks is named
// in a line of its own, and then the kernel must say it lacks it too.
TEST(Plasma, EveryLookupIsThePaletteAtFieldPlusPhaseThroughEveryPhase) {
    const struct {
        int32_t w, h;
    } sizes[] = {{640, 480}, {637, 5}, {639, 479}, {100, 478}, {3, 4}, {3, 1}, {1, 1}, {15, 1}, {17, 1},
                 {31, 1},    {33, 1},  {63, 1},    {65, 1},    {127, 1}, {129, 1}, {64, 3}};
    constexpr uint32_t guard = 0xDEADBEEFu;
    const uint32_t have = processor_features();
    const std::set<std::string> flags = kernel_cpu_flags();
    std::string run, skipped;
    for (const plasma_lookup &lookup : plasma_lookups()) {
        if ((lookup.needs & ~have) != 0) {
            std::printf("plasma lookup %s not run: this processor lacks %s\n", lookup.name, lookup.needs_text);
            skipped += std::string(skipped.empty() ? "" : " ") + lookup.name;
            if (!flags.empty()) {
                EXPECT_NE(kernel_features(flags) & lookup.needs, lookup.needs)
                    << lookup.name << ": the kernel says this processor has " << lookup.needs_text;
            }
            continue;
        }
        run += std::string(run.empty() ? "" : " ") + lookup.name;
        for (const auto &size : sizes) {
            auto p = std::make_unique<plasma_state>();
            plasma_init_palette(*p);
            plasma_init_field(*p, size.w, size.h);
            const int32_t pixels = size.w * size.h;
            std::vector<uint32_t> frame(pixels + 64, guard);
            p->plasma_phase = 0xFFFFFF80u;
            const std::string name = std::string(lookup.name) + ", " + std::to_string(size.w) + " x " +
                                     std::to_string(size.h);
            for (int n = 0; n < 300; ++n) {
                p->plasma_tick = 1;  // every render steps the phase
                plasma_render_with(lookup, *p, frame.data() + 1, size.w, size.h);
                const uint32_t phase = p->plasma_phase;
                ASSERT_EQ(phase, 0xFFFFFF81u + n);
                int32_t bad = -1;
                for (int32_t k = 0; k < pixels && bad < 0; ++k)
                    if (frame[k + 1] !=
                        p->plasma_palette[(static_cast<uint32_t>(p->plasma_field[k]) + phase) & 0xFF])
                        bad = k;
                ASSERT_EQ(bad, -1) << name << " phase " << phase;
                ASSERT_EQ(frame[0], guard) << name;
                for (size_t k = pixels + 1; k < frame.size(); ++k)
                    ASSERT_EQ(frame[k], guard) << name << " past the end at " << k - 1;
            }
        }
    }
    RecordProperty("lookups_run", run);
    RecordProperty("lookups_not_run", skipped);
}

// The instruction sets the lookups are chosen by are the ones the kernel
// reports for this processor (on x86 Linux, where it reports them); none
// elsewhere, where no lookup needs any.
TEST(Plasma, ProcessorFeaturesAreTheKernels) {
    const std::set<std::string> flags = kernel_cpu_flags();
    if (!is_x86()) {
        EXPECT_EQ(processor_features(), 0u);
        return;
    }
    ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
    EXPECT_EQ(processor_features(), kernel_features(flags));
    EXPECT_NE(processor_features() & feature_sse2, 0u);
}

// The choice for each set of instructions: the fastest lookup of this build
// that needs nothing beyond it, of the lookups each row lists fastest first
// (not every build holds every lookup: arm64 and the browser have no x86
// ones, the 32-bit build no AVX-512).
TEST(Plasma, ChoiceIsTheFastestLookupTheInstructionsRun) {
    const uint32_t all = feature_sse2 | feature_avx512bw | feature_avx512vbmi;
    const struct {
        uint32_t features;
        std::vector<std::string> fastest_first;
    } rows[] = {
        {0, {"unrolled"}},
        {feature_sse2, {"sse2", "unrolled"}},
        {feature_sse2 | feature_avx512bw, {"sse2", "unrolled"}},  // byte permutes are VBMI's
        {feature_sse2 | feature_avx512vbmi, {"sse2", "unrolled"}},  // and need AVX-512 BW
        {all, {"avx512vbmi", "sse2", "unrolled"}},
        {feature_avx512bw | feature_avx512vbmi, {"unrolled"}},  // no such processor, but no SSE2 is no SSE2
    };
    std::set<std::string> built;
    for (const plasma_lookup &lookup : plasma_lookups()) built.insert(lookup.name);
    for (const auto &row : rows) {
        std::string want;
        for (const std::string &name : row.fastest_first)
            if (built.count(name)) {
                want = name;
                break;
            }
        EXPECT_EQ(plasma_choose_lookup(row.features).name, want) << "features " << row.features;
    }
    // The lookups of each architecture's build.
    if (is_x86()) {
        EXPECT_TRUE(built.count("sse2"));
    }
#if defined(__x86_64__)
    EXPECT_TRUE(built.count("avx512vbmi"));
#endif
    EXPECT_TRUE(built.count("unrolled"));
}

// The field's set-up chooses the lookup for this processor, and
// plasma_render draws through the state's lookup (here one that only marks
// the frame).
TEST(Plasma, StartUpChoosesTheLookupForThisProcessorAndRenderUsesIt) {
    const auto p = built_plasma();
    ASSERT_NE(p->lookup, nullptr);
    EXPECT_EQ(p->lookup, &plasma_choose_lookup(processor_features()));
    RecordProperty("chosen_lookup", p->lookup->name);
    std::printf("plasma lookup chosen for this processor: %s\n", p->lookup->name);

    const plasma_lookup marker{"marker",
                               [](uint32_t *frame, const uint8_t *, const uint32_t *, size_t pixels) {
                                   std::fill(frame, frame + pixels, 0x01020304u);
                               },
                               0, ""};
    p->lookup = &marker;
    std::vector<uint32_t> frame(width * height, 0u);
    plasma_render(*p, frame.data(), width, height);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x01020304u), width * height);
}
