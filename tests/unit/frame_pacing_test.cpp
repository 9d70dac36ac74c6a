#include <gtest/gtest.h>

#include <vector>

#include "frame_pacing.h"

TEST(FramePacing, DueOnceSixteenMillisecondsHavePassed) {
    struct {
        uint32_t now, last;
        bool due;
    } cases[] = {
        {0, 0, false},                // nothing has passed
        {16, 0, true},                // first frame: the stamp starts at 0
        {1000, 985, false},           // 15 ms
        {1001, 985, true},            // 16 ms
        {1040, 1000, true},           // a slow frame: the next is due at once
        {10, 4294967290u, true},      // across the wrap: 16 ms
        {9, 4294967290u, false},      // across the wrap: 15 ms
        {4294967295u, 4294967280u, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame_due(c.now, c.last), c.due) << "now " << c.now << " last " << c.last;
}

// The browser's loop: one take_due_frame per display frame, at the display's
// time stamps (fractional milliseconds, truncated as the page passes them).
TEST(FramePacing, DisplayDrivenLoopDrawsOneFrameWhenDue) {
    struct {
        double display_hz;
        int callbacks;
        int frames;  // drawn over those callbacks
    } cases[] = {
        {60.0, 600, 600},     // every display frame: 16.67 ms truncates to 16 or 17
        {120.0, 1200, 600},   // every second one
        {144.0, 1440, 480},   // every third (20.8 ms): a 6.9 ms step is never enough twice
        {50.0, 500, 500},     // slower than the intros: every one, none skipped
        {62.5, 625, 625},     // exactly 16 ms apart
    };
    for (const auto &c : cases) {
        uint32_t last = 0;
        int drawn = 0;
        for (int i = 0; i < c.callbacks; ++i) {
            const double t = 1000.0 + i * 1000.0 / c.display_hz;
            drawn += take_due_frame(last, static_cast<uint32_t>(t));
        }
        EXPECT_EQ(drawn, c.frames) << c.display_hz << " Hz";
    }
}

TEST(FramePacing, DisplayDrivenLoopDoesNotCatchUpAfterAGap) {
    uint32_t last = 0;
    ASSERT_TRUE(take_due_frame(last, 5000));
    EXPECT_EQ(last, 5000u);
    EXPECT_FALSE(take_due_frame(last, 5015));  // not yet due: the stamp stays
    EXPECT_EQ(last, 5000u);
    // A page hidden for a minute: one frame when it shows again, and the
    // next only 16 ms after that.
    EXPECT_TRUE(take_due_frame(last, 65000));
    EXPECT_FALSE(take_due_frame(last, 65008));
    EXPECT_TRUE(take_due_frame(last, 65016));
    // Across the wrap of the millisecond count.
    last = 4294967290u;
    EXPECT_FALSE(take_due_frame(last, 9));
    EXPECT_TRUE(take_due_frame(last, 10));
    EXPECT_EQ(last, 10u);
}

namespace {

// A millisecond clock that moves on by `step` at every reading and keeps the
// readings, so a test sees each pass of the wait.
struct fake_clock {
    uint32_t now;
    uint32_t step;
    std::vector<uint32_t> readings;
    uint32_t operator()() {
        readings.push_back(now);
        const uint32_t r = now;
        now += step;
        return r;
    }
};

struct stop_loop {};

}  // namespace

// The intros' loop itself, on a clock that advances 1 ms per reading: the
// first frame comes after one test and the stamp's reading; every later one
// after 16 tests (the stamp plus 1 ... 16) and a second, fresh reading that
// becomes the new stamp. A 40 ms frame is followed at once by the next, and
// the one after waits the usual 16 ms: nothing is caught up.
TEST(FramePacing, LoopWaitsOnTheClockAndStoresASecondReading) {
    constexpr uint32_t wrap = 4294967286u;  // 10 ms before the count wraps
    struct {
        const char *name;
        uint32_t start;
        uint32_t first_frame_ms;  // time the first frame takes to draw
        int readings[4];          // clock readings before each frame
        uint32_t stamps[4];       // the stored stamp: the last of those readings
    } cases[] = {
        {"steady", 1000, 0, {2, 17, 17, 17}, {1001, 1018, 1035, 1052}},
        {"slow first frame", 1000, 40, {2, 2, 17, 17}, {1001, 1043, 1060, 1077}},
        {"across the wrap", wrap, 0, {2, 17, 17, 17}, {wrap + 1, 8, 25, 42}},
    };
    for (const auto &c : cases) {
        fake_clock clock{c.start, 1, {}};
        std::vector<size_t> seen;  // readings so far at each frame
        try {
            run_paced(
                [&] {
                    seen.push_back(clock.readings.size());
                    if (seen.size() == 1) clock.now += c.first_frame_ms;
                    if (seen.size() == 4) throw stop_loop{};
                },
                [&] { return clock(); });
        } catch (const stop_loop &) {
        }
        ASSERT_EQ(seen.size(), 4u) << c.name;
        for (size_t k = 0; k < 4; ++k) {
            const size_t before = k == 0 ? 0 : seen[k - 1];
            EXPECT_EQ(seen[k] - before, static_cast<size_t>(c.readings[k])) << c.name << ", frame " << k + 1;
            EXPECT_EQ(clock.readings[seen[k] - 1], c.stamps[k]) << c.name << ", frame " << k + 1;
        }
    }
}
