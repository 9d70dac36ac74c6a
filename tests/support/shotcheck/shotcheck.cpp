// Checks on screenshots (PNG files) for the end-to-end tests.
//
//   shotcheck FILE size                       prints "WIDTH HEIGHT"
//   shotcheck FILE pixel X Y                  prints the pixel as RRGGBB
//   shotcheck FILE colours [--rect R]         prints the number of distinct colours
//   shotcheck FILE count COLOURS [--rect R]   prints how many pixels have one of COLOURS
//   shotcheck FILE black [--rect R]           every pixel is 000000
//   shotcheck FILE nonblack [--rect R]        at least one pixel is not 000000
//   shotcheck FILE only COLOURS [--rect R]    every pixel has one of COLOURS
//   shotcheck FILE any COLOURS [--rect R]     at least one pixel has one of COLOURS
//   shotcheck FILE grey TOLERANCE [--rect R]  every pixel has max(r,g,b) - min(r,g,b) <= TOLERANCE
//   shotcheck FILE equal OTHER [--rect R]     the images have the same size and every pixel of R equal
//   shotcheck FILE differ OTHER [--rect R]    the images differ in size or in a pixel of R
//   shotcheck FILE blocks N [--rect R]        R is a whole number of N x N blocks from its corner,
//                                             each of one colour (a picture scaled N x, nearest)
//   shotcheck --window-icon ICONS IMAGE...    the window icons in ICONS (xprop's text of
//                                             _NET_WM_ICON, see window_icon.h) show the PNG images
//                                             of an icon group: for each image size an icon equal
//                                             to one of the images of that size
//   shotcheck --enlarged FILE SMALL           FILE is the PNG image SMALL enlarged by a whole
//                                             factor, each pixel a square block (ARGB, fully
//                                             transparent pixels counted as 0)
//
// COLOURS is a comma-separated list of hex RRGGBB values, or @LISTFILE with
// one value per line ('#' starts a comment). R is X,Y,WIDTH,HEIGHT and must
// lie inside the image; the default is the whole image.
//
// Exit status: 0 the check holds (or the value was printed); 1 it does not
// hold, with the reason on stderr (the first offending pixel, or the most
// frequent colours seen); 2 bad use or an unreadable image.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "window_icon.h"

namespace {

struct image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct rect {
    int32_t x, y, width, height;
};

[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "shotcheck: %s\n", message.c_str());
    std::exit(2);
}

// Does not hold: the reason on stderr, status 1.
[[noreturn]] void fails(const std::string &message) {
    std::fprintf(stderr, "shotcheck: %s\n", message.c_str());
    std::exit(1);
}

std::string hex(uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFFu);
    return text;
}

std::string where(int32_t x, int32_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

// Any PNG (palette, grey, 16-bit, alpha) read as 8-bit RGB, or with `alpha`
// as RGBA (opaque where the file has no alpha), with plain bit transforms,
// so the stored values come through unchanged (no gamma).
bool read_png(const char *path, bool alpha, uint32_t &width, uint32_t &height, std::vector<png_byte> &bytes) {
    FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png) png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(file);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    else png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t channels = alpha ? 4 : 3;
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * channels) png_error(png, "unexpected layout");
    bytes.resize(static_cast<size_t>(width) * height * channels);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = bytes.data() + static_cast<size_t>(y) * width * channels;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

bool load(const char *path, image &out) {
    uint32_t width, height;
    std::vector<png_byte> rgb;
    if (!read_png(path, false, width, height, rgb)) return false;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
    return true;
}

// A PNG as ARGB, fully transparent pixels cleared (window_icon.h).
shotcheck::argb_image load_argb_or_fail(const char *path) {
    uint32_t width, height;
    std::vector<png_byte> rgba;
    if (!read_png(path, true, width, height, rgba)) usage_error(std::string("cannot read PNG ") + path);
    shotcheck::argb_image out;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = uint32_t{rgba[i * 4 + 3]} << 24 | uint32_t{rgba[i * 4]} << 16 | uint32_t{rgba[i * 4 + 1]} << 8 |
                        rgba[i * 4 + 2];
    shotcheck::clear_transparent(out);
    return out;
}

