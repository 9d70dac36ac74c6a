#pragma once
#include <cstdint>

// The intros' millisecond clock: timeBeginPeriod/timeGetTime on Windows,
// a monotonic clock with 1 ms resolution elsewhere. Readings wrap at 2^32.
void timer_begin_period();
uint32_t timer_now_ms();

#ifndef _WIN32
// Sleeps until shortly before timer_now_ms() reads due_ms (a reading at most
// a few frames ahead), and returns at once when that moment has passed, so a
// caller that tests the clock again after each call spins only for the last
// stretch. It never sleeps past the moment the clock reaches due_ms unless
// the system wakes it late.
void timer_sleep_until_near(uint32_t due_ms);
#endif
