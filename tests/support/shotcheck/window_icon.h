#pragma once
// Comparisons of icon images. Does an X window's icon (_NET_WM_ICON, as
// xprop prints it) show the images of an icon group? For every image size in the group, the window
// must have an icon of that size equal, pixel for pixel, to one of the
// group's images of that size. Pixels compare as ARGB, every fully
// transparent pixel counted as 0 (its colour is not shown).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shotcheck {

struct argb_image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top to bottom
};

// Every pixel with alpha 0 becomes 0.
void clear_transparent(argb_image &image);

// The icons in xprop's text of the property, as printed by
//   xprop -id WID -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON
// ("_NET_WM_ICON=W, H, ARGB..., W, H, ARGB..."), transparent pixels
// cleared. None when the text has no "=" (the property is not set) or ends
// inside an icon; false when a value is not a number.
bool parse_net_wm_icon(std::string_view text, std::vector<argb_image> &icons);

// Empty when the window's icons show the images; otherwise why not, naming
// the sizes on both sides.
std::string icon_mismatch(const std::vector<argb_image> &window, const std::vector<argb_image> &images);

// Empty when `large` is `small` enlarged by one whole factor both ways, each
// pixel a square block of its colour (nearest-neighbour sampling);
// otherwise why not: the sizes, or the first pixel that differs.
std::string enlargement_mismatch(const argb_image &large, const argb_image &small);

}  // namespace shotcheck