// shotcheck --window-icon ICONS IMAGE...
int check_window_icon(int count, char **args) {
    if (count < 2) usage_error("usage: shotcheck --window-icon ICONS IMAGE.png...");
    std::ifstream in(args[0]);
    if (!in) usage_error(std::string("cannot read ") + args[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<shotcheck::argb_image> window, images;
    if (!shotcheck::parse_net_wm_icon(text, window))
        usage_error(std::string(args[0]) + " is not xprop's text of _NET_WM_ICON (32c)");
    for (int i = 1; i < count; ++i) images.push_back(load_argb_or_fail(args[i]));
    const std::string why = shotcheck::icon_mismatch(window, images);
    if (!why.empty()) fails(why);
    return 0;
}

// shotcheck --enlarged FILE SMALL
int check_enlarged(int count, char **args) {
    if (count != 2) usage_error("usage: shotcheck --enlarged FILE.png SMALL.png");
    const std::string why = shotcheck::enlargement_mismatch(load_argb_or_fail(args[0]), load_argb_or_fail(args[1]));
    if (!why.empty()) fails(why);
    return 0;
}

image load_or_fail(const char *path) {
    image img;
    if (!load(path, img)) usage_error(std::string("cannot read PNG ") + path);
    return img;
}

bool parse_int(std::string_view text, int32_t &out) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

bool parse_colour(std::string_view text, uint32_t &out) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    if (text.starts_with("#")) text.remove_prefix(1);
    if (text.size() != 6) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<uint32_t> parse_colours(const std::string &arg) {
    std::vector<uint32_t> colours;
    uint32_t colour;
    if (arg.starts_with("@")) {
        std::ifstream list(arg.substr(1));
        if (!list) usage_error("cannot read colour list " + arg.substr(1));
        std::string line;
        while (std::getline(list, line)) {
            const std::string_view text = std::string_view(line).substr(0, line.find('#'));
            if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
            if (!parse_colour(text, colour)) usage_error("bad colour \"" + line + "\" in " + arg.substr(1));
            colours.push_back(colour);
        }
    } else {
        size_t start = 0;
        while (start <= arg.size()) {
            const size_t comma = std::min(arg.find(',', start), arg.size());
            const std::string item = arg.substr(start, comma - start);
            if (!parse_colour(item, colour)) usage_error("bad colour \"" + item + "\" (want RRGGBB)");
            colours.push_back(colour);
            start = comma + 1;
        }
    }
    if (colours.empty()) usage_error("empty colour list " + arg);
    std::sort(colours.begin(), colours.end());
    return colours;
}

rect parse_rect(const std::string &arg, const image &img) {
    int32_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = i < 3 ? arg.find(',', start) : arg.size();
        if (comma == std::string::npos || !parse_int(std::string_view(arg).substr(start, comma - start), v[i]))
            usage_error("bad rectangle \"" + arg + "\" (want X,Y,WIDTH,HEIGHT)");
        start = comma + 1;
    }
    const rect r{v[0], v[1], v[2], v[3]};
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.width > img.width - r.x ||
        r.height > img.height - r.y)
        usage_error("rectangle " + arg + " is not inside the " + std::to_string(img.width) + "x" +
                    std::to_string(img.height) + " image");
    return r;
}

std::string describe(const rect &r) {
    return "rectangle " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
           "," + std::to_string(r.height);
}

bool listed(const std::vector<uint32_t> &colours, uint32_t colour) {
    return std::binary_search(colours.begin(), colours.end(), colour);
}

std::map<uint32_t, uint64_t> histogram(const image &img, const rect &r) {
    std::map<uint32_t, uint64_t> counts;
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        for (int32_t x = r.x; x < r.x + r.width; ++x) ++counts[img.at(x, y)];
    return counts;
}

// The most frequent colours of a region, for a failure message.
std::string seen(const image &img, const rect &r) {
    const auto counts = histogram(img, r);
    std::vector<std::pair<uint64_t, uint32_t>> order;
    for (const auto &[colour, n] : counts) order.emplace_back(n, colour);
    std::sort(order.rbegin(), order.rend());
    std::string text = std::to_string(counts.size()) + " colours there:";
    for (size_t i = 0; i < order.size() && i < 8; ++i)
        text += " " + hex(order[i].second) + " x" + std::to_string(order[i].first);
    if (order.size() > 8) text += " ...";
    return text;
}

// The first pixel of the region, row by row, for which `bad` holds; false
// when there is none.
template <typename Pred>
bool find_pixel(const image &img, const rect &r, Pred bad, int32_t &fx, int32_t &fy) {
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        for (int32_t x = r.x; x < r.x + r.width; ++x)
            if (bad(img.at(x, y))) {
                fx = x;
                fy = y;
                return true;
            }
    return false;
}

uint64_t count_listed(const image &img, const rect &r, const std::vector<uint32_t> &colours) {
    uint64_t n = 0;
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        for (int32_t x = r.x; x < r.x + r.width; ++x) n += listed(colours, img.at(x, y));
    return n;
}

