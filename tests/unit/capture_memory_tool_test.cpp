// The capture tool with too little memory (an address-space limit, as
// `ulimit -v` sets): at every limit from far too little to enough (the
// least where it starts at all) it either
// succeeds or ends with one line naming what it was doing, status 2, and
// nothing of the run left, the folders it made included. Not in a build
// with AddressSanitizer (its shadow memory needs more address space than
// any limit here) nor under an emulator (which needs its own).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "capture_run.h"

#if !defined(__SANITIZE_ADDRESS__) && !CAPTURE_TOOL_EMULATED

namespace {

namespace fs = std::filesystem;
using namespace capture_test;

// Every file and folder under `dir` by its path there: its inode and bytes.
std::map<std::string, std::pair<ino_t, std::string>> snapshot_tree(const fs::path &dir) {
    std::map<std::string, std::pair<ino_t, std::string>> all;
    std::error_code error;
    for (const auto &e : fs::recursive_directory_iterator(dir, error)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        all[fs::relative(e.path(), dir).string()] = {st.st_ino, S_ISREG(st.st_mode) ? read_file(e.path()) : ""};
    }
    return all;
}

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

// Memory that runs out at the Nth allocation of the tool's process and
// stays out until the process gives some back (a preloaded library), for
// every N of a run (every few, for the runs that start ffmpeg): the run
// either succeeds, or ends with one line, status 2, and the folder as it
// was before (nothing of the run, the folders it made and a file made just
// before memory ran out included; the earlier run's files in their places).
// Memory set aside at the start is what lets the clean-up and the line
// happen at all.
TEST(CaptureMemory, FailingAllocationAtEveryCall) {
    struct alloc_case {
        const char *name;
        std::vector<std::string> args;  // "@" stands for the scratch folder
        int stride;
        bool earlier;  // the folder holds an earlier run's frames 1-3 in @/q/sub
    };
    const std::vector<alloc_case> cases = {
        {"png", {"noisetest", "--frames", "1-3", "--png", "@/q/sub", "--jobs", "1"}, 1, false},
        {"png_threads", {"starwave", "--frames", "1-3", "--png", "@/q/sub", "--jobs", "2"}, 1, false},
        {"png_over_earlier", {"noisetest", "--frames", "1-3", "--png", "@/q/sub", "--jobs", "2"}, 1, true},
        {"png_and_mp4", {"starwave", "--frames", "1-3", "--png", "@/q/sub", "--video", "@/v.mp4"}, 7, false},
        {"gif", {"starwave", "--frames", "1-2", "--video", "@/v.gif"}, 10, false},
    };
    const auto with_library = [](const std::string &env, const std::vector<std::string> &args) {
        std::vector<std::string> all = {"env", std::string("LD_PRELOAD=") + FAIL_ALLOC_LIBRARY, env};
        for (const std::string &a : capture(args)) all.push_back(a);
        return all;
    };
    for (const alloc_case &c : cases) {
        scratch counted;
        const auto prepare = [&c](const scratch &out) {
            if (!c.earlier) return;
            fs::create_directories(out.path() / "q" / "sub");
            for (const char *name : {"noisetest-00001.png", "noisetest-00002.png", "noisetest-00003.png"})
                std::ofstream(out.path() / "q" / "sub" / name) << "earlier " << name;
        };
        prepare(counted);
        const std::string count_file = counted / "count";
        const run_result whole = run(with_library("FAIL_ALLOC_COUNT=" + count_file, in_folder(c.args, counted)));
        ASSERT_EQ(whole.status, 0) << c.name << ": " << whole.err;
        const long total = std::stol(read_file(count_file));
        fs::remove(count_file);
        const auto done = snapshot_tree(counted.path());
        for (long n = 1; n <= total + 2; n += c.stride) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(n) + " of " + std::to_string(total));
            scratch out;
            prepare(out);
            const auto before = snapshot_tree(out.path());
            const run_result r = run(with_library("FAIL_ALLOC_AT=" + std::to_string(n), in_folder(c.args, out)));
            const auto after = snapshot_tree(out.path());
            if (r.status == 0) {
                EXPECT_EQ(after.size(), done.size()) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.signal, 0) << r.err;
            EXPECT_EQ(r.err.rfind("capture: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(after == before) << "the folder changed: " << after.size() << " entries, not " << before.size()
                                         << "\n" << r.err;
        }
    }
}

#endif
