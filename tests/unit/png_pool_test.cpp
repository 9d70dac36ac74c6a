// The capture tool's PNG encoder and thread pool in this process: rows of
// every length encode to exactly their pixels; a pool starts its jobs'
// threads up front, each blocking the stop signals, reports a failure or a
// stop as it comes, removes every file it wrote when discarded (those that
// finished out of order too), and replaces files that were there before
// only when committed.
#include <dirent.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "png_pool.h"
#include "png_writer.h"
#include "read_png.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The pixels of an 8-bit RGB file as 0x00RRGGBB; empty when libpng refuses
// it or it is of another format or size.
std::vector<uint32_t> decode(const fs::path &file, int32_t width, int32_t height) {
    const decoded_png d = read_png(file.string());
    if (!d.ok || d.width != static_cast<uint32_t>(width) || d.height != static_cast<uint32_t>(height)) return {};
    return d.pixels;
}

// Random pixels, the unused top byte included (the encoder must ignore it).
std::vector<uint32_t> noise(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (uint32_t &p : frame) p = static_cast<uint32_t>(random());
    return frame;
}

std::vector<uint32_t> without_top_byte(std::vector<uint32_t> frame) {
    for (uint32_t &p : frame) p &= 0xffffff;
    return frame;
}

// The ids of this process's threads.
std::set<std::string> thread_ids() {
    std::set<std::string> ids;
    DIR *dir = opendir("/proc/self/task");
    if (!dir) return ids;
    while (const dirent *e = readdir(dir))
        if (e->d_name[0] != '.') ids.insert(e->d_name);
    closedir(dir);
    return ids;
}

// The threads started since `before` was taken and still running. A
// sanitizer may start a thread of its own with the process's first: one is
// started (and ended) before `before` is taken.
struct new_threads {
    std::set<std::string> before = [] {
        std::thread([] {}).join();
        return thread_ids();
    }();
    std::vector<std::string> ids() const {
        std::vector<std::string> found;
        for (const std::string &id : thread_ids())
            if (before.count(id) == 0) found.push_back(id);
        return found;
    }
    int count() const { return static_cast<int>(ids().size()); }
    // The count once ended threads are gone: a joined thread can still be
    // listed in /proc for a moment after it exited (under qemu-user for
    // longer), so this waits up to 5 s for the list to reach `expected`.
    int count_settled(int expected) const {
        for (int tries = 0; tries < 500 && count() != expected; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return count();
    }
};

// Whether a thread of this process blocks SIGINT, SIGTERM and SIGHUP, from
// its SigBlk line in /proc.
bool thread_blocks_stop_signals(const std::string &id) {
    std::ifstream status("/proc/self/task/" + id + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            const auto blocked = [mask](int sig) { return (mask >> (sig - 1) & 1) != 0; };
            return blocked(SIGINT) && blocked(SIGTERM) && blocked(SIGHUP);
        }
    return false;
}

std::string file_text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool stop_signals_blocked() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGHUP) == 1;
}

// A pool's path_of for frames in `dir`, which notes whether every call off
// the test's thread came from a thread blocking the stop signals, and can
// hold those calls until released (all, or only frame `hold_frame`'s), and
// name one frame's file in a folder that does not exist.
struct paths {
    fs::path dir;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> off_caller{0}, unblocked{0};
    std::atomic<bool> hold{false};  // the pool's threads wait in path_of while set
    std::atomic<uint64_t> hold_frame{0}, failing_frame{0};

    std::string operator()(uint64_t n) {
        if (std::this_thread::get_id() != caller) {
            ++off_caller;
            if (!stop_signals_blocked()) ++unblocked;
            while (hold || hold_frame == n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return (dir / (n == failing_frame ? "missing/" : "") / ("f" + std::to_string(n) + ".png")).string();
    }
    std::function<std::string(uint64_t)> function() {
        return [this](uint64_t n) { return (*this)(n); };
    }
};

}  // namespace

// Every row length, whole groups of pixels and every remainder, gives a
// file that decodes to exactly the frame; one encoder runs through them in
// turn, a large frame before each small one, so a byte the conversion
// misses shows up as one left over from the frame before.
TEST(PngEncoder, EveryRowLengthDecodesToTheFrame) {
    scratch dir;
    png_encoder encoder;
    uint32_t seed = 1;
    for (int32_t width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 31, 320, 639, 640}) {
        for (int32_t height : {1, 3}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            const std::vector<uint32_t> large = noise(641, 5, seed++);
            ASSERT_FALSE(encoder.encode(large.data(), 641, 5).empty());
            const std::vector<uint32_t> frame = noise(width, height, seed++);
            const byte_buffer &file = encoder.encode(frame.data(), width, height);
            ASSERT_FALSE(file.empty());
            const fs::path path = dir.path() / "a.png";
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                                        static_cast<std::streamsize>(file.size()));
            EXPECT_TRUE(decode(path, width, height) == without_top_byte(frame)) << "pixels differ";
        }
    }
}

