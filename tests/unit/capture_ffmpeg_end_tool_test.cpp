// How the capture tool ends ffmpeg: its whole process group goes with it on
// every path (a wrapper script's own children too), and an ffmpeg that
// neither takes frames nor ends is given up after its stall limit with one
// line and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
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
        // qemu-user does not pass on PR_SET_CHILD_SUBREAPER: under it the
        // tool cannot take in a child that left the group, only not wait
        // for it.
        const bool can_end = c.child != escaping || !CAPTURE_TOOL_EMULATED;
        if (!can_end) std::printf("%s: under an emulator, the child that left the group is not ended\n", c.name);
        for (const pid_t child : left) {
            if (can_end) {
                EXPECT_TRUE(process_ended(child)) << "the wrapper's child " << child << " outlived the run";
            }
            if (!process_ended(child)) kill(child, SIGKILL);
        }
    }
}

// An ffmpeg that reads every frame and never ends, and one that never reads,
// each under two stall limits (in milliseconds, in this process): the
// encoder gives up once the limit has passed with nothing done, not before
// and not much later, with the line naming the limit, nothing left and no
// ffmpeg left running.
TEST(CaptureFfmpegStall, StuckFfmpegIsGivenUp) {
    struct stuck_case {
        const char *name;
        const char *body;
        int limit_ms;
        const char *line;
    };
    const stuck_case cases[] = {
        {"reads_all_never_ends", "/bin/cat >/dev/null\nexec /bin/sleep 600", 300,
         "ffmpeg failed: it neither took frames nor ended for 0.3 s; gave up"},
        {"reads_all_never_ends", "/bin/cat >/dev/null\nexec /bin/sleep 600", 1200,
         "ffmpeg failed: it neither took frames nor ended for 1.2 s; gave up"},
        {"never_reads", "exec /bin/sleep 600", 300,
         "ffmpeg failed: it neither took frames nor ended for 0.3 s; gave up"},
        {"never_reads", "exec /bin/sleep 600", 1200,
         "ffmpeg failed: it neither took frames nor ended for 1.2 s; gave up"},
    };
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    for (const stuck_case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.limit_ms) + " ms");
        scratch out, bin;
        write_fake_ffmpeg(bin, "echo $$ > " + (bin / "pid") + "\n" + c.body);
        setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
        video_encoder v;
        const std::string opened = video_open(v, out / "a.mp4", video_format::mp4, 64, 48, 62.5, nullptr);
        setenv("PATH", old_path.c_str(), 1);
        ASSERT_EQ(opened, "");
        v.stall_limit = std::chrono::milliseconds(c.limit_ms);
        ASSERT_TRUE(wait_for_file(bin / "pid"));
        const std::vector<uint32_t> frame(64 * 48, 0x00336699);
        std::string error;
        auto began = std::chrono::steady_clock::now();
        for (int n = 0; n < 2000 && error.empty(); ++n) {
            began = std::chrono::steady_clock::now();
            error = video_write(v, frame.data());
        }
        if (error.empty()) {
            began = std::chrono::steady_clock::now();
            error = video_finish(v);
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        EXPECT_EQ(error, c.line);
        EXPECT_GE(waited.count(), c.limit_ms);
        EXPECT_LT(waited.count(), c.limit_ms + 3000);
        EXPECT_TRUE(entries(out.path()).empty());
        for (const pid_t ffmpeg : pids_in(bin / "pid")) {
            EXPECT_TRUE(process_ended(ffmpeg)) << "the stand-in ffmpeg outlived the encoder";
            if (!process_ended(ffmpeg)) kill(ffmpeg, SIGKILL);
        }
    }
}

// The tool as users run it, with the limit the documentation states: an
// ffmpeg that never reads is given up after 30 s with one line, status 2,
// nothing left.
TEST(CaptureFfmpegStall, ToolGivesUpAfterThirtySeconds) {
    scratch out, io, bin;
    write_fake_ffmpeg(bin, "echo $$ > " + (bin / "pid") + "\nexec /bin/sleep 600");
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = start(capture({"starwave", "--frames", "1-200", "--video", out / "a.mp4"}), io,
                            bin.path().string() + ":/usr/bin:/bin");
    ASSERT_GT(pid, 0);
    const timed_result r = finish_within(pid, io, 90);
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    ASSERT_FALSE(r.hung) << "the run waited on for ever";
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "capture: ffmpeg failed: it neither took frames nor ended for 30 s; gave up\n");
    EXPECT_GE(waited.count(), 30);
    EXPECT_TRUE(entries(out.path()).empty());
    for (const pid_t ffmpeg : pids_in(bin / "pid")) {
        EXPECT_TRUE(process_ended(ffmpeg)) << "the stand-in ffmpeg outlived the run";
        if (!process_ended(ffmpeg)) kill(ffmpeg, SIGKILL);
    }
}
