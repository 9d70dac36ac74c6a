#pragma once
#include <cstdint>

#include "fbwindow.h"

// Headless framebuffer layer: fb_open always succeeds and fb_update hands
// each frame to the installed sink, then returns 1. No window, no timer.
// Tests, the capture tool and the benchmarks link it in place of a window
// layer.

using fbcapture_sink = void (*)(void *context, const uint32_t *frame, int32_t width, int32_t height);

// Installs the sink that receives every frame from now on (null: frames are
// only counted).
void fbcapture_set_sink(fbcapture_sink sink, void *context);

struct fbcapture_info {
    int opened;           // number of fb_open calls
    int32_t width, height;
    const char *title;    // as passed to the last fb_open
    uint64_t frames;      // number of fb_update calls
    int closed;           // number of fb_close calls
};
const fbcapture_info &fbcapture_status();
void fbcapture_reset();

// The DirectDraw layer's close operation, recorded only.
void fb_close();