// A pool starts its jobs' threads when it is made, each blocking the stop
// signals while the caller's thread keeps them open, and ends them by
// finish; its files are the frames given for their numbers. One job starts
// no thread. A pool given nothing finishes at once.
TEST(PngPool, StartsItsThreadsUpFront) {
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        scratch dir;
        paths names;
        names.dir = dir.path();
        constexpr int frames = 24;
        std::vector<std::vector<uint32_t>> given;
        for (int n = 0; n < frames; ++n) given.push_back(noise(640, 480, 100 + n));
        const new_threads threads;
        {
            png_pool pool(jobs, 640, 480, names.function(), nullptr, nullptr);
            const std::vector<std::string> started = threads.ids();
            EXPECT_EQ(static_cast<int>(started.size()), jobs > 1 ? jobs : 0);
            for (const std::string &id : started)
                EXPECT_TRUE(thread_blocks_stop_signals(id)) << "a pool thread can take the stop signals";
            EXPECT_FALSE(stop_signals_blocked()) << "the caller's mask was left changed";
            for (int n = 0; n < frames; ++n) ASSERT_EQ(pool.submit(given[n].data(), 1 + n), "");
            EXPECT_EQ(threads.count(), jobs > 1 ? jobs : 0) << "threads came or went while frames came";
            ASSERT_EQ(pool.finish(), "");
            EXPECT_EQ(threads.count_settled(0), 0) << "finish left threads running";
            ASSERT_EQ(pool.commit(), "");
            pool.settle();
            EXPECT_EQ(pool.written(), static_cast<uint64_t>(frames));
        }
        EXPECT_EQ(names.off_caller, jobs > 1 ? frames : 0);
        EXPECT_EQ(names.unblocked, 0) << "a pool thread can take the stop signals";
        EXPECT_EQ(entries(dir.path()).size(), static_cast<size_t>(frames));
        for (int n = 0; n < frames; ++n)
            EXPECT_TRUE(decode(dir.path() / ("f" + std::to_string(1 + n) + ".png"), 640, 480) ==
                        without_top_byte(given[n]))
                << "frame " << 1 + n;
    }
    paths names;
    png_pool idle(16, 64, 48, names.function(), nullptr, nullptr);
    EXPECT_EQ(idle.finish(), "");
    EXPECT_EQ(idle.written(), 0u);
}

// A frame that fails after later frames have finished on other threads
// (frame 2 held until 3 to 6 are written, then its folder is missing):
// finish reports it, and discard removes every file the pool wrote, those
// written out of order included.
TEST(PngPool, DiscardRemovesFramesFinishedOutOfOrder) {
    scratch dir;
    paths names;
    names.dir = dir.path();
    names.hold_frame = 2;
    names.failing_frame = 2;
    png_pool pool(3, 64, 48, names.function(), nullptr, nullptr);
    const std::vector<uint32_t> frame = noise(64, 48, 5);
    for (uint64_t n = 1; n <= 6; ++n) ASSERT_EQ(pool.submit(frame.data(), n), "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pool.written() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(entries(dir.path()),
              (std::vector<std::string>{"f1.png", "f3.png", "f4.png", "f5.png", "f6.png"}));
    names.hold_frame = 0;
    const std::string error = pool.finish();
    EXPECT_EQ(error.rfind("cannot write " + (dir.path() / "missing/f2.png").string() + ": ", 0), 0u) << error;
    pool.discard();
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

// Files of the frames' names that were there before (f2 and f3, another
// program's or an earlier run's) stay as they were, the same files, until
// commit replaces them with the frames and settle makes that final; discard
// leaves them as they were, or puts them back after a commit (when another
// output of the run failed after it), and removes only the pool's own files
// and temporaries.
TEST(PngPool, EarlierFilesAreReplacedOnlyByCommit) {
    enum { settled, discarded, committed_then_discarded };
    for (const int end : {settled, discarded, committed_then_discarded}) {
        const bool commit = end == settled;
        SCOPED_TRACE(end == settled ? "commit" : end == discarded ? "discard" : "commit, then discard");
        for (const int jobs : {1, 4}) {
            SCOPED_TRACE(jobs);
            scratch dir;
            paths names;
            names.dir = dir.path();
            for (const char *name : {"f2.png", "f3.png"}) std::ofstream(dir.path() / name) << "earlier " << name;
            struct stat before {};
            ASSERT_EQ(stat((dir.path() / "f2.png").c_str(), &before), 0);
            std::vector<std::vector<uint32_t>> given;
            png_pool pool(jobs, 64, 48, names.function(), nullptr, nullptr);
            for (uint64_t n = 1; n <= 4; ++n) {
                given.push_back(noise(64, 48, static_cast<uint32_t>(n)));
                ASSERT_EQ(pool.submit(given.back().data(), n), "");
            }
            ASSERT_EQ(pool.finish(), "");
            EXPECT_EQ(pool.written(), 4u);
            EXPECT_EQ(file_text(dir.path() / "f2.png"), "earlier f2.png") << "replaced before the commit";
            EXPECT_EQ(file_text(dir.path() / "f3.png"), "earlier f3.png") << "replaced before the commit";
            if (commit) {
                ASSERT_EQ(pool.commit(), "");
                pool.settle();
                EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"f1.png", "f2.png", "f3.png", "f4.png"}));
                for (uint64_t n = 1; n <= 4; ++n)
                    EXPECT_TRUE(decode(dir.path() / ("f" + std::to_string(n) + ".png"), 64, 48) ==
                                without_top_byte(given[n - 1]))
                        << "frame " << n;
            } else {
                if (end == committed_then_discarded) {
                    ASSERT_EQ(pool.commit(), "");
                }
                pool.discard();
                EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"f2.png", "f3.png"}));
                EXPECT_EQ(file_text(dir.path() / "f2.png"), "earlier f2.png");
                EXPECT_EQ(file_text(dir.path() / "f3.png"), "earlier f3.png");
                struct stat after {};
                ASSERT_EQ(stat((dir.path() / "f2.png").c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino) << "the earlier file was replaced by a copy";
            }
        }
    }
}

