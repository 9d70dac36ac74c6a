// Each program's own window side, what its main calls, through the headless
// layer, which records what it is asked: start-up opens the titled frame at
// the scaled size, then sets up what the registry's prepare sets up, and
// builds nothing when fb_open fails; each whole frame (render_frame,
// pages_frame) draws, then hands that frame, as drawn, to fb_update once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "crt_rand.h"
#include "fbcapture.h"
#include "glowpages_window.h"
#include "glowwave_window.h"
#include "noisetest_window.h"
#include "program_registry.h"
#include "starwave_window.h"

namespace {

// One program's window side over a state of its own. scale_only() leaves a
// fresh state as start-up leaves it before fb_open.
struct starwave_side {
    static constexpr const char *name = "starwave", *title = "JoQ! KALTROS #2 REMAKE";
    starwave::intro_state s;
    crt_rand rnd;
    int startup() { return starwave::startup(s, rnd); }
    int whole_frame() { return starwave::render_frame(s); }
    void scale_only() { s.geo = apply_scale(starwave::logical_geometry); }
    const uint32_t *frame() const { return s.frame; }
};
struct glowwave_side {
    static constexpr const char *name = "glowwave", *title = "test";
    glowwave::intro_state s;
    int startup() { return glowwave::startup(s); }
    int whole_frame() { return glowwave::render_frame(s); }
    void scale_only() { s.geo = apply_scale(glowwave::logical_geometry); }
    const uint32_t *frame() const { return s.frame; }
};
struct glowpages_side {
    static constexpr const char *name = "glowpages", *title = "JoQ! ZELK REMAKE";
    glowpages::intro_state s;
    int startup() { return glowpages::startup(s); }
    int whole_frame() { return glowpages::pages_frame(s); }
    void scale_only() { s.geo = apply_scale(glowpages::logical_geometry); }
    const uint32_t *frame() const { return s.frame; }
};
struct noisetest_side {
    static constexpr const char *name = "noisetest", *title = "test";
    noisetest::noise_state s;
    int startup() { return noisetest::startup(s); }
    int whole_frame() { return noisetest::render_frame(s); }
    void scale_only() {}
    const uint32_t *frame() const { return s.frame; }
};

uint64_t frame_hash(std::span<const uint32_t> frame) {
    uint64_t h = 14695981039346656037ull;
    for (uint32_t p : frame) h = (h ^ p) * 1099511628211ull;
    return h;
}

// The layer refuses to open while this lives.
struct refusing_layer {
    refusing_layer() { fbcapture_refuse_open(true); }
    ~refusing_layer() { fbcapture_refuse_open(false); }
};

template <class Side>
class ProgramWindow : public testing::Test {};
using sides = testing::Types<starwave_side, glowwave_side, glowpages_side, noisetest_side>;
TYPED_TEST_SUITE(ProgramWindow, sides);

}  // namespace

// Start-up, then frames past starwave's credits marker and a glowpages page
// step, beside a registry instance prepared and drawn without a layer.
TYPED_TEST(ProgramWindow, StartupOpensThenEachFrameIsDrawnThenPresented) {
    const program_entry *entry = find_program(TypeParam::name);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->title, TypeParam::title);
    auto side = std::make_unique<TypeParam>();
    program_instance drawn(*entry);

    const fbcapture_calls before = fbcapture_seen();
    ASSERT_EQ(side->startup(), 1);
    fbcapture_calls seen = fbcapture_seen();
    EXPECT_EQ(seen.opened - before.opened, 1u);
    EXPECT_STREQ(seen.title, TypeParam::title);
    EXPECT_EQ(seen.width, entry->width);
    EXPECT_EQ(seen.height, entry->height);
    EXPECT_EQ(seen.updates, before.updates);  // start-up presents nothing

    drawn.prepare();
    EXPECT_EQ(fbcapture_seen().opened, seen.opened);  // nor does the registry open anything
    const std::span<const uint32_t> frame(side->frame(), drawn.frame().size());
    for (uint64_t n = 1; n <= 150; ++n) {
        ASSERT_EQ(side->whole_frame(), 1) << "frame " << n;
        drawn.draw();
        seen = fbcapture_seen();
        ASSERT_EQ(seen.updates - before.updates, n) << "frame " << n;
        ASSERT_EQ(seen.last_frame, side->frame()) << "frame " << n;
        const uint64_t expected = frame_hash(drawn.frame());
        ASSERT_EQ(seen.last_frame_hash, expected) << "frame " << n << " was presented before it was drawn";
        ASSERT_EQ(frame_hash(frame), expected) << "frame " << n;
    }
    EXPECT_EQ(fbcapture_seen().closed, before.closed);  // only a layer's own close handling calls fb_close
}

// fb_open comes after the scaling (it is asked for the scaled size) and
// before every table: a refused start-up leaves the state as the scaling
// left it, and returns 0.
TYPED_TEST(ProgramWindow, NothingIsBuiltWhenTheFrameDoesNotOpen) {
    auto side = std::make_unique<TypeParam>();
    auto scaled = std::make_unique<TypeParam>();
    scaled->scale_only();
    const fbcapture_calls before = fbcapture_seen();
    {
        refusing_layer refusing;
        EXPECT_EQ(side->startup(), 0);
    }
    const fbcapture_calls seen = fbcapture_seen();
    EXPECT_EQ(seen.opened - before.opened, 1u);
    EXPECT_EQ(seen.width, find_program(TypeParam::name)->width);
    EXPECT_EQ(seen.height, find_program(TypeParam::name)->height);
    EXPECT_EQ(std::memcmp(side.get(), scaled.get(), sizeof(TypeParam)), 0);
}
