#pragma once
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "png_writer.h"

// The capture tool's PNG files, encoded and written on up to `jobs` threads
// while the caller renders the next frames. Frames are numbered,
// consecutively from the first one submitted, and frame N is written as
// path_of(N). Files appear in the order they are finished, each whole (see
// write_file_whole). The pool holds at most two frames per job, queued or
// being written, and what was written is kept as a count plus the few files
// finished ahead of it, so memory stays bounded however long the run.
//
// Threads and queue buffers are made as the frames come: a thread is
// started when a frame is queued and every thread started is busy, a
// buffer when none is free, so a short run pays only for what it uses.
//
// With one job there are no threads: submit encodes and writes the frame
// before it returns. So it does too once not even one thread could be
// started.
//
// All calls but the threads' own work come from one thread, the caller's;
// path_of is called on the threads too.
// The threads block every signal, so a stop signal always reaches the
// caller, whose waits look at `stop` at least ten times a second and call
// `tick` as often (to redraw a progress bar).
class png_pool {
public:
    png_pool(int jobs, int32_t width, int32_t height, std::function<std::string(uint64_t)> path_of,
             const volatile std::sig_atomic_t *stop, std::function<void()> tick);
    ~png_pool();  // discards, unless finish succeeded
    png_pool(const png_pool &) = delete;
    png_pool &operator=(const png_pool &) = delete;

    // Queues frame `number`; waits while the queue is full. Empty, or why
    // the pool has failed ("interrupted" once `stop` is set): a failed pool
    // writes nothing more.
    std::string submit(const uint32_t *frame, uint64_t number);
    // Waits until every queued frame is written and ends the threads. Empty,
    // or the first failure.
    std::string finish();
    // Ends the threads (a file being written is completed first) and removes
    // every file the pool wrote.
    void discard();

    // Files written so far.
    uint64_t written() const;

private:
    struct job {
        uninitialised_vector<uint32_t> frame;
        uint64_t number = 0;
    };
    // Encodes and writes one frame: empty, or why it failed.
    std::string write(png_encoder &encoder, const uint32_t *frame, uint64_t number) const;
    void work();
    // Starts one more thread, already counted in waiting_. When not even
    // one can be started, writes the queued frame on the caller's thread
    // and makes the pool write every later one so. Empty, or why the pool
    // has failed.
    std::string start_thread();
    // Encodes and writes one frame on the caller's thread with
    // inline_encoder_ and records the outcome. Empty, or why the pool has
    // failed.
    std::string write_here(const uint32_t *frame, uint64_t number);
    // Records frame `number` as written; the caller holds the lock.
    void mark_written(uint64_t number);
    // Marks the first failure; the caller holds the lock.
    void fail(std::string message);
    // Waits for `done` (under the lock), watching `stop` and calling `tick`;
    // false when stopped.
    bool wait(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done);
    void end_threads();

    int32_t width_, height_;
    std::function<std::string(uint64_t)> path_of_;
    const volatile std::sig_atomic_t *stop_;
    std::function<void()> tick_;
    std::unique_ptr<png_encoder> inline_encoder_;  // one job: the caller encodes

    mutable std::mutex mutex_;
    std::condition_variable work_ready_, slot_free_;
    size_t max_threads_, max_jobs_;  // threads to start at most, jobs to make at most
    size_t jobs_made_ = 0;
    std::vector<std::unique_ptr<job>> free_;  // spare jobs, their frames allocated
    std::deque<std::unique_ptr<job>> queue_;
    int busy_ = 0;         // jobs taken by threads and not yet done
    size_t waiting_ = 0;   // threads started and not working on a job
    bool closing_ = false;  // no more jobs: threads end when the queue is empty
    bool cancel_ = false;   // threads end now, leaving the queue
    std::string error_;
    bool numbered_ = false;         // the first frame has come
    uint64_t first_ = 0, next_ = 0;  // every frame in [first_, next_) is written
    std::set<uint64_t> ahead_;       // the frames after next_ written already
    bool finished_ = false;
    std::vector<std::thread> threads_;
};
