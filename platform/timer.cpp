#include "timer.h"

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>

void timer_begin_period() { timeBeginPeriod(1); }
uint32_t timer_now_ms() { return timeGetTime(); }

#else
#include <time.h>

void timer_begin_period() {}

uint32_t timer_now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Truncation to 32 bits is the intended wrap, as with timeGetTime.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
#endif
