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

// Fills the frame in memory order with the next grey values of the 31-bit
// shift register.
void draw_noise(noise_state &s);

// One whole frame: draw_noise, then fb_update; returns what fb_update returns.
int render_frame(noise_state &s);

// Start-up before the frame loop: fb_open for the frame, 0 when it fails.
int startup(noise_state &s);

}  // namespace noisetest
