#include "png_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

png_pool::png_pool(int jobs, int32_t width, int32_t height, std::function<std::string(uint64_t)> path_of,
                   const volatile std::sig_atomic_t *stop, std::function<void()> tick)
    : width_(width),
      height_(height),
      path_of_(std::move(path_of)),
      stop_(stop),
      tick_(std::move(tick)),
      max_threads_(jobs > 1 ? static_cast<size_t>(jobs) : 0),
      max_jobs_(2 * max_threads_) {
    if (max_threads_ == 0) inline_encoder_ = std::make_unique<png_encoder>();
}

png_pool::~png_pool() {
    if (finished_) end_threads();
    else discard();
}

void png_pool::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    slot_free_.notify_all();
}

bool png_pool::wait(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done) {
    while (!done()) {
        if (stop_ && *stop_) return false;
        slot_free_.wait_for(lock, std::chrono::milliseconds(100));
        if (tick_) {
            lock.unlock();
            tick_();
            lock.lock();
        }
    }
    return true;
}

std::string png_pool::write(png_encoder &encoder, const uint32_t *frame, uint64_t number) const {
    const std::string path = path_of_(number);
    const uninitialised_vector<uint8_t> &file = encoder.encode(frame, width_, height_);
    if (file.empty()) return "cannot write " + path + ": out of memory";
    return write_file_whole(path, file.data(), file.size());
}

void png_pool::mark_written(uint64_t number) {
    if (number != next_) {
        ahead_.insert(number);
        return;
    }
    ++next_;
    while (!ahead_.empty() && *ahead_.begin() == next_) {
        ahead_.erase(ahead_.begin());
        ++next_;
    }
}

std::string png_pool::submit(const uint32_t *frame, uint64_t number) {
    if (!numbered_) {
        std::lock_guard<std::mutex> lock(mutex_);
        numbered_ = true;
        first_ = next_ = number;
    }
    if (inline_encoder_) {
        if (!error_.empty()) return error_;
        return write_here(frame, number);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wait(lock, [this] { return !error_.empty() || !free_.empty() || jobs_made_ < max_jobs_; }))
        fail("interrupted");
    if (!error_.empty()) return error_;
    std::unique_ptr<job> j;
    if (!free_.empty()) {
        j = std::move(free_.back());
        free_.pop_back();
    } else {
        ++jobs_made_;
    }
    lock.unlock();
    if (!j) {
        try {
            j = std::make_unique<job>();
            j->frame.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        } catch (const std::bad_alloc &) {
            lock.lock();
            --jobs_made_;
            fail("cannot write " + path_of_(number) + ": out of memory");
            return error_;
        }
    }
    std::memcpy(j->frame.data(), frame, j->frame.size() * sizeof *frame);
    j->number = number;
    lock.lock();
    queue_.push_back(std::move(j));
    // A thread more when the queue holds more frames than there are threads
    // free to take them.
    const bool start = queue_.size() > waiting_ && threads_.size() < max_threads_;
    if (start) ++waiting_;
    lock.unlock();
    work_ready_.notify_one();
    return start ? start_thread() : std::string();
}

std::string png_pool::start_thread() {
    // The thread inherits this mask: it blocks every signal, so a stop
    // signal always reaches the caller's thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    bool started = true;
    try {
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        started = false;
    } catch (const std::bad_alloc &) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (started) return {};

    std::unique_lock<std::mutex> lock(mutex_);
    --waiting_;
    max_threads_ = threads_.size();  // no more tries: the threads started do the work
    if (!threads_.empty()) return {};
    // Not one thread: the caller writes this frame, the only one queued,
    // and every later one.
    std::unique_ptr<job> j = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
        inline_encoder_ = std::make_unique<png_encoder>();
    } catch (const std::bad_alloc &) {
        lock.lock();
        fail("cannot write " + path_of_(j->number) + ": out of memory");
        return error_;
    }
    return write_here(j->frame.data(), j->number);
}

std::string png_pool::write_here(const uint32_t *frame, uint64_t number) {
    std::string message = write(*inline_encoder_, frame, number);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!message.empty()) fail(std::move(message));
    else mark_written(number);
    return error_;
}

void png_pool::work() {
    png_encoder encoder;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return cancel_ || closing_ || !queue_.empty(); });
        if (cancel_ || queue_.empty()) return;
        std::unique_ptr<job> j = std::move(queue_.front());
        queue_.pop_front();
        --waiting_;
        if (error_.empty()) {  // a failed pool writes nothing more
            ++busy_;
            lock.unlock();
            std::string message = write(encoder, j->frame.data(), j->number);
            lock.lock();
            --busy_;
            if (!message.empty()) fail(std::move(message));
            else mark_written(j->number);
        }
        free_.push_back(std::move(j));
        ++waiting_;
        slot_free_.notify_all();
    }
}

std::string png_pool::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!inline_encoder_) {
        closing_ = true;
        work_ready_.notify_all();
        if (!wait(lock, [this] { return !error_.empty() || (queue_.empty() && busy_ == 0); })) fail("interrupted");
    }
    const std::string message = error_;
    lock.unlock();
    if (message.empty()) {
        end_threads();
        finished_ = true;
        if (tick_) tick_();
    }
    return message;
}

void png_pool::discard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
    }
    work_ready_.notify_all();
    end_threads();
    for (uint64_t n = first_; n < next_; ++n) unlink(path_of_(n).c_str());
    for (uint64_t n : ahead_) unlink(path_of_(n).c_str());
    next_ = first_;
    ahead_.clear();
}

void png_pool::end_threads() {
    for (std::thread &t : threads_) t.join();
    threads_.clear();
}

uint64_t png_pool::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_ - first_ + ahead_.size();
}
