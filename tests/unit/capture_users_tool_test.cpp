// Runs that need another user, as root: a failed commit, and a limit on
// processes.
//
// A run into a folder holding an earlier run's frames 1-10 whose commit
// cannot replace one of them (frame 5, or the video): another user's file in
// a shared sticky folder, which this user may not replace, or a folder of
// that name.
// The run fails with one line naming that file, status 2, and the earlier
// run's files are all there as they were (the same inodes and bytes), with
// nothing of the new run left: the frames before 5 are not the new run's.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "capture_run.h"

namespace {

namespace fs = std::filesystem;
using namespace capture_test;

// The users the sticky case runs as: the tool's, and the owner of frame 5.
constexpr uid_t tool_user = 65534, other_user = 65533;

}  // namespace

TEST(CaptureCommit, FailedCommitPutsTheEarlierFilesBack) {
    struct commit_case {
        const char *name;
        bool other_users_file;  // else a folder in the way
        bool video;             // the earlier video (v.mp4) is in the way, not frame 5
        const char *why;
    };
    const commit_case cases[] = {
        {"another_users_file", true, false, "Operation not permitted"},
        {"folder", false, false, "Is a directory"},
        // The PNG files are all replaced, then the video cannot be.
        {"another_users_video", true, true, "Operation not permitted"},
    };
    for (const commit_case &c : cases) {
        for (const char *jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.name) + " with " + jobs + " jobs");
            if (c.other_users_file && (geteuid() != 0 || CAPTURE_TOOL_EMULATED)) {
                std::printf("%s: skipped: needs root (to make another user's file and run as a third)%s\n", c.name,
                            CAPTURE_TOOL_EMULATED ? " and no emulator" : "");
                continue;
            }
            scratch s;
            chmod(s.path().c_str(), 0755);
            const fs::path dir = s.path() / "s";
            fs::create_directory(dir);
            chmod(dir.c_str(), c.other_users_file ? 01777 : 0755);
            for (int n = 1; n <= 10; ++n) {
                char name[32];
                std::snprintf(name, sizeof name, "starwave-%05d.png", n);
                if (n == 5 && !c.other_users_file) {
                    fs::create_directory(dir / name);
                    continue;
                }
                std::ofstream(dir / name) << "earlier frame " << n;
                if (c.other_users_file) {
                    const uid_t owner = n == 5 && !c.video ? other_user : tool_user;
                    ASSERT_EQ(chown((dir / name).c_str(), owner, owner), 0);
                }
            }
            if (c.video) {
                std::ofstream(dir / "v.mp4") << "earlier video";
                ASSERT_EQ(chown((dir / "v.mp4").c_str(), other_user, other_user), 0);
            }
            const auto earlier = snapshot(dir);
            std::vector<std::string> args = capture({"starwave", "--frames", "1-10", "--jobs", jobs, "--png", dir.string()});
            if (c.video) args.insert(args.end(), {"--video", (dir / "v.mp4").string()});
            if (c.other_users_file)
                args.insert(args.begin(), {"setpriv", "--reuid=" + std::to_string(tool_user),
                                           "--regid=" + std::to_string(tool_user), "--clear-groups", "--"});
            const run_result r = run(args);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            const std::string blocked = c.video ? "'" + (dir / "v.mp4").string() + "'" : (dir / "starwave-00005.png").string();
            EXPECT_NE(r.err.find("cannot write " + blocked + ": " + c.why), std::string::npos)
                << r.err;
            EXPECT_TRUE(snapshot(dir) == earlier) << "the earlier files changed: " << entries(dir).size() << " entries";
        }
    }
}

// A limit on the user's processes (ulimit -u, which counts threads) that
// stops ffmpeg's threads: ffmpeg blames its parameters, and the tool's one
// line names the limit too, with status 2 and nothing left; a failure of
// ffmpeg without such a limit does not. The limit holds only for a user
// other than root: the runs are made as a user of no other process.
TEST(CaptureProcessLimit, LimitThatStopsFfmpegIsNamed) {
    constexpr uid_t limited_user = 64998;
    if (geteuid() != 0 || CAPTURE_TOOL_EMULATED) {
        std::printf("skipped: needs root (to run as a user the limit holds for)%s\n",
                    CAPTURE_TOOL_EMULATED ? " and no emulator" : "");
        return;
    }
    for (const char *video : {"v.mp4", "v.gif"}) {
        for (const int processes : {2, 20}) {
            SCOPED_TRACE(std::string(video) + " under ulimit -u " + std::to_string(processes));
            scratch s;
            chmod(s.path().c_str(), 0777);
            const run_result r = run({"setpriv", "--reuid=" + std::to_string(limited_user),
                                      "--regid=" + std::to_string(limited_user), "--clear-groups", "--", "prlimit",
                                      "--nproc=" + std::to_string(processes), "--", CAPTURE_TOOL, "starwave",
                                      "--frames", "1-30", "--video", s / video});
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find("(the limit of " + std::to_string(processes) +
                                 " processes for this user, ulimit -u, with "),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(entries(s.path()).empty());
        }
    }
    // A limit well above what ffmpeg needs, and an ffmpeg that fails anyway.
    rlimit hard{};
    getrlimit(RLIMIT_NPROC, &hard);
    const unsigned long wanted = 8 * std::thread::hardware_concurrency() + 200;
    const unsigned long generous = hard.rlim_max == RLIM_INFINITY ? wanted : std::min<unsigned long>(wanted, hard.rlim_max);
    scratch s, bin;
    chmod(s.path().c_str(), 0777);
    chmod(bin.path().c_str(), 0755);
    write_fake_ffmpeg(bin, "/bin/cat >/dev/null; echo 'Error while opening encoder' >&2; exit 1");
    const run_result plain = run({"setpriv", "--reuid=" + std::to_string(limited_user),
                                  "--regid=" + std::to_string(limited_user), "--clear-groups", "--", "prlimit",
                                  "--nproc=" + std::to_string(generous), "--", CAPTURE_TOOL, "starwave", "--frames", "1-30", "--video",
                                  s / "v.mp4"},
                                 bin.path().string() + ":/usr/bin:/bin");
    EXPECT_EQ(plain.status, 2) << plain.err;
    EXPECT_EQ(plain.err.find("ulimit"), std::string::npos) << plain.err;
}
