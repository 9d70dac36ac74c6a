// How the capture tool ends ffmpeg: its whole process group goes with it on
// every path (a wrapper script's own children too), and an ffmpeg that
// neither takes frames nor ends is given up after ffmpeg_stall_seconds with
// one line and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "capture_run.h"
#include "video_encoder.h"

namespace {

using namespace capture_test;

// The pids a stand-in wrote into `file`, one a line.
std::vector<pid_t> pids_in(const std::string &file) {
    std::ifstream in(file);
    std::vector<pid_t> pids;
    for (pid_t p; in >> p;) pids.push_back(p);
    return pids;
}

}  // namespace

// A wrapper that leaves a child of its own running, then execs the real
// ffmpeg (or fails, or is interrupted): once the run has ended, every such
// child (of the encoding ffmpeg and of the one that reads the file back)
// has ended too. So has a child that left ffmpeg's process group (setsid)
// holding ffmpeg's standard output and error open: the run ends within
// 60 s (the child sleeps for 600), with its video or, interrupted, with
// nothing left.
TEST(CaptureFfmpegGroup, WrappersChildrenEndWithTheRun) {
    struct group_case {
        const char *name;
        const char *child;  // the wrapper's child, which writes its pid to $children
        const char *then;   // the wrapper's last line
        int sig;            // sent once the child is there; 0: none
        int status;
    };
    const char *in_group = "/bin/sleep 600 &\necho $! >> \"$children\"";
    const char *escaping = "setsid /bin/sh -c 'echo $$ >> \"$children\"; exec /bin/sleep 600' &\n"
                           "while [ ! -s \"$children\" ]; do /bin/sleep 0.01; done";
    const group_case cases[] = {
        {"succeeds", in_group, "exec /usr/bin/ffmpeg \"$@\"", 0, 0},
        {"fails", in_group, "/bin/cat >/dev/null; echo failed >&2; exit 1", 0, 2},
        {"interrupted", in_group, "exec /usr/bin/ffmpeg \"$@\"", SIGINT, -1},
        {"escapes_succeeds", escaping, "exec /usr/bin/ffmpeg \"$@\"", 0, 0},
        {"escapes_interrupted", escaping, "exec /usr/bin/ffmpeg \"$@\"", SIGTERM, -1},
        {"escapes_fails", escaping, "/bin/cat >/dev/null; echo failed >&2; exit 1", 0, 2},
    };
    for (const group_case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch out, io, bin;
        const std::string children = bin / "children";
        write_fake_ffmpeg(bin, "export children=" + children + "\n" + c.child + "\n" + c.then);
        const std::string path_env = bin.path().string() + ":/usr/bin:/bin";
        const std::string frames = c.sig ? "1-100000" : "1-30";
        const pid_t pid = start(capture({"starwave", "--frames", frames, "--video", out / "a.mp4"}), io, path_env);
        ASSERT_GT(pid, 0);
        if (c.sig) {
            ASSERT_TRUE(wait_for_file(children));
            kill(pid, c.sig);
        }
        const timed_result r = finish_within(pid, io, 60);
        if (r.hung) {
            for (const pid_t child : pids_in(children)) kill(child, SIGKILL);
        }
        ASSERT_FALSE(r.hung) << "the run was still going after 60 s";
        if (c.sig) {
            EXPECT_EQ(r.signal, c.sig) << r.err;
        } else {
            EXPECT_EQ(r.status, c.status) << r.err;
        }
        EXPECT_EQ(entries(out.path()), c.status == 0 && !c.sig ? std::vector<std::string>{"a.mp4"}
                                                               : std::vector<std::string>{});
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        const std::vector<pid_t> left = pids_in(children);
        EXPECT_FALSE(left.empty());
        for (const pid_t child : left) {
            EXPECT_TRUE(process_ended(child)) << "the wrapper's child " << child << " outlived the run";
            if (!process_ended(child)) kill(child, SIGKILL);
        }
    }
}

// An ffmpeg that reads every frame and never ends, and one that never reads:
// each run gives up after the stated time with one line, status 2, nothing
// left and no ffmpeg left running.
TEST(CaptureFfmpegGroup, StuckFfmpegIsGivenUp) {
    struct stuck_case {
        const char *name;
        const char *body;
    };
    const stuck_case cases[] = {
        {"reads_all_never_ends", "/bin/cat >/dev/null\nexec /bin/sleep 600"},
        {"never_reads", "exec /bin/sleep 600"},
    };
    // Both at once: each waits out the same stall time.
    struct running {
        std::unique_ptr<scratch> out, io, bin;
        pid_t pid;
    };
    std::vector<running> runs;
    for (const stuck_case &c : cases) {
        running r{std::make_unique<scratch>(), std::make_unique<scratch>(), std::make_unique<scratch>(), -1};
        write_fake_ffmpeg(*r.bin, "echo $$ > " + (*r.bin / "pid") + "\n" + c.body);
        r.pid = start(capture({"starwave", "--frames", "1-200", "--video", *r.out / "a.mp4"}), *r.io,
                      r.bin->path().string() + ":/usr/bin:/bin");
        ASSERT_GT(r.pid, 0);
        runs.push_back(std::move(r));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const timed_result r = finish_within(runs[i].pid, *runs[i].io, ffmpeg_stall_seconds + 60);
        ASSERT_FALSE(r.hung) << "the run waited on for ever";
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "capture: ffmpeg failed: it neither took frames nor ended for " +
                             std::to_string(ffmpeg_stall_seconds) + " s; gave up\n");
        EXPECT_TRUE(entries(runs[i].out->path()).empty());
        for (const pid_t ffmpeg : pids_in(*runs[i].bin / "pid")) {
            EXPECT_TRUE(process_ended(ffmpeg)) << "the stand-in ffmpeg outlived the run";
            if (!process_ended(ffmpeg)) kill(ffmpeg, SIGKILL);
        }
    }
}
