#pragma once
#include <cstdint>

#include "fbwindow.h"

// Headless framebuffer layer, for the tests of the programs' own start-up and
// frames (their window sides): no window, no timer; it records what it is
// asked. fb_open succeeds unless a test has it refuse; fb_update returns 1.
// The tools and benchmarks link no layer at all: they draw through the
// registry and read the frame where it lies.

// What the layer has been asked since the process started. Counts only grow.
struct fbcapture_calls {
    uint64_t opened;              // fb_open calls, refused ones too
    const char *title;            // as passed to the last fb_open
    int32_t width, height;        // of the last fb_open
    uint64_t updates;             // fb_update calls
    const uint32_t *last_frame;   // as passed to the last fb_update
    // FNV-1a over the width x height pixels (of the last fb_open) that the
    // last fb_update was given, as they were during that call.
    uint64_t last_frame_hash;
    uint64_t closed;              // fb_close calls
};
fbcapture_calls fbcapture_seen();

// From now on fb_open answers 0 (refuse) or 1, as a layer that cannot open.
void fbcapture_refuse_open(bool refuse);
