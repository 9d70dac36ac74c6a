#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sdl_window.h"

// What both Linux layers paint in fullscreen: the frame at the largest whole
// factor, centred, and black everywhere else, even where the window surface
// held other pixels (a window surface is kept across paints, and after the
// screen's size changes in fullscreen the old picture lies outside the new
// place). The window layer paints its 32-bit frame onto a 32-bit (or any)
// window surface; the surface layer paints a back surface already in the
// display's format.
TEST(SdlPaint, FullscreenPictureAtAWholeFactorOnBlack) {
    constexpr int fw = 64, fh = 40;
    std::vector<uint32_t> frame(fw * fh);
    for (int i = 0; i < fw * fh; ++i) frame[i] = 0x00102030u + static_cast<uint32_t>(i * 2654435761u) % 0x00E0E0E0u;
    struct {
        const char *name;
        uint32_t frame_format;   // the surface the layer paints from
        uint32_t output_format;  // the window surface
        int output_width, output_height;
        bool fullscreen;
    } cases[] = {
        {"window layer, 24-bit display", SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888, 200, 130, true},
        {"window layer, 16-bit display", SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB565, 200, 130, true},
        {"surface layer, 16-bit display", SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB565, 331, 97, true},
        {"surface layer, 15-bit display", SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_RGB555, 128, 200, true},
        {"smaller than the frame", SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888, 50, 30, true},
        {"a window: stretched over it all", SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888, 150, 90, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Surface *source = SDL_CreateRGBSurfaceWithFormat(0, fw, fh, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(source, nullptr);
        for (int y = 0; y < fh; ++y)
            std::copy_n(&frame[y * fw], fw, reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(source->pixels) +
                                                                         y * source->pitch));
        SDL_Surface *painted = SDL_ConvertSurfaceFormat(source, c.frame_format, 0);
        SDL_Surface *output = SDL_CreateRGBSurfaceWithFormat(0, c.output_width, c.output_height, 32, c.output_format);
        ASSERT_NE(painted, nullptr);
        ASSERT_NE(output, nullptr);
        const uint32_t white = SDL_MapRGB(output->format, 255, 255, 255);
        SDL_FillRect(output, nullptr, white);  // what the window held

        sdl_window w;
        w.frame_width = fw;
        w.frame_height = fh;
        w.state.mode = c.fullscreen ? window_mode::cover : window_mode::windowed;
        const SDL_Rect place = sdl_frame_place(w, c.output_width, c.output_height);
        ASSERT_TRUE(sdl_paint(painted, output, place));

        // Where each frame pixel must land, and as what, in the output.
        SDL_Surface *expected = SDL_ConvertSurfaceFormat(painted, c.output_format, 0);
        ASSERT_NE(expected, nullptr);
        const int bytes = output->format->BytesPerPixel;
        auto pixel = [bytes](const SDL_Surface *s, int x, int y) {
            uint32_t v = 0;
            std::memcpy(&v, static_cast<const uint8_t *>(s->pixels) + y * s->pitch + x * bytes, bytes);
            return v;
        };
        if (c.fullscreen) {
            const int factor = std::max(1, std::min(c.output_width / fw, c.output_height / fh));
            EXPECT_EQ(place.w, factor * fw);
            EXPECT_EQ(place.h, factor * fh);
            EXPECT_EQ(place.x, (c.output_width - place.w) >> 1);
            EXPECT_EQ(place.y, (c.output_height - place.h) >> 1);
        } else {
            EXPECT_EQ(place.x, 0);
            EXPECT_EQ(place.y, 0);
            EXPECT_EQ(place.w, c.output_width);
            EXPECT_EQ(place.h, c.output_height);
        }
        int wrong = 0;
        for (int y = 0; y < c.output_height && wrong < 5; ++y) {
            for (int x = 0; x < c.output_width && wrong < 5; ++x) {
                const bool inside = x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h;
                uint32_t want = 0;
                if (inside) {
                    const int sx = static_cast<int>(static_cast<int64_t>(x - place.x) * fw / place.w);
                    const int sy = static_cast<int>(static_cast<int64_t>(y - place.y) * fh / place.h);
                    want = pixel(expected, sx, sy);
                }
                const uint32_t got = pixel(output, x, y);
                // A stretch by a factor that is not whole rounds as SDL's
                // stretch does: there only the corners are exact, and nothing
                // of what the window held is left.
                const bool corner = (x == 0 || x == c.output_width - 1) && (y == 0 || y == c.output_height - 1);
                if (!c.fullscreen && !corner) want = got == white ? ~got : got;
                if (got != want) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected "
                                  << want << (inside ? " (the frame)" : " (black)");
                    ++wrong;
                }
            }
        }
        SDL_FreeSurface(expected);
        SDL_FreeSurface(output);
        SDL_FreeSurface(painted);
        SDL_FreeSurface(source);
    }
}
