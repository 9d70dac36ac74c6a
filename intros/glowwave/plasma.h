#pragma once
#include <cstdint>

namespace glowwave {

struct plasma_lookup;

// The frame is sized for scale 2; the plasma works in frame pixels.
inline constexpr int32_t frame_width = 640;
inline constexpr int32_t frame_height = 480;

// A fixed field of summed sine patterns shown through a rotating 256-colour
// palette.
struct plasma_state {
    uint32_t plasma_palette[256];
    int32_t plasma_field[frame_width * frame_height];  // 0 ... 512, index y x width + x
    // Grows by one every second frame for ever: unsigned, so it wraps defined
    // and the palette index keeps the low 8 bits of field + phase.
    uint32_t plasma_phase = 0;
    int32_t plasma_tick = 74565;
    // The low 8 bits of each field value, all that the palette index takes
    // from it: a frame reads one byte a pixel here instead of the field's
    // four. Reading bytes while writing four-byte pixels also keeps the read
    // and the write streams from meeting at the same offset within 4 KB for
    // more than a few pixels, as the field and the frame did when they ran
    // in step.
    uint8_t plasma_index[frame_width * frame_height];
    // Working storage of plasma_init_field, unused afterwards: the ring
    // about the top-left corner at every pixel. Kept here so that nothing is
    // allocated at start-up.
    double plasma_corner[frame_width * frame_height];
    // The per-frame lookup plasma_render draws through, the fastest this
    // processor runs, chosen once by plasma_init_field (plasma_lookup.h).
    const plasma_lookup *lookup = nullptr;
};

// Three sine waves over the 256 entries: red four periods, green two, blue one.
void plasma_init_palette(plasma_state &p);

// The field for a width x height frame (at most frame_width x frame_height),
// the same size plasma_render is later given, and its low bytes; and the
// lookup plasma_render uses, chosen for this processor.
void plasma_init_field(plasma_state &p, int32_t width, int32_t height);

// The phase step, then every pixel of the frame from the palette.
void plasma_render(plasma_state &p, uint32_t *frame, int32_t width, int32_t height);

}  // namespace glowwave
