#include "png_pool.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

png_pool::png_pool(int jobs, int32_t width, int32_t height, std::function<std::string(uint64_t)> path_of,
                   const volatile std::sig_atomic_t *stop, std::function<void()> tick, int dir_fd)
    : width_(width),
      height_(height),
      path_of_(std::move(path_of)),
      stop_(stop),
      tick_(std::move(tick)),
      dir_fd_(dir_fd),
      token_(random_token()) {
    out_of_memory_ = "out of memory while writing the PNG files";
    error_.reserve(out_of_memory_.size() + 256);
    // The threads inherit this mask: they block every signal, so a stop
    // signal always reaches the caller's thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    // Small stacks: an encoder keeps its buffers on the heap.
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_setstacksize(&attr, thread_stack_bytes);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t frame_bytes = pixels * sizeof(uint32_t);
    // As many threads as asked, as memory and the process limits allow,
    // leaving the caller room to go on. Each thread is started and has made
    // its encoder before the next one is thought of; what it took is what
    // the next one is expected to take.
    size_t expected = first_job_bytes + job_growth_frames * frame_bytes;
    for (int i = 0; jobs > 1 && i < jobs; ++i) {
        const memory_use before = memory_now();
        if (before.headroom < expected + caller_reserve_bytes + caller_reserve_frames * frame_bytes) break;
        try {
            for (int b = 0; b < 2; ++b) {
                buffers_.push_back(std::make_unique_for_overwrite<uint32_t[]>(pixels));
                free_.push_back(buffers_.back().get());
            }
            threads_.emplace_back([this] { work(); });
        } catch (const std::bad_alloc &) {
            break;
        } catch (const std::system_error &) {
            break;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [this] { return reported_ == threads_.size(); });
        if (!encoder_made_) {
            lock.unlock();
            threads_.back().join();
            threads_.pop_back();
            break;
        }
        lock.unlock();
        const memory_use after = memory_now();
        if (after.known && before.known)
            expected = std::max(before.used_bytes < after.used_bytes ? after.used_bytes - before.used_bytes : 0,
                                2 * frame_bytes) +
                       job_growth_frames * frame_bytes;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (threads_.empty()) caller_encoder_ = std::make_unique<png_encoder>();
}

png_pool::memory_use png_pool::memory_now() {
    memory_use m;
    rlimit as{}, data{};
    const bool as_limited = getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY;
    const bool data_limited = getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
    if (!as_limited && !data_limited) return m;  // headroom: as much as there is
    unsigned long long size_kb = 0, data_kb = 0;
    bool have_size = false, have_data = false;
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmSize: %llu kB", &size_kb) == 1) have_size = true;
            if (std::sscanf(line, "VmData: %llu kB", &data_kb) == 1) have_data = true;
        }
        std::fclose(status);
    }
    if (!have_size || !have_data) return m;
    m.known = true;
    const size_t used = static_cast<size_t>(size_kb) * 1024, used_data = static_cast<size_t>(data_kb) * 1024;
    m.used_bytes = used;
    const auto left = [](rlim_t limit, size_t in_use) { return limit > in_use ? static_cast<size_t>(limit - in_use) : 0; };
    m.headroom = SIZE_MAX;
    if (as_limited) m.headroom = std::min(m.headroom, left(as.rlim_cur, used));
    if (data_limited) m.headroom = std::min(m.headroom, left(data.rlim_cur, used_data));
    return m;
}

std::string png_pool::name_of(uint64_t number) const {
    const std::string path = path_of_(number);
    return dir_fd_ == AT_FDCWD ? path : base_of(path);
}

