#include "fbcapture.h"

namespace {
fbcapture_sink current_sink;
void *current_context;
fbcapture_info info;
}  // namespace

void fbcapture_set_sink(fbcapture_sink sink, void *context) {
    current_sink = sink;
    current_context = context;
}

const fbcapture_info &fbcapture_status() { return info; }

void fbcapture_reset() { info = fbcapture_info{}; }

int fb_open(const char *title, int32_t width, int32_t height) {
    ++info.opened;
    info.title = title;
    info.width = width;
    info.height = height;
    return 1;
}

int fb_update(const uint32_t *frame) {
    ++info.frames;
    if (current_sink) current_sink(current_context, frame, info.width, info.height);
    return 1;
}

void fb_close() { ++info.closed; }
