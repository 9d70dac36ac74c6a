#pragma once
// 8-bit RGB bytes, as libpng hands them out, as 0x00RRGGBB pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint32_t> rgb_pixels(const std::vector<uint8_t> &rgb) {
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return pixels;
}
