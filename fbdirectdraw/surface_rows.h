#pragma once
#include <cstddef>
#include <cstdint>

#include "converters.h"

// Converts a frame of width x height pixels (rows without gaps) into locked
// surface memory whose rows start `pitch` bytes apart, one converter call per
// row. The pitch may exceed the converted row's length; the bytes between one
// row's end and the next row's start are left as they are.
inline void convert_rows(pixel_converter convert, const uint32_t *frame, int32_t width, int32_t height,
                         uint8_t *surface, ptrdiff_t pitch) {
    for (int32_t y = 0; y < height; ++y)
        convert(frame + static_cast<size_t>(y) * static_cast<size_t>(width), surface + y * pitch,
                static_cast<uint32_t>(width));
}