// The first frame's failure is what finish reports (finish waits for it),
// and nothing is left.
TEST(PngPool, FailureOfTheFirstFrameIsReported) {
    scratch dir;
    paths names;
    names.dir = dir.path() / "missing";
    png_pool pool(8, 64, 48, names.function(), nullptr, nullptr);
    const std::vector<uint32_t> frame = noise(64, 48, 3);
    ASSERT_EQ(pool.submit(frame.data(), 1), "");
    const std::string error = pool.finish();
    EXPECT_EQ(error.rfind("cannot write " + (names.dir / "f1.png").string() + ": ", 0), 0u) << error;
    EXPECT_EQ(pool.submit(frame.data(), 2), error) << "a failed pool takes more frames";
    EXPECT_EQ(pool.written(), 0u);
    pool.discard();
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

// A stop ends finish with "interrupted" and discard removes what was
// written: a stop that comes before the first frame is taken by a thread,
// and one while the first thread is on its frame (held in path_of; discard
// waits for that file).
TEST(PngPool, StopBeforeTheFirstFileEndsTheWait) {
    for (const bool thread_at_work : {false, true}) {
        SCOPED_TRACE(thread_at_work ? "stop while the first thread works" : "stop before the first frame");
        scratch dir;
        paths names;
        names.dir = dir.path();
        volatile std::sig_atomic_t stop = 0;
        png_pool pool(4, 64, 48, names.function(), &stop, nullptr);
        const std::vector<uint32_t> frame = noise(64, 48, 9);
        if (!thread_at_work) stop = 1;
        names.hold = true;
        ASSERT_EQ(pool.submit(frame.data(), 1), "");
        if (thread_at_work) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (names.off_caller == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(names.off_caller, 1) << "the frame's thread never came";
            stop = 1;
        }
        // Should finish not look at the stop, the frame is let through
        // after a while and it succeeds.
        std::thread release([&names] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            names.hold = false;
        });
        EXPECT_EQ(pool.finish(), "interrupted");
        release.join();
        pool.discard();
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
    }
}

volatile std::sig_atomic_t stop_signal = 0;

// While every thread is held on its frame the queue takes two frames per
// job in all, then submit waits, until a stop signal (on the caller's
// thread, as the tool's handler runs) ends the wait; discard then waits for
// the held frames and removes them.
TEST(PngPool, QueueHoldsTwoFramesPerJob) {
    scratch dir;
    paths names;
    names.dir = dir.path();
    struct sigaction action {}, old;
    action.sa_handler = [](int) { stop_signal = 1; };
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    stop_signal = 0;
    constexpr int jobs = 2;
    png_pool pool(jobs, 64, 48, names.function(), &stop_signal, nullptr);
    const std::vector<uint32_t> frame = noise(64, 48, 11);
    names.hold = true;
    std::thread stopper([caller = pthread_self()] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        pthread_kill(caller, SIGUSR1);
    });
    int taken = 0;
    std::string error;
    while (taken < 20 && (error = pool.submit(frame.data(), 1 + taken)).empty()) ++taken;
    stopper.join();
    EXPECT_EQ(taken, 2 * jobs);
    EXPECT_EQ(error, "interrupted");
    names.hold = false;
    pool.discard();
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
    sigaction(SIGUSR1, &old, nullptr);
}
