// shotcheck's comparisons of icon images: an X window's icon (_NET_WM_ICON
// as xprop prints it) with the images of an icon group, and an image with
// a smaller one enlarged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_icon.h"

namespace {

using shotcheck::argb_image;

TEST(WindowIcon, ReadsXpropsTextOfEveryIcon) {
    std::vector<argb_image> icons;
    // A 2 x 1 icon (opaque red, a transparent pixel that still has a colour)
    // and a 1 x 1 one.
    ASSERT_TRUE(shotcheck::parse_net_wm_icon("_NET_WM_ICON=2, 1, 4294901760, 16777215, 1, 1, 2147483648\n", icons));
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].width, 2);
    EXPECT_EQ(icons[0].height, 1);
    // 16777215 is 0x00FFFFFF: its alpha is 0, so parsing clears the pixel to 0, colour and all.
    EXPECT_EQ(icons[0].pixels, (std::vector<uint32_t>{0xFFFF0000, 0}));
    EXPECT_EQ(icons[1].pixels, (std::vector<uint32_t>{0x80000000}));

    ASSERT_TRUE(shotcheck::parse_net_wm_icon("_NET_WM_ICON:  not found.\n", icons));
    // A missing property is a successful read of no icons, and the two icons left from the call
    // before are gone.
    EXPECT_TRUE(icons.empty());
    // The second icon claims 2 x 2 and so needs four pixels, but only three follow; the complete
    // one before it is kept.
    ASSERT_TRUE(shotcheck::parse_net_wm_icon("_NET_WM_ICON=1, 1, 255, 2, 2, 1, 2, 3\n", icons));
    EXPECT_EQ(icons.size(), 1u) << "an icon cut off is no icon";
    EXPECT_FALSE(shotcheck::parse_net_wm_icon("_NET_WM_ICON=1, 1, red\n", icons));
}

// Width and height must be at least 1, as pixel 0 is written. With the default rest, two icons of
// one size differ at most in that pixel, so a test can change exactly one.
argb_image icon(int32_t width, int32_t height, uint32_t first, uint32_t rest = 0xFF000000) {
    argb_image image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, rest)};
    image.pixels[0] = first;
    return image;
}

TEST(WindowIcon, EachSizeOfTheGroupMustBeShownByOneOfItsImages) {
    // Like IDI_MAIN: two images of one size (in 16 and in 2 colours) and one
    // of another.
    const std::vector<argb_image> group = {icon(4, 4, 0xFF112233), icon(2, 2, 0xFF445566), icon(4, 4, 0xFFFFFFFF)};
    // A size counts as shown when any one group image of it matches exactly, so either 4x4 image
    // will do, and further window sizes are ignored. Alpha counts too: 0xFE against 0xFF is a
    // mismatch. The text names each size not shown once, though the group's own list has 4x4
    // twice.
    const struct {
        const char *name;
        std::vector<argb_image> window;
        std::string why;
    } cases[] = {
        {"both_sizes", {icon(2, 2, 0xFF445566), icon(4, 4, 0xFF112233)}, ""},
        {"the_other_image", {icon(4, 4, 0xFFFFFFFF), icon(2, 2, 0xFF445566)}, ""},
        {"extra_sizes", {icon(8, 8, 0), icon(4, 4, 0xFF112233), icon(2, 2, 0xFF445566)}, ""},
        {"one_pixel_differs", {icon(4, 4, 0xFF112234), icon(2, 2, 0xFF445566)},
         "the window icon (sizes: 4x4 2x2) shows no image of size 4x4 of the group (sizes: 4x4 2x2 4x4)"},
        {"alpha_differs", {icon(4, 4, 0xFE112233), icon(2, 2, 0xFF445566)},
         "the window icon (sizes: 4x4 2x2) shows no image of size 4x4 of the group (sizes: 4x4 2x2 4x4)"},
        {"image_of_another_size", {icon(4, 4, 0xFF112233), icon(2, 8, 0xFF445566)},
         "the window icon (sizes: 4x4 2x8) shows no image of size 2x2 of the group (sizes: 4x4 2x2 4x4)"},
        {"no_icon", {},
         "the window icon (sizes: none) shows no image of size 4x4 2x2 of the group (sizes: 4x4 2x2 4x4)"},
    };
    for (const auto &c : cases) EXPECT_EQ(shotcheck::icon_mismatch(c.window, group), c.why) << c.name;
    // A group without images must give a reason, or a check against it would pass having compared
    // nothing.
    EXPECT_NE(shotcheck::icon_mismatch({icon(1, 1, 0)}, {}), "") << "no images";
}

TEST(WindowIcon, TransparentPixelsCompareWhateverTheirColour) {
    argb_image image = icon(2, 2, 0x00ABCDEF, 0x00123456);
    shotcheck::clear_transparent(image);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>(4, 0)));
    std::vector<argb_image> window;
    // The values 1 to 4 have alpha 0, so parsing makes them 0, as clear_transparent did for the
    // group's image; icon_mismatch then compares equal pixels.
    ASSERT_TRUE(shotcheck::parse_net_wm_icon("_NET_WM_ICON=2, 2, 1, 2, 3, 4", window));
    EXPECT_EQ(shotcheck::icon_mismatch(window, {image}), "");
}

TEST(WindowIcon, EnlargementIsEachPixelAsABlockOfOneWholeFactor) {
    // 2 x 1: a colour and a transparent pixel; enlarged 3 times.
    const argb_image small{2, 1, {0xFF102030, 0}};
    argb_image large{6, 3, {}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x) large.pixels.push_back(x < 3 ? 0xFF102030 : 0);
    EXPECT_EQ(shotcheck::enlargement_mismatch(large, small), "");
    EXPECT_EQ(shotcheck::enlargement_mismatch(small, small), "") << "factor 1";

    argb_image shifted = large;  // the block boundary one pixel off
    shifted.pixels[3] = 0xFF102030;
    EXPECT_EQ(shotcheck::enlargement_mismatch(shifted, small),
              "pixel (3,0) is FF102030, the 3x enlargement has 00000000 there");
    argb_image last = large;
    // Alpha 1 is not transparent, and a fault in the very last pixel shows that the comparison
    // runs to the end.
    last.pixels.back() = 0x01000000;
    EXPECT_EQ(shotcheck::enlargement_mismatch(last, small),
              "pixel (5,2) is 01000000, the 3x enlargement has 00000000 there");

    // The width gives factor 3 but the height gives 2; one factor must serve both.
    EXPECT_EQ(shotcheck::enlargement_mismatch({6, 2, std::vector<uint32_t>(12)}, small),
              "a 6x2 image is no whole enlargement of a 2x1 one");
    EXPECT_EQ(shotcheck::enlargement_mismatch({5, 3, std::vector<uint32_t>(15)}, small),
              "a 5x3 image is no whole enlargement of a 2x1 one");
    EXPECT_NE(shotcheck::enlargement_mismatch(small, large), "") << "smaller, not larger";
    // Two empty images are equal in size, yet there is no factor to take from a width of 0.
    EXPECT_NE(shotcheck::enlargement_mismatch({}, {}), "") << "empty";
}

}  // namespace
