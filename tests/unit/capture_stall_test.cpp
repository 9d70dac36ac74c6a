// The rule by which the capture tool gives up an ffmpeg that does nothing,
// on a clock of the test's own, in milliseconds: stalled once its activity
// has not changed for the limit, counted from the watch's start or the last
// change, whatever the number's value.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "video_encoder.h"

namespace {

std::chrono::steady_clock::time_point test_now;
std::chrono::steady_clock::time_point test_clock() { return test_now; }

}  // namespace

TEST(CaptureStall, WatchGivesUpAtTheLimit) {
    struct look {
        int at_ms;
        unsigned long long activity;
        bool stalled;
    };
    struct stall_case {
        const char *name;
        int limit_ms;
        std::vector<look> looks;
    };
    const stall_case cases[] = {
        {"nothing from the start", 100, {{0, 0, false}, {99, 0, false}, {100, 0, true}, {5000, 0, true}}},
        {"one change, then nothing", 100, {{0, 7, false}, {50, 7, false}, {99, 7, false}, {100, 7, true}}},
        {"changes reset the wait", 100,
         {{0, 1, false}, {90, 2, false}, {180, 3, false}, {279, 3, false}, {280, 3, true}}},
        {"a change after the limit ends the stall", 100, {{0, 1, false}, {150, 1, true}, {160, 2, false},
                                                           {259, 2, false}, {260, 2, true}}},
        {"a smaller number is a change too", 30, {{0, 9, false}, {20, 4, false}, {49, 4, false}, {50, 4, true}}},
        {"the real limit", 30000, {{0, 1, false}, {29999, 1, false}, {30000, 1, true}}},
    };
    for (const stall_case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        test_now = start;
        stall_watch watch(std::chrono::milliseconds(c.limit_ms), test_clock);
        for (const look &l : c.looks) {
            test_now = start + std::chrono::milliseconds(l.at_ms);
            EXPECT_EQ(watch.stalled(l.activity), l.stalled) << "at " << l.at_ms << " ms";
        }
    }
    EXPECT_EQ(stall_message(std::chrono::milliseconds(30000)),
              "ffmpeg failed: it neither took frames nor ended for 30 s; gave up");
    EXPECT_EQ(ffmpeg_stall_seconds, 30);
}
