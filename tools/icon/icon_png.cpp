// Turns the text-art icon source (format: icon_art.h) into a square RGBA PNG
// of SIZE x SIZE pixels for the desktop's icon theme. The picture is the
// largest 16-colour image of the source whose side divides SIZE, enlarged by
// that whole factor (each pixel a block): pixel art stays sharp, with no
// invented colours. Transparent cells get alpha 0.
//
// usage: icon_png SOURCE.txt SIZE OUTPUT.png
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "icon_art.h"

namespace {

bool write_rgba_png(const std::string &path, const std::vector<png_byte> &rgba, int size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * size * 4]);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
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
    std::vector<png_byte> rgba(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int cell = source->cells[(y / factor) * source->width + x / factor];
            if (cell < 0) continue;
            const uint8_t *rgb = icon_colour(*source, cell);
            png_byte *out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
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
