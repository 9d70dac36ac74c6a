// The row converters of one Windows build, timed as the DirectDraw layer
// calls them: a whole frame converted row by row (320 x 200, noisetest's
// frame, and 640 x 480), against memcpy of the same rows and, where the
// converter is packed, the per-pixel path of the same build. The same
// program is built for x86-64 and for x86; run under Wine one after the
// other (bench/wine/converters_wine.sh), they give the two builds' times side
// by side. Cases are interleaved round by round, since this machine's
// processors run at two speeds.
//
// Prints one line per case and row width: NAME WIDTH and then the time of
// one frame in nanoseconds for every round.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "converters.h"
#include "surface_rows.h"

namespace {

using namespace converter_paths;

struct layout {
    const char *name;
    pixel_converter converter;
    pixel_converter per_pixel;  // null where the converter is itself per-pixel
    int bytes_per_pixel;
};

const layout layouts[] = {
    {"rgb32", convert_rgb32, portable_rgb32, 4},   {"bgr32", convert_bgr32, nullptr, 4},
    {"rgb24", convert_rgb24, portable_rgb24, 3},   {"bgr24", convert_bgr24, nullptr, 3},
    {"rgb565", convert_rgb565, portable_rgb565, 2}, {"bgr565", convert_bgr565, portable_bgr565, 2},
    {"rgb555", convert_rgb555, portable_rgb555, 2}, {"bgr555", convert_bgr555, portable_bgr555, 2},
};

// Grey noise as noisetest draws it would do as well: the converters do not
// branch on pixel values. Any bits in X are kept by rgb32 only.
std::vector<uint32_t> noise_frame(int width, int height) {
    std::vector<uint32_t> frame(size_t(width) * height);
    uint32_t x = 0x12345678;
    for (uint32_t &p : frame) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        p = x & 0x00FFFFFF;
    }
    return frame;
}

void copy_rows(const uint32_t *frame, int width, int height, uint8_t *surface) {
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y) std::memcpy(surface + y * row, frame + size_t(y) * width, row);
}

struct timing_case {
    std::string name;
    pixel_converter convert;  // null: memcpy
    int bytes_per_pixel;
    std::vector<double> ns;   // one frame's time, per round
};

double now_ns() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1e9 / double(frequency.QuadPart);
}

}  // namespace

int main() {
    const int rounds = 15;
    for (const auto &[width, height] : {std::pair{320, 200}, std::pair{640, 480}}) {
        const std::vector<uint32_t> frame = noise_frame(width, height);
        std::vector<uint8_t> surface(size_t(width) * height * 4);
        std::vector<timing_case> cases{{"memcpy", nullptr, 4, {}}};
        for (const layout &l : layouts) {
            cases.push_back({l.name, l.converter, l.bytes_per_pixel, {}});
            if (l.per_pixel) cases.push_back({std::string("per_pixel_") + l.name, l.per_pixel, l.bytes_per_pixel, {}});
        }
        auto run = [&](const timing_case &c, int frames) {
            for (int i = 0; i < frames; ++i) {
                if (c.convert)
                    convert_rows(c.convert, frame.data(), width, height, surface.data(),
                                 ptrdiff_t(width) * c.bytes_per_pixel);
                else
                    copy_rows(frame.data(), width, height, surface.data());
                // The surface is read afterwards as far as the compiler knows.
                asm volatile("" : : "r"(surface.data()) : "memory");
            }
        };
        // Frames per measurement: about 5 ms of the slowest case.
        double slowest = 0;
        for (const timing_case &c : cases) {
            run(c, 2);
            const double start = now_ns();
            run(c, 4);
            slowest = std::max(slowest, (now_ns() - start) / 4);
        }
        const int frames = std::max(1, int(5e6 / slowest));
        for (int r = 0; r < rounds; ++r)
            for (timing_case &c : cases) {
                const double start = now_ns();
                run(c, frames);
                c.ns.push_back((now_ns() - start) / frames);
            }
        for (const timing_case &c : cases) {
            std::printf("%s %d", c.name.c_str(), width);
            for (double ns : c.ns) std::printf(" %.0f", ns);
            std::printf("\n");
        }
    }
    return 0;
}
