#pragma once
#include <cstdint>
#include <string_view>

namespace scroller {

// The scroll text: 194 characters and a terminating zero. Two control
// characters stand in it: 'a' (index 51) switches on the rest of the intro,
// 'b' (index 52) stops the scrolling once. Every other character has a code
// from 32 to 95, the range of scroll_font.
inline constexpr char scroll_text[] =
    "                        "  // 0 ... 23
    "- KALTROS -"               // 24 ... 34
    "                "          // 35 ... 50
    "ab"                        // 51, 52: the control characters
    "CRACKTRO REMAKE FOR "      // 53 ... 72
    "PIXELGLOWS.INVALID"        // 73 ... 90
    " !   REMAKE BY JOQ! - ORIGINAL CODE BY MORLEK - MUSIC BY TURNEKA - LOGO BY WENDOCK"  // 91 ... 172
    "                     ";    // 173 ... 193

inline constexpr int32_t scroll_text_length = sizeof scroll_text - 1;

namespace detail {
constexpr bool only_font_codes_and_markers(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool marker = (i == 51 && t[i] == 'a') || (i == 52 && t[i] == 'b');
        if (!marker && (t[i] < 32 || t[i] > 95)) return false;
    }
    return true;
}
}  // namespace detail

static_assert(scroll_text_length == 194);
static_assert(std::string_view(scroll_text).substr(24, 11) == "- KALTROS -");
static_assert(std::string_view(scroll_text).substr(53, 20) == "CRACKTRO REMAKE FOR ");
static_assert(std::string_view(scroll_text).substr(73, 18).find(' ') == std::string_view::npos);
static_assert(std::string_view(scroll_text).substr(91, 2) == " !");
static_assert(std::string_view(scroll_text).substr(166, 7) == "WENDOCK");
static_assert(detail::only_font_codes_and_markers(scroll_text));

}  // namespace scroller
