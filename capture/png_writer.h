#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

struct libdeflate_compressor;

// Bytes that are written whole before they are read: growing leaves them
// uninitialised, so no time goes into zeroing them, nor into faulting in
// pages that are never written. What it held is kept when it shrinks, not
// when it grows.
class byte_buffer {
public:
    void resize(size_t size) {
        if (size > capacity_) {
            bytes_ = std::make_unique_for_overwrite<uint8_t[]>(size);
            capacity_ = size;
        }
        size_ = size;
    }
    void clear() { size_ = 0; }
    uint8_t *data() { return bytes_.get(); }
    const uint8_t *data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0, capacity_ = 0;
};

// Counts of the different pairs of neighbouring bytes in rows, every fourth
// pair (the row filter's estimate of repeats), with a table that is not
// cleared for each count.
class pair_marks {
public:
    int32_t count(const uint8_t *row, size_t n);

private:
    uint8_t seen_[65536] = {};  // for each pair, the mark of the last count that met it
    uint8_t mark_ = 0;
};

// Rows holding fewer different pairs than this are filtered by the bytes'
// magnitudes alone.
inline constexpr int32_t few_pairs = 64;

// PNG files of 0x00RRGGBB frames (bits 24-31 are ignored): 8-bit RGB, not
// interlaced, each row with the filter that an estimate of its repeats
// picks, the image data in one IDAT chunk compressed by libdeflate (at the
// levels below).
// One encoder per thread; an encoder keeps its buffers from frame to frame.
class png_encoder {
public:
    png_encoder();
    ~png_encoder();
    png_encoder(const png_encoder &) = delete;
    png_encoder &operator=(const png_encoder &) = delete;

    // The whole file for the frame, valid until the next call; empty when
    // the size cannot be a PNG or memory ran out.
    const byte_buffer &encode(const uint32_t *frame, int32_t width, int32_t height);

private:
    bool use_level(int level);

    libdeflate_compressor *compressor_;
    int compressor_level_;
    std::unique_ptr<pair_marks> pairs_;
    byte_buffer rows_, file_;
};

