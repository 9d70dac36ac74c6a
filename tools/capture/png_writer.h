#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct libdeflate_compressor;

// PNG files of 0x00RRGGBB frames: 8-bit RGB, not interlaced, every row
// unfiltered, the image data in one IDAT chunk compressed by libdeflate.
// One encoder per thread; an encoder keeps its buffers from frame to frame.
class png_encoder {
public:
    png_encoder();
    ~png_encoder();
    png_encoder(const png_encoder &) = delete;
    png_encoder &operator=(const png_encoder &) = delete;

    // The whole file for the frame, valid until the next call; empty when
    // the size cannot be a PNG or memory ran out.
    const std::vector<uint8_t> &encode(const uint32_t *frame, int32_t width, int32_t height);

private:
    libdeflate_compressor *compressor_;
    std::vector<uint8_t> rows_, file_;
};

// The compression level: the lowest whose plasma frames (the largest the
// programs make) are no larger than zlib's default level gave them.
inline constexpr int png_compression_level = 4;

// Writes `size` bytes as the file `path`, which appears whole or not at
// all: they go to a new file of an unpredictable name in the same folder,
// created exclusively (never through a planted link), which is then renamed
// over `path`. Returns an empty string, or the one-line reason it failed
// (then nothing of it is left).
std::string write_file_whole(const std::string &path, const uint8_t *data, size_t size);