int spread(uint32_t c) {
    const int red = c >> 16 & 0xFF, green = c >> 8 & 0xFF, blue = c & 0xFF;
    return std::max({red, green, blue}) - std::min({red, green, blue});
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--window-icon") return check_window_icon(argc - 2, argv + 2);
    if (argc >= 2 && std::string_view(argv[1]) == "--enlarged") return check_enlarged(argc - 2, argv + 2);
    if (argc < 3)
        usage_error("usage: shotcheck FILE size|pixel|colours|count|black|nonblack|only|any|grey|equal|differ|blocks ...");
    const image img = load_or_fail(argv[1]);
    const std::string op = argv[2];

    // Positional arguments after the operation, and --rect.
    std::vector<std::string> args;
    rect r{0, 0, img.width, img.height};
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rect") {
            if (++i == argc) usage_error("--rect needs X,Y,WIDTH,HEIGHT");
            r = parse_rect(argv[i], img);
        } else {
            args.push_back(arg);
        }
    }
    const auto want_args = [&](size_t n, const char *form) {
        if (args.size() != n) usage_error(std::string("usage: shotcheck FILE ") + form);
    };
    int32_t fx = 0, fy = 0;

    if (op == "size") {
        want_args(0, "size");
        std::printf("%d %d\n", img.width, img.height);
    } else if (op == "pixel") {
        want_args(2, "pixel X Y");
        int32_t x, y;
        if (!parse_int(args[0], x) || !parse_int(args[1], y) || x < 0 || y < 0 || x >= img.width ||
            y >= img.height)
            usage_error("pixel " + args[0] + " " + args[1] + " is not inside the image");
        std::printf("%s\n", hex(img.at(x, y)).c_str());
    } else if (op == "colours") {
        want_args(0, "colours [--rect R]");
        std::printf("%zu\n", histogram(img, r).size());
    } else if (op == "count") {
        want_args(1, "count COLOURS [--rect R]");
        std::printf("%llu\n", static_cast<unsigned long long>(count_listed(img, r, parse_colours(args[0]))));
    } else if (op == "black") {
        want_args(0, "black [--rect R]");
        if (find_pixel(img, r, [](uint32_t c) { return c != 0; }, fx, fy))
            fails("black: pixel " + where(fx, fy) + " is " + hex(img.at(fx, fy)) + " in " + describe(r));
    } else if (op == "nonblack") {
        want_args(0, "nonblack [--rect R]");
        if (!find_pixel(img, r, [](uint32_t c) { return c != 0; }, fx, fy))
            fails("nonblack: every pixel is 000000 in " + describe(r));
    } else if (op == "only") {
        want_args(1, "only COLOURS [--rect R]");
        const auto colours = parse_colours(args[0]);
        if (find_pixel(img, r, [&](uint32_t c) { return !listed(colours, c); }, fx, fy))
            fails("only: pixel " + where(fx, fy) + " is " + hex(img.at(fx, fy)) + ", not listed, in " +
                  describe(r));
    } else if (op == "any") {
        want_args(1, "any COLOURS [--rect R]");
        if (count_listed(img, r, parse_colours(args[0])) == 0)
            fails("any: none of " + args[0] + " in " + describe(r) + "; " + seen(img, r));
    } else if (op == "grey") {
        want_args(1, "grey TOLERANCE [--rect R]");
        int32_t tolerance;
        if (!parse_int(args[0], tolerance) || tolerance < 0) usage_error("bad tolerance " + args[0]);
        if (find_pixel(img, r, [&](uint32_t c) { return spread(c) > tolerance; }, fx, fy))
            fails("grey: pixel " + where(fx, fy) + " is " + hex(img.at(fx, fy)) + ", channels differ by " +
                  std::to_string(spread(img.at(fx, fy))) + " > " + args[0] + ", in " + describe(r));
    } else if (op == "equal" || op == "differ") {
        want_args(1, op == "equal" ? "equal OTHER [--rect R]" : "differ OTHER [--rect R]");
        const image other = load_or_fail(args[0].c_str());
        const bool same_size = other.width == img.width && other.height == img.height;
        bool found = false;  // a pixel of R that differs, at (fx, fy)
        for (int32_t y = r.y; same_size && !found && y < r.y + r.height; ++y)
            for (int32_t x = r.x; !found && x < r.x + r.width; ++x)
                if (img.at(x, y) != other.at(x, y)) found = true, fx = x, fy = y;
        if (op == "differ" && same_size && !found)
            fails("differ: " + args[0] + " equals " + argv[1] + " in " + describe(r));
        if (op == "equal" && !same_size)
            fails("equal: " + args[0] + " is " + std::to_string(other.width) + " x " + std::to_string(other.height) +
                  ", " + argv[1] + " " + std::to_string(img.width) + " x " + std::to_string(img.height));
        if (op == "equal" && found)
            fails("equal: pixel " + where(fx, fy) + " is " + hex(img.at(fx, fy)) + ", in " + args[0] + " " +
                  hex(other.at(fx, fy)) + ", in " + describe(r));
    } else if (op == "blocks") {
        want_args(1, "blocks N [--rect R]");
        int32_t n;
        if (!parse_int(args[0], n) || n < 1) usage_error("bad block size " + args[0]);
        if (r.width % n != 0 || r.height % n != 0)
            usage_error(describe(r) + " is not a whole number of " + args[0] + " x " + args[0] + " blocks");
        for (int32_t by = r.y; by < r.y + r.height; by += n)
            for (int32_t bx = r.x; bx < r.x + r.width; bx += n) {
                const uint32_t colour = img.at(bx, by);
                const rect block{bx, by, n, n};
                if (find_pixel(img, block, [&](uint32_t c) { return c != colour; }, fx, fy))
                    fails("blocks: pixel " + where(fx, fy) + " is " + hex(img.at(fx, fy)) + ", the block at " +
                          where(bx, by) + " starts with " + hex(colour) + ", in " + describe(r));
            }
    } else {
        usage_error("unknown operation \"" + op + "\"");
    }
    return 0;
}
