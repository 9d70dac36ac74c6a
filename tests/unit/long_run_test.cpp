// Every registered program through its registry entry: long runs (under the
// sanitizer build they show that thousands of frames of every effect stay
// inside their arrays and free of undefined behaviour) that open and present
// nothing, and fresh instances that behave alike in one process.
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
uint64_t frame_hash(std::span<const uint32_t> frame) {
    uint64_t h = 14695981039346656037ull;
    for (uint32_t p : frame) h = (h ^ p) * 1099511628211ull;
    return h;
}

std::vector<uint64_t> drawn_hashes(program_instance &program, int frames) {
    std::vector<uint64_t> hashes;
    for (int n = 0; n < frames; ++n) {
        program.draw();
        hashes.push_back(frame_hash(program.frame()));
    }
    return hashes;
}

}  // namespace

// Every program of the registry, and only those, with its own title and frame
// size (the programs' own, written out here); each program's start-up opens
// its window at the registered ones (ProgramWindow.*).
TEST(Startup, EveryProgramOpensItsTitledFrame) {
    const struct {
        const char *name, *title;
        int32_t width, height;
    } programs[] = {
        {"starwave", "JoQ! KALTROS #2 REMAKE", 640, 480},
        {"glowwave", "test", 640, 480},
        {"glowpages", "JoQ! ZELK REMAKE", 640, 480},
        {"noisetest", "test", 320, 200},
    };
    EXPECT_EQ(program_names().size(), std::size(programs)) << "a program of the registry has no row here";
    for (const auto &row : programs) {
        SCOPED_TRACE(row.name);
        const program_entry *p = find_program(row.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width, row.width);
        EXPECT_EQ(p->height, row.height);
        EXPECT_STREQ(p->title, row.title);
        program_instance program(*p);
        EXPECT_EQ(program.frame().size(), static_cast<size_t>(row.width) * row.height);
    }
}

// prepare() and draw() open and present nothing, for thousands of frames
// (longer than every period of the intros): whoever holds the instance
// reads its frame where it lies.
TEST_P(LongRun, DrawsThousandsOfFramesPresentingNothing) {
    const program_entry *p = find_program(GetParam());
    ASSERT_NE(p, nullptr);
    program_instance program(*p);
    const fbcapture_calls before = fbcapture_seen();
    program.prepare();
    const uint32_t *own = program.frame().data();
    constexpr int frames = 6000;
    for (int n = 1; n <= frames; ++n) program.draw();
    const fbcapture_calls seen = fbcapture_seen();
    EXPECT_EQ(seen.opened, before.opened);
    EXPECT_EQ(seen.updates, before.updates);
    EXPECT_EQ(program.frame().data(), own);
}

// A second preparation in the same process, after a first run and beside a third
// instance drawn in turn with it, shows the first run's frames: no state is
// shared between instances or left over from an earlier one.
TEST_P(FreshStart, SecondStartAndTwinShowTheFirstRunsFrames) {
    const program_entry *p = find_program(GetParam());
    ASSERT_NE(p, nullptr);
    constexpr int frames = 400;  // past starwave's credits marker and several page steps
    std::vector<uint64_t> first;
    {
        program_instance program(*p);
        program.prepare();
        first = drawn_hashes(program, frames);
    }
    auto a = std::make_unique<program_instance>(*p);
    auto b = std::make_unique<program_instance>(*p);
    a->prepare();
    b->prepare();
    for (int n = 0; n < frames; ++n) {
        a->draw();
        b->draw();
        ASSERT_EQ(frame_hash(a->frame()), first[n]) << "second start, frame " << n + 1;
        ASSERT_EQ(frame_hash(b->frame()), first[n]) << "instance drawn beside it, frame " << n + 1;
    }
}

static std::string param_name(const testing::TestParamInfo<std::string> &info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Programs, LongRun, testing::ValuesIn(program_names()), param_name);
INSTANTIATE_TEST_SUITE_P(Programs, FreshStart, testing::ValuesIn(program_names()), param_name);
