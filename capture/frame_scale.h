#pragma once
#include <cstdint>

// Where the capture tool puts the program's frame in the picture its
// outputs get: each frame pixel becomes a square of `factor` x `factor`
// picture pixels (nearest neighbour), the scaled frame's top-left corner at
// (x, y), the rest of the picture black. At factor 1 in a picture of the
// frame's size the outputs get the frame itself.
struct output_picture {
    int32_t width = 0, height = 0;
    int32_t factor = 1;
    int32_t x = 0, y = 0;
};

// The frame at a whole factor, nothing around it.
output_picture picture_at_scale(int32_t frame_width, int32_t frame_height, int32_t factor);

// The frame at the largest whole factor that fits area_width x area_height,
// centred on black, as fullscreen shows it. The area holds the frame at 1x
// at least (the caller refuses a smaller one).
output_picture picture_fitted(int32_t frame_width, int32_t frame_height, int32_t area_width, int32_t area_height);

// As picture_fitted, for 4:2:0 video: the largest even factor, and the
// frame placed at even coordinates, so that every frame pixel covers whole
// 2 x 2 blocks of chroma samples of its own. Factor 0 when not even 2x fits.
output_picture picture_for_chroma(int32_t frame_width, int32_t frame_height, int32_t area_width,
                                  int32_t area_height);

// Whether the outputs get the frame unchanged.
constexpr bool is_frame_itself(const output_picture &p, int32_t frame_width, int32_t frame_height) {
    return p.factor == 1 && p.x == 0 && p.y == 0 && p.width == frame_width && p.height == frame_height;
}

// Fills `picture` (p.width x p.height pixels) from the frame as `p` places
// it. The scaled frame lies wholly inside the picture.
void scale_frame(const uint32_t *frame, int32_t frame_width, int32_t frame_height, const output_picture &p,
                 uint32_t *picture);
