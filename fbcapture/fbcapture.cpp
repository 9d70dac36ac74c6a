/*
 * Routes the framebuffer calls through one global pointer to the newest session, which counts them
 * and forwards frames to its sink.
 */
#include "fbcapture.h"

namespace {
fbcapture_session *current;
// Kept outside the sessions, so one begun after fb_open still gives its sink the right size,
// though its own info stays 0 by 0.
int32_t frame_width, frame_height;  // of the last fb_open, whichever session saw it
}  // namespace

fbcapture_session::fbcapture_session(fbcapture_sink sink, void *context)
    : sink_(sink), context_(context), previous_(current) {
    current = this;
}

// Sessions must end in reverse order, or current is left pointing at a destroyed one.
fbcapture_session::~fbcapture_session() { current = previous_; }

int fb_open(const char *title, int32_t width, int32_t height) {
    frame_width = width;
    frame_height = height;
    if (current) {
        fbcapture_info &info = current->info_;
        ++info.opened;
        info.title = title;
        info.width = width;
        info.height = height;
    }
    return 1;
}

int fb_update(const uint32_t *frame) {
    if (current) {
        // Counted before the sink runs, which therefore sees 1 during the first frame.
        ++current->info_.frames;
        if (current->sink_) current->sink_(current->context_, frame, frame_width, frame_height);
    }
    return 1;
}

void fb_close() {
    if (current) ++current->info_.closed;
}
