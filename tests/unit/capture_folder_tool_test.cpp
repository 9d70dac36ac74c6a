// The capture tool's PNG folder replaced by another while a run writes into
// it (a symbolic link turned to another folder, or the folder renamed and
// another, with files or empty, renamed into its place), then the run
// interrupted: the run cleans
// up only the folder it held, through its descriptor, and says so; the
// other folder's files keep their inodes and bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "capture_run.h"

namespace {

namespace fs = std::filesystem;
using namespace capture_test;

struct swap_case {
    const char *name;
    bool other_empty;  // the other folder: empty, else an earlier run's frames
    // Makes `path` (the run's --png) lead to `held`, before the run.
    void (*before)(const fs::path &path, const fs::path &held);
    // Puts `other` at `path` while the run writes into `held`, which moves
    // to `moved` (or stays where it is).
    void (*swap)(const fs::path &path, const fs::path &held, const fs::path &other, const fs::path &moved);
};

const swap_case swap_cases[] = {
    {"symlink_turned", false,
     [](const fs::path &path, const fs::path &held) { fs::create_directory_symlink(held, path); },
     [](const fs::path &path, const fs::path &, const fs::path &other, const fs::path &moved) {
         fs::create_directory_symlink(other, moved.string() + ".link");
         fs::rename(moved.string() + ".link", path);  // rename(2): the link is swapped at once
     }},
    {"folder_renamed", false,
     [](const fs::path &path, const fs::path &) { fs::create_directory(path); },
     [](const fs::path &path, const fs::path &, const fs::path &other, const fs::path &moved) {
         fs::rename(path, moved);
         fs::rename(other, path);
     }},
    // The run made the folder; an empty one takes its place, which only
    // the check of the made folder's identity keeps from being removed.
    {"made_folder_renamed", true, [](const fs::path &, const fs::path &) {},
     [](const fs::path &path, const fs::path &, const fs::path &other, const fs::path &moved) {
         fs::rename(path, moved);
         fs::rename(other, path);
     }},
};

}  // namespace

TEST(CaptureFolderSwapped, InterruptedRunLeavesTheOtherFolderAlone) {
    for (const swap_case &c : swap_cases) {
        SCOPED_TRACE(c.name);
        scratch s, io;
        const fs::path path = s.path() / "d", other = s.path() / "B", held = s.path() / "A",
                       moved = s.path() / "d-partial";
        // The other folder: an earlier run's frames 1-60 under the names the
        // interrupted run writes too.
        if (c.other_empty) {
            fs::create_directory(other);
        } else {
            const run_result made = run(capture({"starwave", "--frames", "1-60", "--png", other.string()}));
            ASSERT_EQ(made.status, 0) << made.err;
        }
        const auto earlier = snapshot(other);
        ASSERT_EQ(earlier.size(), c.other_empty ? 0u : 60u);
        struct stat other_id {};
        ASSERT_EQ(stat(other.c_str(), &other_id), 0);
        if (std::string(c.name) == "symlink_turned") fs::create_directory(held);
        c.before(path, held);
        // Where the run's files are found after the swap.
        const fs::path written = std::string(c.name) == "symlink_turned" ? held : moved;

        const pid_t pid = start(capture({"starwave", "--frames", "1-3000", "--jobs", "2", "--png", path.string()}), io);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_file(path / "starwave-00030.png"));
        c.swap(path, held, other, moved);
        // The run goes on writing into the folder it holds.
        EXPECT_TRUE(wait_for_file(written / "starwave-00100.png"));
        kill(pid, SIGINT);
        const timed_result r = finish_within(pid, io, 60);
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.signal, SIGINT) << r.err;
        EXPECT_NE(r.err.find("no longer leads to the folder this run wrote into"), std::string::npos) << r.err;

        struct stat at_path {};
        ASSERT_EQ(stat(path.c_str(), &at_path), 0) << "the other folder was removed";
        EXPECT_EQ(at_path.st_ino, other_id.st_ino);
        const auto now_at_path = snapshot(path);
        EXPECT_TRUE(now_at_path == earlier) << "the other folder's files changed: " << now_at_path.size()
                                            << " files, not " << earlier.size() << " (of the same inodes and bytes)";
        EXPECT_TRUE(entries(written).empty()) << "the run left " << entries(written).size() << " files in "
                                              << written.filename();
    }
}
