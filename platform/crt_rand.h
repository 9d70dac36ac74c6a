#pragma once
#include <cstdint>

#include "random_source.h"

// The Windows C runtime's rand as a value type: a linear congruential
// generator seeded with 1, yielding 0 ... 32767. Builds that do not use that
// runtime use it so that every build places the same stars; a fresh value
// starts the sequence again.
class crt_rand final : public random_source {
public:
    int operator()() override {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }

private:
    uint32_t state = 1;
};
