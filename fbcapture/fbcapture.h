#pragma once
#include <cstdint>

#include "fbwindow.h"

// Headless framebuffer layer: fb_open always succeeds and fb_update hands
// each frame to the current session's sink, then returns 1. No window, no
// timer. Tests, the capture tool and the benchmarks link it in place of a
// window layer.

using fbcapture_sink = void (*)(void *context, const uint32_t *frame, int32_t width, int32_t height);

struct fbcapture_info {
    int opened = 0;           // number of fb_open calls
    int32_t width = 0, height = 0;
    const char *title = nullptr;  // as passed to the last fb_open
    uint64_t frames = 0;      // number of fb_update calls
    int closed = 0;           // number of fb_close calls
};

// What the layer receives while this value lives, counted from zero: every
// frame goes to the sink (null: frames are only counted) with the size of the
// last fb_open. Sessions nest: the
// newest receives, and the one before it again once the newest ends. Without
// a session the layer only says yes.
class fbcapture_session {
public:
    explicit fbcapture_session(fbcapture_sink sink = nullptr, void *context = nullptr);
    ~fbcapture_session();
    fbcapture_session(const fbcapture_session &) = delete;
    fbcapture_session &operator=(const fbcapture_session &) = delete;

    const fbcapture_info &info() const { return info_; }

private:
    friend int fb_open(const char *, int32_t, int32_t);
    friend int fb_update(const uint32_t *);
    friend void fb_close();

    fbcapture_sink sink_;
    void *context_;
    fbcapture_info info_;
    fbcapture_session *previous_;
};
