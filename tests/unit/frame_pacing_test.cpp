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

// The intros' loop itself as the Windows builds run it (a busy wait), on a
// clock that advances 1 ms per reading: the first frame comes after one test
// and the stamp's reading; every later one after 16 tests (the stamp plus 1
// ... 16) and a second, fresh reading that becomes the new stamp. A 40 ms
// frame is followed at once by the next, and the one after waits the usual
// 16 ms: nothing is caught up.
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
                [&] { return clock(); }, busy_wait{});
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

// The loop as it runs on Linux: between readings it sleeps, and sleeps end
// wherever the system wakes the process, early or late. Whatever the sleeps
// do, a frame is drawn only after a reading that finds 16 ms passed since the
// stamp, the stamp is the fresh reading after it, the first frame comes at
// once, and a late wake-up is not caught up. Each sleep is asked for the
// moment the frame is due, and a sleep that wakes shortly before it leaves
// only a few readings (no spinning through the whole period).
TEST(FramePacing, SleepingWaitNeverShowsAFrameEarly) {
    // Where a sleep ends, from the due reading asked for and the clock.
    struct wake_rule {
        const char *name;
        uint32_t (*wake)(uint32_t due, uint32_t now, unsigned pass);
        size_t most_readings;  // per frame after the first; 0: not bounded
    } rules[] = {
        {"shortly before", [](uint32_t due, uint32_t, unsigned) { return due - 1; }, 4},
        {"at the moment", [](uint32_t due, uint32_t, unsigned) { return due; }, 3},
        {"late", [](uint32_t due, uint32_t, unsigned pass) { return due + pass % 7; }, 3},
        {"early, by a signal", [](uint32_t due, uint32_t now, unsigned pass) {
             return pass % 3 ? now : due - 5 + pass % 5; }, 0},
        {"not at all", [](uint32_t, uint32_t now, unsigned) { return now; }, 0},
    };
    for (const auto &rule : rules) {
        for (const uint32_t start : {1000u, 4294967200u}) {  // the second crosses the wrap
            fake_clock clock{start, 1, {}};
            std::vector<size_t> frame_at;  // readings taken before each frame
            std::vector<uint32_t> asked;   // the due readings the sleeps were given
            unsigned pass = 0;
            uint32_t live_stamp = 0;
            try {
                run_paced(
                    [&] {
                        frame_at.push_back(clock.readings.size());
                        live_stamp = clock.readings.back();
                        if (frame_at.size() == 3) clock.now += 40;  // a slow frame
                        if (frame_at.size() == 30) throw stop_loop{};
                    },
                    [&] { return clock(); },
                    [&](uint32_t due) {
                        asked.push_back(due);
                        EXPECT_EQ(due, live_stamp + frame_period_ms) << rule.name;
                        const uint32_t wake = rule.wake(due, clock.now, pass++);
                        if (static_cast<int32_t>(wake - clock.now) > 0) clock.now = wake;
                    });
            } catch (const stop_loop &) {
            }
            ASSERT_EQ(frame_at.size(), 30u) << rule.name;
            uint32_t stamp = 0;
            EXPECT_EQ(frame_at[0], 2u) << rule.name << ": the first frame at once";
            for (size_t k = 0; k < frame_at.size(); ++k) {
                const uint32_t tested = clock.readings[frame_at[k] - 2];
                const uint32_t new_stamp = clock.readings[frame_at[k] - 1];
                EXPECT_TRUE(frame_due(tested, stamp)) << rule.name << ", frame " << k + 1 << " early";
                if (k > 0) {
                    for (size_t r = frame_at[k - 1]; r + 2 < frame_at[k]; ++r) {
                        EXPECT_FALSE(frame_due(clock.readings[r], stamp))
                            << rule.name << ", frame " << k + 1 << " was due before it was drawn";
                    }
                    if (rule.most_readings) {
                        EXPECT_LE(frame_at[k] - frame_at[k - 1], rule.most_readings)
                            << rule.name << ", frame " << k + 1;
                    }
                }
                stamp = new_stamp;
            }
            if (rule.most_readings) {
                EXPECT_FALSE(asked.empty()) << rule.name;
            }
        }
    }
}
