#pragma once
#include <cstdint>

// The intros' millisecond clock: timeBeginPeriod/timeGetTime on Windows,
// a monotonic clock with 1 ms resolution elsewhere. Readings wrap at 2^32.
void timer_begin_period();
uint32_t timer_now_ms();
