/*
 * Decodes a PNG held in memory into 0x00RRGGBB pixels, libpng pulling the bytes through a callback
 * that moves a cursor. The path overload loads the whole file and passes it on. A refused file
 * comes back with ok false and the reason in problem.
 */
#include "read_png.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct memory_source {
    const uint8_t *data;
    size_t size, at;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto &m = *static_cast<memory_source *>(png_get_io_ptr(png));
    // The cursor never passes size, so the subtraction cannot wrap; png_error does not return.
    if (length > m.size - m.at) png_error(png, "truncated");
    std::memcpy(out, m.data + m.at, length);
    m.at += length;
}

}  // namespace

decoded_png read_png(const uint8_t *data, size_t size, const std::string &name) {
    decoded_png d;
    memory_source source{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp, so that a jump back does not skip its destructor.
    std::vector<png_byte> row;
    // libpng's errors land here; the reset drops pixels already decoded.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        d = {};
        d.problem = "libpng refused " + name;
        return d;
    }
    png_set_read_fn(png, &source, read_from_memory);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        d.problem = name + " is not 8-bit RGB, not interlaced";
    } else {
        // Three bytes a pixel: 12 34 56 becomes 0x123456.
        row.resize(static_cast<size_t>(d.width) * 3);
        d.pixels.reserve(static_cast<size_t>(d.width) * d.height);
        for (uint32_t y = 0; y < d.height; ++y) {
            png_read_row(png, row.data(), nullptr);
            for (uint32_t x = 0; x < d.width; ++x)
                d.pixels.push_back(uint32_t{row[x * 3]} << 16 | uint32_t{row[x * 3 + 1]} << 8 | row[x * 3 + 2]);
        }
        // Reads the chunks after the pixels, so a file cut off there is refused too.
        png_read_end(png, nullptr);
        d.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

decoded_png read_png(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        decoded_png d;
        d.problem = "cannot open " + path;
        return d;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return read_png(bytes.data(), bytes.size(), path);
}
