// The capture tool with too little memory (an address-space limit, as
// `ulimit -v` sets): at every limit from far too little to enough (the
// least where it starts at all) it either
// succeeds or ends with one line naming what it was doing, status 2, and
// nothing of the run left, the folders it made included. Not in a build
// with AddressSanitizer (its shadow memory needs more address space than
// any limit here) nor under an emulator (which needs its own).
#include <gtest/gtest.h>

#include <string>

#include "capture_run.h"

#if !defined(__SANITIZE_ADDRESS__) && !CAPTURE_TOOL_EMULATED

namespace {

using namespace capture_test;

// The tool run with its address space limited to `kib` KiB (the limit is
// set in the shell that execs it, as ulimit -v does).
run_result run_limited(long kib, const std::vector<std::string> &args) {
    std::vector<std::string> all = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"", "sh"};
    for (const std::string &a : capture(args)) all.push_back(a);
    return run(all);
}

}  // namespace

TEST(CaptureMemory, TooLittleIsOneLineAndNothingLeft) {
    struct output_case {
        const char *name;
        std::vector<std::string> args;  // "@" stands for the scratch folder
    };
    const std::vector<output_case> cases = {
        {"png", {"glowwave", "--frames", "1-20", "--png", "@/q/sub"}},
        {"png_jobs", {"glowwave", "--frames", "1-20", "--png", "@/q/sub", "--jobs", "8"}},
        {"png_and_gif", {"starwave", "--frames", "1-10", "--png", "@/q/sub", "--video", "@/v.gif"}},
    };
    for (const output_case &c : cases) {
        int succeeded = 0, refused = 0;
        for (const long kib : {10000L, 12000L, 14000L, 20000L, 35000L, 50000L, 65000L, 80000L, 100000L, 150000L, 250000L, 400000L, 2000000L, 16000000L}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(kib) + " KiB");
            scratch out;
            const run_result r = run_limited(kib, in_folder(c.args, out));
            const auto left = entries(out.path());
            if (r.status == 0) {
                ++succeeded;
                continue;
            }
            // Too little for the dynamic loader to map the libraries: the
            // tool never started.
            if (r.err.find("error while loading shared libraries") != std::string::npos && r.err.find("capture: ") != 0)
                continue;
            ++refused;
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.signal, 0) << r.err;
            EXPECT_EQ(r.err.rfind("capture: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(left.empty()) << "left " << left.size() << " entries, the first " << left[0];
        }
        // The limits span both ends: some too small, the largest enough (an
        // address space, not memory: Debian 13's ffmpeg reserves over 2 GB).
        EXPECT_GT(refused, 0) << c.name;
        EXPECT_GT(succeeded, 0) << c.name;
    }
}

// Where one encoding thread fits in the memory the run may have, so do the
// default and the most --jobs takes: the tool starts only as many threads
// as fit, rather than fail (64 jobs failed at every one of these limits,
// the default of 15 at all but the largest).
TEST(CaptureMemory, JobsFitTheMemory) {
    for (const long kib : {60000L, 100000L, 200000L, 400000L, 1600000L}) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        std::vector<std::string> one = {"glowwave", "--frames", "1-30", "--png", "@/p", "--jobs", "1"};
        scratch first;
        if (run_limited(kib, in_folder(one, first)).status != 0) continue;
        for (const char *jobs : {"default", "64"}) {
            SCOPED_TRACE(jobs);
            scratch out;
            std::vector<std::string> args = {"glowwave", "--frames", "1-30", "--png", "@/p"};
            if (std::string(jobs) != "default") args.insert(args.end(), {"--jobs", jobs});
            const run_result r = run_limited(kib, in_folder(args, out));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(entries(out.path() / "p").size(), 30u);
        }
    }
}

#endif
