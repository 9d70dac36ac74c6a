#include "fbcapture.h"

#include <atomic>

namespace {
std::atomic<uint64_t> opened, updates, closed;
std::atomic<const char *> title;
std::atomic<int32_t> width, height;
std::atomic<const uint32_t *> last_frame;
}  // namespace

fbcapture_calls fbcapture_seen() {
    return {opened.load(), title.load(), width.load(), height.load(), updates.load(), last_frame.load(), closed.load()};
}

int fb_open(const char *t, int32_t w, int32_t h) {
    title = t;
    width = w;
    height = h;
    ++opened;
    return 1;
}

int fb_update(const uint32_t *frame) {
    last_frame = frame;
    ++updates;
    return 1;
}

void fb_close() { ++closed; }
