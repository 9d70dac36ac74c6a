/*
 * Records each framebuffer call in process-wide atomics, which fbcapture_seen copies out;
 * fb_update takes its pixel count from the last fb_open.
 */
#include "fbcapture.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<uint64_t> opened, updates, closed, last_frame_hash;
std::atomic<const char *> title;
std::atomic<int32_t> width, height;
std::atomic<const uint32_t *> last_frame;
std::atomic<bool> refusing;
}  // namespace

fbcapture_calls fbcapture_seen() {
    // Each field is loaded on its own, so a call running on another thread can leave the copy
    // mixed.
    return {opened.load(),  title.load(),      width.load(),           height.load(),
            updates.load(), last_frame.load(), last_frame_hash.load(), closed.load()};
}

void fbcapture_refuse_open(bool refuse) { refusing = refuse; }

int fb_open(const char *t, int32_t w, int32_t h) {
    title = t;
    width = w;
    height = h;
    ++opened;
    return refusing ? 0 : 1;
}

int fb_update(const uint32_t *frame) {
    uint64_t hash = 14695981039346656037ull;
    const size_t pixels = static_cast<size_t>(width.load()) * static_cast<size_t>(height.load());
    // Mixes in a whole pixel per step; before any fb_open the size is 0 x 0 and no pixel is read.
    for (size_t k = 0; k < pixels; ++k) hash = (hash ^ frame[k]) * 1099511628211ull;
    last_frame_hash = hash;
    last_frame = frame;
    ++updates;
    return 1;
}

void fb_close() { ++closed; }
