// Long headless runs of every program through the headless layer: under the
// sanitizer build they show that thousands of frames of every effect stay
// inside their arrays and free of undefined behaviour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbcapture.h"
#include "program_registry.h"

namespace {

std::vector<std::string> program_names() {
    std::vector<std::string> names;
    for (const program_entry &p : all_programs()) names.push_back(p.name);
    return names;
}

class LongRun : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(LongRun, RendersThousandsOfFrames) {
    const program_entry *p = find_program(GetParam());
    ASSERT_NE(p, nullptr);
    fbcapture_reset();
    ASSERT_EQ(p->start(), 1);
    const fbcapture_info &info = fbcapture_status();
    EXPECT_EQ(info.opened, 1);
    EXPECT_EQ(info.width, p->width);
    EXPECT_EQ(info.height, p->height);
    constexpr int frames = 6000;  // longer than every period of the intros
    for (int n = 0; n < frames; ++n) ASSERT_EQ(p->frame(), 1) << "frame " << n;
    EXPECT_EQ(info.frames, static_cast<uint64_t>(frames));
}

INSTANTIATE_TEST_SUITE_P(Programs, LongRun, testing::ValuesIn(program_names()),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });
