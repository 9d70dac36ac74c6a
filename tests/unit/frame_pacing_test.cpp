#include <gtest/gtest.h>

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
