#pragma once
#include <cstdint>

// The Windows C runtime's rand as a value type: a linear congruential
// generator seeded with 1, yielding 0 ... 32767. Builds that do not use that
// runtime use it so that every build places the same stars.
struct crt_rand {
    uint32_t state = 1;
    int operator()() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
};
