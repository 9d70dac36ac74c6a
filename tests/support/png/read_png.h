#pragma once
// PNG files as the capture tool writes them (8-bit RGB, not interlaced),
// decoded by libpng, which checks every chunk's CRC and the image data's
// checksum. For the tests and their tools.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct decoded_png {
    bool ok = false;
    std::string problem;  // why not, when not ok
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
};

decoded_png read_png(const uint8_t *data, size_t size, const std::string &name);
decoded_png read_png(const std::string &path);
