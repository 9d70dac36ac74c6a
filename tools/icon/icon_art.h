// The text-art icon source (resources/icon.txt), read by make_icon (.ico for
// the Windows resources) and icon_png (PNG icons for Linux desktops).
//
// Source format: a line "; image W H BITS" starts an image of W x H pixels
// with BITS = 4 (16 colours, the standard 16-colour palette) or 1 (black and
// white); the next H lines hold W cells each. '.' is transparent; '0'-'9' and
// 'A'-'F' are palette indices. Other lines starting with ';' are comments.
#pragma once
#include <cstdint>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

struct icon_image {
    int width = 0, height = 0, bits = 0;
    std::vector<int> cells;  // -1 transparent, else palette index
};

inline constexpr uint8_t icon_palette16[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};  // index: R, G, B

// The colour of a set cell: a 16-colour image's palette entry; in a
// black-and-white image 0 is black and 1 white.
inline const uint8_t *icon_colour(const icon_image &im, int cell) {
    return im.bits == 4 ? icon_palette16[cell] : icon_palette16[cell == 0 ? 0 : 15];
}

// Reads every image of the source into `images`. Returns an empty string, or
// the reason the source is refused ("line N: ...").
inline std::string read_icon_art(std::istream &in, std::vector<icon_image> &images) {
    const auto cell = [](char c) {
        if (c == '.') return -1;
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -2;
    };
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        const std::string where = "line " + std::to_string(line_no) + ": ";
        if (line.rfind("; image", 0) == 0) {
            icon_image im;
            std::istringstream(line.substr(7)) >> im.width >> im.height >> im.bits;
            if (im.width <= 0 || im.height <= 0 || (im.bits != 4 && im.bits != 1)) return where + "bad image header";
            images.push_back(im);
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (images.empty()) return where + "pixels before an image header";
        icon_image &im = images.back();
        if (static_cast<int>(line.size()) != im.width || static_cast<int>(im.cells.size()) >= im.width * im.height)
            return where + "row does not fit the image";
        for (char c : line) {
            const int v = cell(c);
            if (v == -2 || v >= (1 << im.bits)) return where + "bad cell '" + c + "'";
            im.cells.push_back(v);
        }
    }
    for (const icon_image &im : images)
        if (static_cast<int>(im.cells.size()) != im.width * im.height) return "an image has too few rows";
    return {};
}

// Reads the icon art of the file at `path`: "" or what is wrong, naming the
// file.
inline std::string load_icon_art(const char *path, std::vector<icon_image> &images) {
    std::ifstream in(path);
    if (!in) return std::string("cannot read ") + path;
    const std::string problem = read_icon_art(in, images);
    return problem.empty() ? problem : std::string(path) + ": " + problem;
}
