// Turns the text-art icon source (format: icon_art.h) into a square RGBA PNG
// of SIZE x SIZE pixels for the desktop's icon theme. The picture is the
// largest 16-colour image of the source whose side divides SIZE, enlarged by
// that whole factor (each pixel a block): pixel art stays sharp, with no
// invented colours. Transparent cells get alpha 0.
//
// usage: icon_png SOURCE.txt SIZE OUTPUT.png
#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "icon_art.h"

namespace {

void put32(std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

// Appends a PNG chunk: length, type, data, and the CRC of type and data.
void chunk(std::string &out, const char *type, const std::string &data) {
    const std::string body = type + data;
    put32(out, static_cast<uint32_t>(data.size()));
    out += body;
    put32(out, static_cast<uint32_t>(libdeflate_crc32(0, body.data(), body.size())));
}

// A SIZE x SIZE 8-bit RGBA PNG file of `rgba`, every row unfiltered, the
// image data in one zlib stream by libdeflate at its highest level.
bool write_rgba_png(const std::string &path, const std::vector<uint8_t> &rgba, int size) {
    const size_t row = static_cast<size_t>(size) * 4;
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0';  // filter type None
        raw.append(reinterpret_cast<const char *>(&rgba[y * row]), row);
    }
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(12);
    if (!compressor) return false;
    std::string packed(libdeflate_zlib_compress_bound(compressor, raw.size()), '\0');
    packed.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(compressor);
    if (packed.empty()) return false;
    std::string header;
    put32(header, static_cast<uint32_t>(size));
    put32(header, static_cast<uint32_t>(size));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace
    std::string file("\x89PNG\r\n\x1a\n", 8);
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) std::remove(path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: icon_png SOURCE.txt SIZE OUTPUT.png\n";
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size <= 0 || size > 1024) {
        std::cerr << "icon_png: bad size '" << argv[2] << "'\n";
        return 2;
    }
    std::vector<icon_image> images;
    const std::string problem = load_icon_art(argv[1], images);
    if (!problem.empty()) {
        std::cerr << "icon_png: " << problem << "\n";
        return 2;
    }
    const icon_image *source = nullptr;
    for (const icon_image &im : images)
        if (im.bits == 4 && im.width == im.height && size % im.width == 0 && (!source || im.width > source->width))
            source = &im;
    if (!source) {
        std::cerr << "icon_png: no square 16-colour image whose side divides " << size << "\n";
        return 2;
    }
    const int factor = size / source->width;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int cell = source->cells[(y / factor) * source->width + x / factor];
            if (cell < 0) continue;
            const uint8_t *rgb = icon_colour(*source, cell);
            uint8_t *out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            out[0] = rgb[0];
            out[1] = rgb[1];
            out[2] = rgb[2];
            out[3] = 255;
        }
    if (!write_rgba_png(argv[3], rgba, size)) {
        std::cerr << "icon_png: cannot write " << argv[3] << "\n";
        return 2;
    }
    return 0;
}
