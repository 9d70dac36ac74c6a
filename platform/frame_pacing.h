#pragma once
#include <cstdint>

#include "timer.h"

// A new intro frame is due once 16 ms have passed since the stored time stamp.
// The difference is taken in unsigned 32-bit arithmetic, so the wrap of the
// millisecond counter is harmless.
constexpr uint32_t frame_period_ms = 16;

constexpr bool frame_due(uint32_t now_ms, uint32_t last_frame_ms) {
    return static_cast<uint32_t>(now_ms - last_frame_ms) >= frame_period_ms;
}

// One step of a frame loop that something else drives, such as the browser's
// animation-frame callback: a frame is due by the same test, and then `now_ms`
// becomes the stored time stamp. The caller draws at most one frame a step,
// so after a long gap (a hidden page) it draws one frame and goes on at the
// usual rate: nothing is caught up.
constexpr bool take_due_frame(uint32_t &last_frame_ms, uint32_t now_ms) {
    if (!frame_due(now_ms, last_frame_ms)) return false;
    last_frame_ms = now_ms;
    return true;
}

// The intros' endless loop: busy-wait until a frame is due, store a second,
// fresh reading as the new time stamp, then draw and present one frame.
// The first frame is drawn at once because the time stamp starts at 0.
// `now_ms` is the millisecond clock: the intros' timer, or a test's own.
template <class Frame, class Clock = uint32_t (*)()>
[[noreturn]] void run_paced(Frame&& frame, Clock now_ms = timer_now_ms) {
    uint32_t last_frame_ms = 0;
    for (;;) {
        while (!frame_due(now_ms(), last_frame_ms)) {
        }
        last_frame_ms = now_ms();
        frame();
    }
}