png_pool::~png_pool() {
    if (!done_) discard();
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

bool png_pool::write(std::unique_lock<std::mutex> &lock, png_encoder &encoder, const uint32_t *frame,
                     uint64_t number) {
    lock.unlock();
    std::string made;  // the file this call made, once it is there
    try {
        const std::string path = path_of_(number);
        const std::string name = dir_fd_ == AT_FDCWD ? path : base_of(path);
        const std::string temp = temporary_path(name, token_);
        // Room for the name of the file made, before it is made: once it is
        // there, nothing may need memory before it is counted.
        made.reserve(std::max(name.size(), temp.size()));
        const byte_buffer &file = encoder.encode(frame, width_, height_);
        bool kept = false;
        std::string message = file.empty() ? "cannot write " + path + ": out of memory"
                                           : write_new_file(dir_fd_, name, temp, path, file.data(), file.size(), kept);
        if (message.empty()) made = kept ? temp : name;
        lock.lock();
        if (!message.empty()) {
            fail(std::move(message));
            return false;
        }
        if (kept) kept_.push_back(number);
        if (number != next_) {
            ahead_.insert(number);
        } else {
            ++next_;
            while (!ahead_.empty() && *ahead_.begin() == next_) {
                ahead_.erase(ahead_.begin());
                ++next_;
            }
        }
    } catch (const std::bad_alloc &) {
        // A file not yet counted would outlive discard: it goes now.
        if (!made.empty()) unlinkat(dir_fd_, made.c_str(), 0);
        if (!lock.owns_lock()) lock.lock();
        fail_out_of_memory();
        return false;
    }
    return true;
}

void png_pool::fail_out_of_memory() {
    // error_ has room for the line reserved, so this needs no memory.
    if (error_.empty()) error_.assign(out_of_memory_);
    slot_free_.notify_all();
}

std::string png_pool::submit(const uint32_t *frame, uint64_t number) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!numbered_) {
        numbered_ = true;
        first_ = next_ = number;
    }
    if (!error_.empty()) return error_;
    if (caller_encoder_) return write(lock, *caller_encoder_, frame, number) ? std::string() : error_;
    if (!wait(lock, [this] { return !error_.empty() || !free_.empty(); })) fail("interrupted");
    if (!error_.empty()) return error_;
    uint32_t *buffer = free_.back();
    free_.pop_back();
    lock.unlock();
    std::memcpy(buffer, frame, static_cast<size_t>(width_) * static_cast<size_t>(height_) * sizeof *frame);
    lock.lock();
    queue_.push_back({buffer, number});
    work_ready_.notify_one();
    return {};
}

void png_pool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::unique_ptr<png_encoder> made;
    try {
        made = std::make_unique<png_encoder>();
    } catch (const std::bad_alloc &) {
    }
    // A thread without an encoder ends at once: the pool does with fewer.
    encoder_made_ = made != nullptr;
    ++reported_;
    started_.notify_all();
    if (!made) return;
    png_encoder *encoder = made.get();
    for (;;) {
        work_ready_.wait(lock, [this] { return cancel_ || closing_ || !queue_.empty(); });
        if (cancel_ || queue_.empty()) return;
        const job j = queue_.front();
        queue_.pop_front();
        ++busy_;
        if (error_.empty()) write(lock, *encoder, j.frame, j.number);  // a failed pool writes nothing more
        --busy_;
        free_.push_back(j.frame);
        slot_free_.notify_all();
    }
}

std::string png_pool::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    work_ready_.notify_all();
    if (!wait(lock, [this] { return !error_.empty() || (queue_.empty() && busy_ == 0); })) fail("interrupted");
    const std::string message = error_;
    lock.unlock();
    if (message.empty()) {
        end_threads();
        if (tick_) tick_();
    }
    return message;
}

std::string png_pool::commit() {
    std::sort(kept_.begin(), kept_.end());
    // Every name first: once files are exchanged, putting them back and
    // settling need no memory.
    commit_names_.clear();
    commit_names_.reserve(kept_.size());
    for (const uint64_t n : kept_) commit_names_.push_back({name_of(n), kept_name(n), spare_name(n)});
    std::string message;
    for (; committed_ < kept_.size(); ++committed_) {
        const names &f = commit_names_[committed_];
        int err = exchange_files(dir_fd_, f.kept, f.name, f.spare);
        // What went aside must be a file: a folder put in the file's place
        // since it was written goes back.
        struct stat st;
        if (err == 0 && fstatat(dir_fd_, f.kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            exchange_files(dir_fd_, f.kept, f.name, f.spare);
            err = EISDIR;
        }
        if (err != 0) {
            const uint64_t failed = kept_[committed_];
            exchange_back(committed_);
            committed_ = 0;
            message = "cannot write " + path_of_(failed) + ": " + std::strerror(err);
            break;
        }
    }
    return message;
}

void png_pool::exchange_back(size_t count) {
    for (size_t i = count; i-- > 0;) {
        const names &f = commit_names_[i];
        exchange_files(dir_fd_, f.kept, f.name, f.spare);
    }
}

void png_pool::settle() {
    for (size_t i = 0; i < committed_; ++i) unlinkat(dir_fd_, commit_names_[i].kept.c_str(), 0);
    done_ = true;
}

void png_pool::discard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
    }
    work_ready_.notify_all();
    end_threads();
    // Files of earlier runs that a commit put aside go back to their places;
    // then every file of this run is under the name it was written as.
    std::sort(kept_.begin(), kept_.end());
    exchange_back(committed_);
    committed_ = 0;
    const auto remove = [this](uint64_t n) {
        const bool kept = std::binary_search(kept_.begin(), kept_.end(), n);
        unlinkat(dir_fd_, (kept ? kept_name(n) : name_of(n)).c_str(), 0);
    };
    for (uint64_t n = first_; n < next_; ++n) remove(n);
    for (uint64_t n : ahead_) remove(n);
    next_ = first_;
    ahead_.clear();
    kept_.clear();
}

void png_pool::end_threads() {
    for (std::thread &t : threads_) t.join();
    threads_.clear();
}

uint64_t png_pool::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_ - first_ + ahead_.size();
}
