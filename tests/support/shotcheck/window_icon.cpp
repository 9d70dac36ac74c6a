/*
 * Turns xprop's list of numbers into images and compares images by size and exact pixel values.
 * parse_net_wm_icon first reads the whole list, then cuts it into icons and clears their
 * transparent pixels; its result serves as the window side of icon_mismatch. The images on the
 * other side must have been through clear_transparent too, or colours under zero alpha count as
 * differences. Both mismatch functions return an empty string for agreement.
 */
#include "window_icon.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace shotcheck {

namespace {

std::string size_name(const argb_image &image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

std::string size_list(const std::vector<argb_image> &images) {
    std::string text;
    for (const auto &image : images) text += (text.empty() ? "" : " ") + size_name(image);
    return text.empty() ? "none" : text;
}

}  // namespace

void clear_transparent(argb_image &image) {
    for (uint32_t &p : image.pixels)
        if (p >> 24 == 0) p = 0;
}

bool parse_net_wm_icon(std::string_view text, std::vector<argb_image> &icons) {
    icons.clear();
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return true;
    std::vector<uint32_t> values;
    for (size_t start = equals + 1; start < text.size();) {
        size_t end = std::min(text.find(',', start), text.size());
        std::string_view item = text.substr(start, end - start);
        start = end + 1;
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\n' || item.back() == '\r'))
            item.remove_suffix(1);
        if (item.empty() && start >= text.size()) break;  // the line's end
        uint32_t value;
        const auto [stop, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // Refuses a sign, an empty item between commas and trailing characters, as in "12a". icons
        // is still empty here, since it is filled only after every value has parsed.
        if (error != std::errc() || stop != item.data() + item.size()) return false;
        values.push_back(value);
    }
    // Each icon is a width, a height and then width * height pixels: 2,1,p,q,1,1,r gives a 2x1
    // icon with pixels from i = 2 and a 1x1 icon with its pixel at i = 6.
    for (size_t i = 0; i + 2 <= values.size();) {
        argb_image icon;
        icon.width = static_cast<int32_t>(values[i]);
        icon.height = static_cast<int32_t>(values[i + 1]);
        i += 2;
        const size_t count = static_cast<size_t>(values[i - 2]) * values[i - 1];
        // The subtraction cannot wrap, as i is at most values.size() here. Icons completed earlier
        // are kept.
        if (count > values.size() - i) break;  // cut off: no icon
        icon.pixels.assign(values.begin() + static_cast<std::ptrdiff_t>(i),
                           values.begin() + static_cast<std::ptrdiff_t>(i + count));
        i += count;
        clear_transparent(icon);
        icons.push_back(std::move(icon));
    }
    return true;
}

std::string icon_mismatch(const std::vector<argb_image> &window, const std::vector<argb_image> &images) {
    if (images.empty()) return "no images to compare with";
    const auto same_size = [](const argb_image &a, const argb_image &b) {
        return a.width == b.width && a.height == b.height;
    };
    std::string missing;
    for (size_t i = 0; i < images.size(); ++i) {
        const argb_image &image = images[i];
        if (std::any_of(images.begin(), images.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const argb_image &earlier) { return same_size(earlier, image); }))
            continue;  // this size was looked for already
        // One window icon of this size is enough, and it may equal any of the group's images of
        // that size, not just this one.
        const bool shown = std::any_of(window.begin(), window.end(), [&](const argb_image &icon) {
            return same_size(icon, image) && std::any_of(images.begin(), images.end(), [&](const argb_image &other) {
                       return same_size(other, icon) && other.pixels == icon.pixels;
                   });
        });
        if (!shown) missing += (missing.empty() ? "" : " ") + size_name(image);
    }
    if (missing.empty()) return "";
    return "the window icon (sizes: " + size_list(window) + ") shows no image of size " + missing +
           " of the group (sizes: " + size_list(images) + ")";
}

std::string enlargement_mismatch(const argb_image &large, const argb_image &small) {
    // A factor of 0 marks an empty small image and avoids a division by zero. The division rounds
    // down, so the products below catch remainders: 33 / 16 gives 2, but 2 * 16 is not 33.
    const int32_t factor = small.width > 0 && small.height > 0 ? large.width / small.width : 0;
    if (factor < 1 || large.width != factor * small.width || large.height != factor * small.height)
        return "a " + size_name(large) + " image is no whole enlargement of a " + size_name(small) + " one";
    for (int32_t y = 0; y < large.height; ++y)
        for (int32_t x = 0; x < large.width; ++x) {
            const uint32_t got = large.pixels[static_cast<size_t>(y) * large.width + x];
            // Dividing by the factor leads a whole block back to one source pixel: at factor 2, x
            // = 4 and x = 5 both read column 2.
            const uint32_t want = small.pixels[static_cast<size_t>(y / factor) * small.width + x / factor];
            if (got != want) {
                char text[120];
                std::snprintf(text, sizeof text, "pixel (%d,%d) is %08X, the %dx enlargement has %08X there", x, y,
                              got, factor, want);
                return text;
            }
        }
    return "";
}

}  // namespace shotcheck
