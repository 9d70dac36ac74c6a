#pragma once
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output_files.h"
#include "png_writer.h"

// The capture tool's PNG files, encoded and written on `jobs` threads while
// the caller renders the next frames. Frame N is written as path_of(N)
// (see write_new_file: a file of that name that was there before is
// replaced only by commit). The pool starts its threads, and two frame
// buffers for each, when it is made: the queue holds at most that many
// frames, waiting or being written, so memory stays bounded however long
// the run. What was written is kept as a count plus the few files finished
// ahead of it, and the names that were kept aside.
//
// With one job there are no threads: submit encodes and writes the frame
// before it returns. So it does too when not even one thread (or its
// buffers) could be had. The pool takes fewer threads than asked where
// memory is short: under a limit of the process's address space or data
// (ulimit -v, -d) it starts one more only while what the last one took
// leaves the caller room (caller_reserve_bytes and frames) after it.
//
// All calls come from one thread, the caller's; path_of is called on the
// pool's threads too. The threads block every signal, so a stop signal
// always reaches the caller, whose waits look at `stop` at least ten times a
// second and call `tick` as often (to redraw a progress bar).
//
// With a folder descriptor `dir_fd` (folder_hold::fd) every file is made,
// renamed and removed in that folder by the last component of path_of(N)
// alone, whatever the folder's path leads to by then; path_of names the
// files in messages. AT_FDCWD: by the whole path.
class png_pool {
public:
    png_pool(int jobs, int32_t width, int32_t height, std::function<std::string(uint64_t)> path_of,
             const volatile std::sig_atomic_t *stop, std::function<void()> tick, int dir_fd = AT_FDCWD);
    ~png_pool();  // discards, unless committed
    png_pool(const png_pool &) = delete;
    png_pool &operator=(const png_pool &) = delete;

    // Queues frame `number`; waits while the queue is full. Empty, or why
    // the pool has failed ("interrupted" once `stop` is set): a failed pool
    // writes nothing more.
    std::string submit(const uint32_t *frame, uint64_t number);
    // Waits until every queued frame is written and ends the threads. Empty,
    // or the first failure.
    std::string finish();
    // After finish: puts each file kept aside in the place of the file of
    // its name, which goes aside in its turn (the two are exchanged). Empty,
    // or the first failure: then every file exchanged so far is exchanged
    // back, so the earlier run's files are all in their places again.
    std::string commit();
    // After commit, once the whole run has succeeded: removes the earlier
    // files that commit set aside. The files are the user's now.
    void settle();
    // Ends the threads (a file being written is completed first) and removes
    // every file the pool wrote; the files of earlier runs stay as they were,
    // or are put back where a commit has replaced them.
    void discard();

    // Files written so far.
    uint64_t written() const;
    // The threads that encode (0: the caller's).
    size_t threads() const { return threads_.size(); }

    // Memory set aside for the caller: what it still makes after the pool
    // (a video's ffmpeg to check the file, the messages), and its frames.
    static constexpr size_t caller_reserve_bytes = 16 << 20;
    static constexpr size_t caller_reserve_frames = 4;
    // A thread's stack; what the first thread is expected to take before it
    // is measured (glibc gives each thread an arena of 64 MB of address
    // space); what an encoder grows by on its first frame, in frames.
    static constexpr size_t thread_stack_bytes = 1 << 20;
    static constexpr size_t first_job_bytes = (64 << 20) + thread_stack_bytes;
    static constexpr size_t job_growth_frames = 4;

private:
    struct memory_use {
        bool known = false;       // a limit is set and /proc told the use
        size_t used_bytes = 0;    // the address space in use
        size_t headroom = SIZE_MAX;  // left under the tighter limit
    };
    static memory_use memory_now();
    struct job {
        uint32_t *frame;
        uint64_t number;
    };
    // Encodes and writes one frame and records it: false when it failed
    // (error_ tells why). The caller holds the lock, which this releases
    // meanwhile. It needs no memory to fail, so that a pool thread never
    // throws.
    bool write(std::unique_lock<std::mutex> &lock, png_encoder &encoder, const uint32_t *frame, uint64_t number);
    void work();
    // Marks the first failure; the caller holds the lock.
    void fail(std::string message);
    // The same for memory that ran out, without needing any.
    void fail_out_of_memory();
    // Waits for `done` (under the lock), watching `stop` and calling `tick`;
    // false when stopped.
    bool wait(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done);
    void end_threads();
    // The name of frame `number`'s file, and of the one kept aside, in dir_fd_.
    std::string name_of(uint64_t number) const;
    std::string kept_name(uint64_t number) const { return temporary_path(name_of(number), token_); }
    // A third name, for exchange_files where the file system cannot swap.
    std::string spare_name(uint64_t number) const { return temporary_path(name_of(number), ~token_); }
    // Exchanges the first `count` files of kept_ back (commit_names_).
    void exchange_back(size_t count);

    int32_t width_, height_;
    std::function<std::string(uint64_t)> path_of_;
    const volatile std::sig_atomic_t *stop_;
    std::function<void()> tick_;
    int dir_fd_;
    uint64_t token_;  // names the temporary files
    std::unique_ptr<png_encoder> caller_encoder_;  // no threads: the caller encodes

    mutable std::mutex mutex_;
    std::condition_variable work_ready_, slot_free_, started_;
    size_t reported_ = 0;        // threads that have made their encoder, or failed to
    bool encoder_made_ = false;  // the last one made it
    std::vector<std::unique_ptr<uint32_t[]>> buffers_;
    std::vector<uint32_t *> free_;  // buffers not in the queue nor being written
    std::deque<job> queue_;
    int busy_ = 0;          // jobs taken by threads and not yet done
    bool closing_ = false;  // no more jobs: threads end when the queue is empty
    bool cancel_ = false;   // threads end now, leaving the queue
    std::string error_;
    std::string out_of_memory_;
    bool numbered_ = false;          // the first frame has come
    uint64_t first_ = 0, next_ = 0;  // every frame in [first_, next_) is written
    std::set<uint64_t> ahead_;       // the frames after next_ written already
    std::vector<uint64_t> kept_;     // frames written aside (kept_path), a file of their name being there
    struct names {
        std::string name, kept, spare;
    };
    std::vector<names> commit_names_;  // of kept_ (sorted), made by commit
    size_t committed_ = 0;           // of kept_, those exchanged into place
    bool done_ = false;              // settled: the files are the user's now
    std::vector<std::thread> threads_;
};
