#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct libdeflate_compressor;

// An allocator whose containers leave new elements uninitialised when they
// grow (resize without a value): for large buffers that are written whole
// before they are read, so no time goes into zeroing them, nor into
// faulting in pages that are never written.
template <typename T>
struct uninitialised_allocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = uninitialised_allocator<U>;
    };
    uninitialised_allocator() = default;
    template <typename U>
    uninitialised_allocator(const uninitialised_allocator<U> &) noexcept {}
    template <typename U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using uninitialised_vector = std::vector<T, uninitialised_allocator<T>>;

// PNG files of 0x00RRGGBB frames (bits 24-31 are ignored): 8-bit RGB, not
// interlaced, each row with the filter that an estimate of its repeats
// picks, the image data in one IDAT chunk compressed by libdeflate.
// One encoder per thread; an encoder keeps its buffers from frame to frame.
class png_encoder {
public:
    png_encoder();
    ~png_encoder();
    png_encoder(const png_encoder &) = delete;
    png_encoder &operator=(const png_encoder &) = delete;

    // The whole file for the frame, valid until the next call; empty when
    // the size cannot be a PNG or memory ran out.
    const uninitialised_vector<uint8_t> &encode(const uint32_t *frame, int32_t width, int32_t height);

private:
    libdeflate_compressor *compressor_;
    uninitialised_vector<uint8_t> rows_, file_;
};

// The compression level: the lowest at which every program's frames,
// filtered as above, are no larger than zlib's default level makes them
// unfiltered (as ffmpeg's PNG encoder writes them).
inline constexpr int png_compression_level = 6;

// Writes `size` bytes as the file `path`, which appears whole or not at
// all: they go to a new file of an unpredictable name in the same folder,
// created exclusively (never through a planted link), which is then renamed
// over `path`. Returns an empty string, or the one-line reason it failed
// (then nothing of it is left).
std::string write_file_whole(const std::string &path, const uint8_t *data, size_t size);
