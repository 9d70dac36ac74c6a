// Long headless runs of every program through the headless layer: under the
// sanitizer build they show that thousands of frames of every effect stay
// inside their arrays and free of undefined behaviour.
#include <gtest/gtest.h>

#include "fbcapture.h"
#include "program_registry.h"

TEST(LongRun, EveryProgramRendersThousandsOfFrames) {
    ASSERT_FALSE(all_programs().empty());
    for (const program_entry &p : all_programs()) {
        fbcapture_reset();
        ASSERT_EQ(p.start(), 1) << p.name;
        const fbcapture_info &info = fbcapture_status();
        EXPECT_EQ(info.opened, 1) << p.name;
        EXPECT_EQ(info.width, p.width) << p.name;
        EXPECT_EQ(info.height, p.height) << p.name;
        constexpr int frames = 6000;  // more than every period of the intros
        for (int n = 0; n < frames; ++n) ASSERT_EQ(p.frame(), 1) << p.name << " frame " << n;
        EXPECT_EQ(info.frames, static_cast<uint64_t>(frames)) << p.name;
    }
}
