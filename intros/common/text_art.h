#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Pictures, fonts and logos are authored as text art and turned into byte
// arrays at compile time.
//
// Art is a sequence of lines. A line that starts with ';' is a label or a
// comment and is skipped, as are empty lines. Every other line is one image
// row of exactly `width` cells:
//   '.'        0 (clear / transparent)
//   '#'        1 (set)
//   '0'-'9'    that value
//   'A'-'F'    10 ... 15 (palette indices)
// Any other character, a row of the wrong width or a total that is not the
// expected size stops the compilation.
namespace text_art {

constexpr uint8_t cell_value(char c) {
    if (c == '.') return 0;
    if (c == '#') return 1;
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    throw "text art: unknown cell character";
}

template <std::size_t Size>
constexpr std::array<uint8_t, Size> parse(std::string_view art, std::size_t width) {
    std::array<uint8_t, Size> out{};
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < art.size()) {
        std::size_t end = art.find('\n', pos);
        if (end == std::string_view::npos) end = art.size();
        const std::string_view line = art.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line.size() != width) throw "text art: row of the wrong width";
        for (char c : line) {
            if (n >= Size) throw "text art: more rows than the image holds";
            out[n++] = cell_value(c);
        }
    }
    if (n != Size) throw "text art: fewer rows than the image holds";
    return out;
}

}  // namespace text_art
