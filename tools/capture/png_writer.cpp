/*
 * Turns a frame of packed pixels into a complete PNG in memory, and puts a block of bytes on disk
 * as one file. The encoder lays the rows out in one buffer, then builds the signature and the
 * chunks in place in a second, each chunk sealed once its data is there. Both buffers and the
 * compressor are reused by later calls. Encoding reports failure as an empty result, file writing
 * as a message, so a caller has to check for emptiness before passing the bytes on.
 */
#include "png_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Big-endian, as PNG stores its integers: 320 (0x140) becomes 00 00 01 40.
void put32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A chunk whose `length` data bytes already lie after its 8-byte head at
// `chunk`: fills in the length, the type and the CRC (of type and data).
// Returns the end of the chunk.
uint8_t *seal_chunk(uint8_t *chunk, const char type[4], uint32_t length) {
    put32(chunk, length);
    std::memcpy(chunk + 4, type, 4);
    put32(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, 4 + static_cast<size_t>(length)));
    return chunk + 12 + length;
}

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t ihdr_length = 13;

}  // namespace

// Allocation may yield null; encode() checks for that and returns an empty file.
png_encoder::png_encoder() : compressor_(libdeflate_alloc_compressor(png_compression_level)) {}

png_encoder::~png_encoder() { libdeflate_free_compressor(compressor_); }

const std::vector<uint8_t> &png_encoder::encode(const uint32_t *frame, int32_t width, int32_t height) {
    file_.clear();
    // The size limits keep the row buffer under 2^50 bytes, so the size_t products below cannot
    // wrap; a frame too big for memory ends in bad_alloc.
    if (!compressor_ || width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24)) return file_;
    const size_t stride = static_cast<size_t>(width) * 3 + 1;
    try {
        rows_.resize(stride * static_cast<size_t>(height));
        // Each row: filter type 0 (none), then R, G, B of each pixel. No
        // filters: these frames are flat colours and palette ramps, where
        // filtering only hides the runs and makes the files larger.
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *out = rows_.data() + static_cast<size_t>(y) * stride;
            // Input rows are contiguous, with no padding between them.
            const uint32_t *in = frame + static_cast<size_t>(y) * static_cast<size_t>(width);
            *out++ = 0;
            for (int32_t x = 0; x < width; ++x, out += 3) {
                // The top byte of a pixel is dropped: 0x00123456 is stored as 12 34 56.
                out[0] = static_cast<uint8_t>(in[x] >> 16);
                out[1] = static_cast<uint8_t>(in[x] >> 8);
                out[2] = static_cast<uint8_t>(in[x]);
            }
        }
        const size_t bound = libdeflate_zlib_compress_bound(compressor_, rows_.size());
        // A PNG chunk length may not exceed 2^31 - 1; this also keeps the cast to uint32_t for
        // IDAT lossless.
        if (bound > 0x7fffffff) return file_;
        // Signature, IHDR, IDAT at its largest, IEND; each chunk costs 12 bytes beyond its data
        // (length, type, CRC).
        file_.resize(sizeof signature + (12 + ihdr_length) + 12 + bound + 12);
    } catch (const std::bad_alloc &) {
        file_.clear();
        return file_;
    }
    uint8_t *p = file_.data();
    std::memcpy(p, signature, sizeof signature);
    p += sizeof signature;

    uint8_t *ihdr = p + 8;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;   // bits per sample
    ihdr[9] = 2;   // colour type: RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // filter method 0
    ihdr[12] = 0;  // not interlaced
    p = seal_chunk(p, "IHDR", ihdr_length);

    const size_t packed = libdeflate_zlib_compress(compressor_, rows_.data(), rows_.size(), p + 8,
                                                   file_.size() - static_cast<size_t>(p + 8 - file_.data()) - 24);
    if (packed == 0) {
        file_.clear();
        return file_;
    }
    p = seal_chunk(p, "IDAT", static_cast<uint32_t>(packed));
    p = seal_chunk(p, "IEND", 0);
    // Compressed data is usually shorter than the bound, so the unused tail is cut off.
    file_.resize(static_cast<size_t>(p - file_.data()));
    return file_;
}

std::string write_file_whole(const std::string &path, const uint8_t *data, size_t size) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string failed = "cannot write " + path + ": ";

    std::string temp;
    int fd = -1;
    // Only a name that is already taken leads to another try; other errors return at once, before
    // any file exists.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, 0) != sizeof random) return failed + std::strerror(errno);
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random));
        // For "out/a.png" this gives "out/.a.png." and 16 hex digits; for "/a.png" dir is empty
        // and the name still starts at the root.
        temp = dir + "/." + base + suffix;
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return failed + std::strerror(errno);
    }
    if (fd < 0) return failed + "no free temporary name";

    int err = 0;
    while (size > 0 && err == 0) {
        // A short write advances and loops; EINTR retries with nothing consumed.
        const ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            err = n == 0 ? EIO : errno;
        }
    }
    // The descriptor is closed even after a failed write, and the first error is the one kept.
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(temp.c_str());
        return failed + std::strerror(err);
    }
    return {};
}
