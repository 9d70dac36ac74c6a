// How many threads the capture tool encodes PNG files on, seen from outside
// while it runs (the tasks of its process): by default one per processor it
// may use (taskset), none of its own on one processor, and never more than
// the 16 that --help states, however many processors there are.
#include <sched.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "capture_options.h"
#include "capture_run.h"

#if !CAPTURE_TOOL_EMULATED
namespace {

namespace fs = std::filesystem;
using namespace capture_test;

size_t tasks_of(pid_t pid) {
    size_t n = 0;
    std::error_code error;
    for (const auto &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        (void)e;
        ++n;
    }
    return n;
}

}  // namespace

TEST(CaptureJobs, DefaultThreadsFollowTheProcessors) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const int processors = CPU_COUNT(&set);
    std::vector<int> mine;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) mine.push_back(cpu);
    for (const int use : {1, 2, processors}) {
        if (use > processors) continue;
        SCOPED_TRACE(std::to_string(use) + " processors");
        std::string list;
        for (int i = 0; i < use; ++i) list += (i ? "," : "") + std::to_string(mine[i]);
        scratch out, io;
        const pid_t pid = start({"taskset", "-c", list, CAPTURE_TOOL, "glowwave", "--frames", "1-99999", "--png",
                                 out / "p"},
                                io);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_file(out.path() / "p" / "glowwave-00005.png"));
        const size_t tasks = tasks_of(pid);
        kill(pid, SIGTERM);
        finish_within(pid, io, 30);
        const size_t expected = use == 1 ? 0 : static_cast<size_t>(std::min(use, 16));
        EXPECT_EQ(tasks, 1 + expected);
    }
    // On a machine of more processors than this one, the same rule.
    for (const int many : {16, 17, 64, 4096}) EXPECT_EQ(default_jobs(many), 16) << many;
    EXPECT_NE(capture_usage("capture").find("process may use, at most 16)"), std::string::npos)
        << capture_usage("capture");
}
#endif
