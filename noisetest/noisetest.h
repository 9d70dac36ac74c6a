#pragma once
#include <cstdint>

namespace noisetest {

inline constexpr const char *title = "test";
inline constexpr int32_t frame_width = 320;
inline constexpr int32_t frame_height = 200;
inline constexpr uint32_t noise_seed = 0x00012345;

// The program's whole state: the noise register, which carries over from one
// frame to the next and is never reset, and the frame. Only bits 0-30 of the
// register are ever set. The caller owns it.
struct noise_state {
    uint32_t noise_register = noise_seed;
    uint32_t frame[frame_width * frame_height];
};

// The program's drawing, which opens and presents nothing (its window's side
// is noisetest_window.h). Nothing is set up: the register starts at its seed.

// Fills the frame in memory order with the next grey values of the 31-bit
// shift register.
void draw_frame(noise_state &s);

}  // namespace noisetest
