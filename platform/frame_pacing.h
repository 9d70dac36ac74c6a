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

// What the wait does between two clock readings that found no frame due,
// given the reading at which the next one is due. The Windows builds busy-wait
// (nothing between readings); elsewhere the wait sleeps until shortly before
// the frame is due, so an intro leaves the processor idle between frames.
struct busy_wait {
    void operator()(uint32_t) const {}
};
#ifdef _WIN32
using default_frame_wait = busy_wait;
#else
struct default_frame_wait {
    void operator()(uint32_t due_ms) const { timer_sleep_until_near(due_ms); }
};
#endif

// The intros' endless loop: wait until a frame is due (the clock is tested
// after every pause of `between_readings`, so a frame is never drawn early),
// store a second, fresh reading as the new time stamp, then draw and present
// one frame. The first frame is drawn at once because the time stamp starts
// at 0. `now_ms` is the millisecond clock: the intros' timer, or a test's own.
template <class Frame, class Clock = uint32_t (*)(), class Wait = default_frame_wait>
[[noreturn]] void run_paced(Frame &&frame, Clock now_ms = timer_now_ms, Wait between_readings = {}) {
    uint32_t last_frame_ms = 0;
    for (;;) {
        while (!frame_due(now_ms(), last_frame_ms)) between_readings(last_frame_ms + frame_period_ms);
        last_frame_ms = now_ms();
        frame();
    }
}
