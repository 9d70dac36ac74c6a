// Turns the text-art icon source into a Windows .ico file.
//
// Source format: a line "; image W H BITS" starts an image of W x H pixels
// with BITS = 4 (16 colours, the standard 16-colour palette) or 1 (black and
// white); the next H lines hold W cells each. '.' is transparent; '0'-'9' and
// 'A'-'F' are palette indices. Other lines starting with ';' are comments.
//
// usage: make_icon SOURCE.txt OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct image {
    int width = 0, height = 0, bits = 0;
    std::vector<int> cells;  // -1 transparent, else palette index
};

const uint8_t palette16[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};  // index: R, G, B

int cell(char c) {
    if (c == '.') return -1;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -2;
}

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
std::string encode(const image &im) {
    std::string out;
    const int colours = 1 << im.bits;
    const int xor_stride = ((im.width * im.bits + 31) / 32) * 4;
    const int and_stride = ((im.width + 31) / 32) * 4;
    put32(out, 40);
    put32(out, im.width);
    put32(out, im.height * 2);
    put16(out, 1);
    put16(out, im.bits);
    put32(out, 0);
    put32(out, (xor_stride + and_stride) * im.height);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int i = 0; i < colours; ++i) {
        const uint8_t *rgb = im.bits == 4 ? palette16[i] : palette16[i == 0 ? 0 : 15];
        out.push_back(static_cast<char>(rgb[2]));
        out.push_back(static_cast<char>(rgb[1]));
        out.push_back(static_cast<char>(rgb[0]));
        out.push_back(0);
    }
    for (int y = im.height - 1; y >= 0; --y) {
        std::string row(xor_stride, '\0');
        for (int x = 0; x < im.width; ++x) {
            int v = im.cells[y * im.width + x];
            if (v < 0) v = 0;
            if (im.bits == 4)
                row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? v : v << 4));
            else if (v)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out += row;
    }
    for (int y = im.height - 1; y >= 0; --y) {
        std::string row(and_stride, '\0');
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
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_icon: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::vector<image> images;
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        if (line.rfind("; image", 0) == 0) {
            image im;
            std::istringstream(line.substr(7)) >> im.width >> im.height >> im.bits;
            if (im.width <= 0 || im.height <= 0 || (im.bits != 4 && im.bits != 1)) {
                std::cerr << "make_icon: line " << line_no << ": bad image header\n";
                return 2;
            }
            images.push_back(im);
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (images.empty()) {
            std::cerr << "make_icon: line " << line_no << ": pixels before an image header\n";
            return 2;
        }
        image &im = images.back();
        if (static_cast<int>(line.size()) != im.width ||
            static_cast<int>(im.cells.size()) >= im.width * im.height) {
            std::cerr << "make_icon: line " << line_no << ": row does not fit the image\n";
            return 2;
        }
        for (char c : line) {
            const int v = cell(c);
            if (v == -2 || v >= (1 << im.bits)) {
                std::cerr << "make_icon: line " << line_no << ": bad cell '" << c << "'\n";
                return 2;
            }
            im.cells.push_back(v);
        }
    }
    for (const image &im : images)
        if (static_cast<int>(im.cells.size()) != im.width * im.height) {
            std::cerr << "make_icon: an image has too few rows\n";
            return 2;
        }

    std::string file;
    put16(file, 0);
    put16(file, 1);
    put16(file, static_cast<uint32_t>(images.size()));
    std::vector<std::string> blobs;
    for (const image &im : images) blobs.push_back(encode(im));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const image &im = images[i];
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
    for (const std::string &b : blobs) file += b;
    std::ofstream out(argv[2], std::ios::binary);
    out << file;
    if (!out) {
        std::cerr << "make_icon: cannot write " << argv[2] << "\n";
        return 2;
    }
    return 0;
}
