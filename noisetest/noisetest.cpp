#include "noisetest.h"

namespace noisetest {

// A Fibonacci shift register: each step shifts right by one and feeds
// bit 0 XOR bit 3 into bit 30. Bit k of the grey value is bit k + 1 XOR
// bit k + 4 of the register before the step.
void draw_frame(noise_state &s) {
    uint32_t r = s.noise_register;
    for (uint32_t &pixel : s.frame) {
        const uint32_t mixed = r ^ (r >> 3);
        pixel = ((mixed >> 1) & 0xFF) * 0x010101u;
        r = ((mixed & 1) << 30) | (r >> 1);
    }
    s.noise_register = r;
}

}  // namespace noisetest
