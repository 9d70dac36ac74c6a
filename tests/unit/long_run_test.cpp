// Every registered program through its registry entry and the headless
// layer: long runs (under the sanitizer build they show that thousands of
// frames of every effect stay inside their arrays and free of undefined
// behaviour), and fresh instances that behave alike in one process.
#include <gtest/gtest.h>

#include <memory>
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
class FreshStart : public testing::TestWithParam<std::string> {};

// FNV-1a over the frame's pixels: frames of a run are compared by hash.
uint64_t frame_hash(const uint32_t *frame, int32_t width, int32_t height) {
    uint64_t h = 14695981039346656037ull;
    for (int64_t i = 0; i < int64_t{width} * height; ++i) h = (h ^ frame[i]) * 1099511628211ull;
    return h;
}

void record_hash(void *hashes, const uint32_t *frame, int32_t width, int32_t height) {
    static_cast<std::vector<uint64_t> *>(hashes)->push_back(frame_hash(frame, width, height));
}

}  // namespace

TEST_P(LongRun, RendersThousandsOfFrames) {
    const program_entry *p = find_program(GetParam());
    ASSERT_NE(p, nullptr);
    const fbcapture_session capture;
    program_instance program(*p);
    ASSERT_EQ(program.start(), 1);
    const fbcapture_info &info = capture.info();
    EXPECT_EQ(info.opened, 1);
    EXPECT_EQ(info.width, p->width);
    EXPECT_EQ(info.height, p->height);
    constexpr int frames = 6000;  // longer than every period of the intros
    for (int n = 0; n < frames; ++n) ASSERT_EQ(program.step(), 1) << "frame " << n;
    EXPECT_EQ(info.frames, static_cast<uint64_t>(frames));
}

// A second start in the same process, after a first run and beside a third
// instance stepped in turn with it, shows the first run's frames: no state
// is shared between instances or left over from an earlier one.
TEST_P(FreshStart, SecondStartAndTwinShowTheFirstRunsFrames) {
    const program_entry *p = find_program(GetParam());
    ASSERT_NE(p, nullptr);
    constexpr int frames = 400;  // past starwave's credits marker and several page steps
    std::vector<uint64_t> first, second, third;
    {
        const fbcapture_session capture(record_hash, &first);
        program_instance program(*p);
        ASSERT_EQ(program.start(), 1);
        for (int n = 0; n < frames; ++n) program.step();
    }
    auto a = std::make_unique<program_instance>(*p);
    auto b = std::make_unique<program_instance>(*p);
    {
        const fbcapture_session capture(record_hash, &second);
        ASSERT_EQ(a->start(), 1);
    }
    {
        const fbcapture_session capture(record_hash, &third);
        ASSERT_EQ(b->start(), 1);
    }
    for (int n = 0; n < frames; ++n) {
        {
            const fbcapture_session capture(record_hash, &second);
            a->step();
        }
        const fbcapture_session capture(record_hash, &third);
        b->step();
    }
    ASSERT_EQ(first.size(), static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        ASSERT_EQ(second[n], first[n]) << "second start, frame " << n + 1;
        ASSERT_EQ(third[n], first[n]) << "instance stepped beside it, frame " << n + 1;
    }
}

static std::string param_name(const testing::TestParamInfo<std::string> &info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Programs, LongRun, testing::ValuesIn(program_names()), param_name);
INSTANTIATE_TEST_SUITE_P(Programs, FreshStart, testing::ValuesIn(program_names()), param_name);
