#pragma once
#include <cstdint>

#include "fbwindow.h"

// Headless framebuffer layer: fb_open always succeeds and fb_update returns
// 1. No window, no timer. What a program's start-up and frame loop link
// against where nothing is shown: the capture tool, the tests and the
// benchmarks, which draw frames through the registry and read them from the
// program's state.

// What the layer has been asked since the process started, for the tests of
// start-up (the title and size a program opens) and of presenting (the frame
// a program hands over). Counts only grow; instances may run on several
// threads at once (the counts stay exact, the last title and frame are one
// of theirs).
struct fbcapture_calls {
    uint64_t opened;              // fb_open calls
    const char *title;            // as passed to the last fb_open
    int32_t width, height;        // of the last fb_open
    uint64_t updates;             // fb_update calls
    const uint32_t *last_frame;   // as passed to the last fb_update
    uint64_t closed;              // fb_close calls
};
fbcapture_calls fbcapture_seen();
