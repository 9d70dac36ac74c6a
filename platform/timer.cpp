#include "timer.h"

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>

void timer_begin_period() { timeBeginPeriod(1); }
uint32_t timer_now_ms() { return timeGetTime(); }

#else
#include <time.h>

namespace {

uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// How long before the due millisecond the sleep ends: the wake-up's own
// latency (timer slack is 50 us by default) stays inside it, and the rest is
// spent reading the clock. Short, so the spin costs little of a frame.
constexpr uint64_t wake_lead_ns = 100000;

// No caller waits more than a frame; a reading further ahead is not a wait.
constexpr uint32_t longest_sleep_ms = 1000;

}  // namespace

void timer_begin_period() {}

uint32_t timer_now_ms() {
    // Truncation to 32 bits is the intended wrap, as with timeGetTime.
    return static_cast<uint32_t>(monotonic_ns() / 1000000u);
}

void timer_sleep_until_near(uint32_t due_ms) {
    const uint64_t now_ns = monotonic_ns();
    const uint64_t now_ms = now_ns / 1000000u;
    // The same unsigned 32-bit difference as the frame test, so the wrap of
    // the 32-bit reading is harmless.
    const uint32_t ahead_ms = due_ms - static_cast<uint32_t>(now_ms);
    if (ahead_ms == 0 || ahead_ms > longest_sleep_ms) return;
    const uint64_t wake_ns = (now_ms + ahead_ms) * 1000000u - wake_lead_ns;
    if (wake_ns <= now_ns) return;
    timespec wake;
    wake.tv_sec = static_cast<time_t>(wake_ns / 1000000000u);
    wake.tv_nsec = static_cast<long>(wake_ns % 1000000000u);
    // A signal only shortens the sleep: the caller reads the clock and calls
    // again.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
}
#endif
