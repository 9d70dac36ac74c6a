// Turns the text-art icon source (format: icon_art.h) into a Windows .ico
// file with every image of the source.
//
// usage: make_icon SOURCE.txt OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "icon_art.h"

namespace {

// Low byte first, as the ICO format stores its numbers: 0x1234 goes out as 34 12. Bits above the
// low 16 are dropped.
void put16(std::string &out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// BITMAPINFOHEADER, palette, XOR bitmap and AND mask, rows bottom-up, each
// row padded to four bytes.
std::string encode(const icon_image &im) {
    std::string out;
    const int colours = 1 << im.bits;
    // Rows are rounded up to whole 32-bit words: 20 pixels at 4 bits are 80 bits, (80 + 31) / 32 =
    // 3 words, so 12 bytes; the mask row, at one bit a pixel, takes 4.
    const int xor_stride = ((im.width * im.bits + 31) / 32) * 4;
    const int and_stride = ((im.width + 31) / 32) * 4;
    put32(out, 40);
    put32(out, im.width);
    // The height counts the colour rows and the mask rows together, hence twice the picture's.
    put32(out, im.height * 2);
    put16(out, 1);
    put16(out, im.bits);
    put32(out, 0);
    put32(out, (xor_stride + and_stride) * im.height);
    put32(out, 0);
    put32(out, 0);
    // Zero colours used means a full palette of 2^bits entries, which the loop below must supply.
    put32(out, 0);
    put32(out, 0);
    for (int i = 0; i < colours; ++i) {
        const uint8_t *rgb = icon_colour(im, i);
        // Palette entries are stored blue, green, red, then a zero byte.
        out.push_back(static_cast<char>(rgb[2]));
        out.push_back(static_cast<char>(rgb[1]));
        out.push_back(static_cast<char>(rgb[0]));
        out.push_back(0);
    }
    for (int y = im.height - 1; y >= 0; --y) {
        std::string row(xor_stride, '\0');
        for (int x = 0; x < im.width; ++x) {
            int v = im.cells[y * im.width + x];
            // A transparent cell must be colour 0 (black): its mask bit keeps the screen's pixel,
            // and XOR with any other colour would alter it.
            if (v < 0) v = 0;
            // The leftmost pixel takes the high bits: cells 3 and 10 make the byte 0x3A.
            if (im.bits == 4)
                row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? v : v << 4));
            else if (v)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out += row;
    }
    for (int y = im.height - 1; y >= 0; --y) {
        std::string row(and_stride, '\0');
        // A set mask bit marks a transparent pixel.
        for (int x = 0; x < im.width; ++x)
            if (im.cells[y * im.width + x] < 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: make_icon SOURCE.txt OUTPUT.ico\n";
        return 2;
    }
    std::vector<icon_image> images;
    const std::string problem = load_icon_art(argv[1], images);
    if (!problem.empty()) {
        std::cerr << "make_icon: " << problem << "\n";
        return 2;
    }

    std::string file;
    put16(file, 0);
    put16(file, 1);
    put16(file, static_cast<uint32_t>(images.size()));
    std::vector<std::string> blobs;
    for (const icon_image &im : images) blobs.push_back(encode(im));
    // Picture data starts after the 6-byte header and one 16-byte entry per image: at 38 for two
    // images.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const icon_image &im = images[i];
        // A side of 256 becomes 0, which the format reads as 256.
        file.push_back(static_cast<char>(im.width & 0xFF));
        file.push_back(static_cast<char>(im.height & 0xFF));
        file.push_back(static_cast<char>(im.bits == 4 ? 16 : 2));
        file.push_back(0);
        put16(file, 1);
        put16(file, im.bits);
        put32(file, static_cast<uint32_t>(blobs[i].size()));
        put32(file, offset);
        offset += static_cast<uint32_t>(blobs[i].size());
    }
    // Same order as the entries, since their offsets were summed that way.
    for (const std::string &b : blobs) file += b;
    std::ofstream out(argv[2], std::ios::binary);
    out << file;
    if (!out) {
        std::cerr << "make_icon: cannot write " << argv[2] << "\n";
        return 2;
    }
    return 0;
}
