// The row converters on 320- and 640-pixel rows, a whole frame row by row as
// the DirectDraw layer calls them, against memcpy of the same rows, the
// per-pixel path, SDL_ConvertPixels for the same conversion (row by row, and
// once for the whole frame) and libyuv's converters where it has the layout.
// The closing table gives each as its speed relative to memcpy (memcpy time /
// its time: 1.0 is as fast as a copy). Then noisetest's frame, noise and
// conversion, in frames per second, headless.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converters.h"
#include "frame_bench.h"
#include "noisetest.h"
#include "surface_rows.h"

namespace {

using namespace converter_paths;

using yuv_converter = int (*)(const uint8_t *, int, uint8_t *, int, int, int);

struct layout {
    const char *name;
    pixel_converter converter;
    pixel_converter portable;  // null where the converter is itself per-pixel
    int bytes_per_pixel;
    uint32_t sdl_format;
    yuv_converter yuv;  // null where libyuv has no converter for the layout
};

// libyuv's ARGB is our 0x00RRGGBB word (bytes B, G, R, A). Its ABGR and
// ARGB1555 copy A where ours write 0; with X = 0, as in every frame, the
// bytes are the same.
const layout layouts[] = {
    {"rgb32", convert_rgb32, portable_rgb32, 4, SDL_PIXELFORMAT_RGB888, libyuv::ARGBCopy},
    {"bgr32", convert_bgr32, nullptr, 4, SDL_PIXELFORMAT_BGR888, libyuv::ARGBToABGR},
    {"rgb24", convert_rgb24, portable_rgb24, 3, SDL_PIXELFORMAT_BGR24, libyuv::ARGBToRGB24},
    {"bgr24", convert_bgr24, nullptr, 3, SDL_PIXELFORMAT_RGB24, libyuv::ARGBToRAW},
    {"rgb565", convert_rgb565, portable_rgb565, 2, SDL_PIXELFORMAT_RGB565, libyuv::ARGBToRGB565},
    {"bgr565", convert_bgr565, portable_bgr565, 2, SDL_PIXELFORMAT_BGR565, nullptr},
    {"rgb555", convert_rgb555, portable_rgb555, 2, SDL_PIXELFORMAT_RGB555, libyuv::ARGBToARGB1555},
    {"bgr555", convert_bgr555, portable_bgr555, 2, SDL_PIXELFORMAT_BGR555, nullptr},
};

// A frame of noise (as noisetest draws it) and a destination surface.
struct frame_buffers {
    int width, height;
    std::vector<uint32_t> frame;
    std::vector<uint8_t> surface;

    frame_buffers(int w, int h) : width(w), height(h), frame(size_t(w) * h), surface(size_t(w) * h * 4) {
        auto noise = std::make_unique<noisetest::noise_state>();
        for (size_t filled = 0; filled < frame.size();) {
            noisetest::draw_frame(*noise);
            const size_t n = std::min(frame.size() - filled, std::size(noise->frame));
            std::memcpy(frame.data() + filled, noise->frame, n * 4);
            filled += n;
        }
    }
};

frame_buffers &buffers(int width) {
    static frame_buffers b320(320, 200), b640(640, 480);
    return width == 320 ? b320 : b640;
}

void keep(frame_buffers &b) {
    benchmark::DoNotOptimize(b.surface.data());
    benchmark::ClobberMemory();
}

void bm_memcpy(benchmark::State &state, int width) {
    frame_buffers &b = buffers(width);
    const size_t row = size_t(width) * 4;
    for (auto _ : state) {
        for (int y = 0; y < b.height; ++y)
            std::memcpy(b.surface.data() + y * row, b.frame.data() + size_t(y) * width, row);
        keep(b);
    }
}

void bm_converter(benchmark::State &state, pixel_converter convert, int bytes_per_pixel, int width) {
    frame_buffers &b = buffers(width);
    for (auto _ : state) {
        convert_rows(convert, b.frame.data(), width, b.height, b.surface.data(), ptrdiff_t(width) * bytes_per_pixel);
        keep(b);
    }
}

void bm_sdl_rows(benchmark::State &state, const layout &l, int width) {
    frame_buffers &b = buffers(width);
    const int pitch = width * l.bytes_per_pixel;
    for (auto _ : state) {
        for (int y = 0; y < b.height; ++y)
            SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, b.frame.data() + size_t(y) * width, width * 4,
                              l.sdl_format, b.surface.data() + size_t(y) * pitch, pitch);
        keep(b);
    }
}

void bm_sdl_frame(benchmark::State &state, const layout &l, int width) {
    frame_buffers &b = buffers(width);
    const int pitch = width * l.bytes_per_pixel;
    for (auto _ : state) {
        SDL_ConvertPixels(width, b.height, SDL_PIXELFORMAT_RGB888, b.frame.data(), width * 4, l.sdl_format,
                          b.surface.data(), pitch);
        keep(b);
    }
}

void bm_yuv_rows(benchmark::State &state, const layout &l, int width) {
    frame_buffers &b = buffers(width);
    const int pitch = width * l.bytes_per_pixel;
    for (auto _ : state) {
        for (int y = 0; y < b.height; ++y)
            l.yuv(reinterpret_cast<const uint8_t *>(b.frame.data() + size_t(y) * width), width * 4,
                  b.surface.data() + size_t(y) * pitch, pitch, width, 1);
        keep(b);
    }
}

// The frame the program draws and the layer converts, at depths 24 and 16.
void bm_noisetest_frame(benchmark::State &state, pixel_converter convert, int bytes_per_pixel) {
    auto s = std::make_unique<noisetest::noise_state>();
    std::vector<uint8_t> surface(size_t(noisetest::frame_width) * noisetest::frame_height * 4);
    for (auto _ : state) {
        noisetest::draw_frame(*s);
        if (convert)
            convert_rows(convert, s->frame, noisetest::frame_width, noisetest::frame_height, surface.data(),
                         ptrdiff_t(noisetest::frame_width) * bytes_per_pixel);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Checks once that SDL and libyuv write the same bytes as ours, so that the
// table compares like with like.
void check_same_output() {
    for (int width : {320, 640}) {
        frame_buffers &b = buffers(width);
        const size_t row = size_t(width);
        for (const layout &l : layouts) {
            std::vector<uint8_t> ours(row * l.bytes_per_pixel), theirs(ours.size());
            l.converter(b.frame.data(), ours.data(), uint32_t(width));
            SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, b.frame.data(), width * 4, l.sdl_format, theirs.data(),
                              width * l.bytes_per_pixel);
            if (ours != theirs) std::printf("note: SDL_ConvertPixels writes other bytes than convert_%s\n", l.name);
            if (l.yuv) {
                l.yuv(reinterpret_cast<const uint8_t *>(b.frame.data()), width * 4, theirs.data(),
                      width * l.bytes_per_pixel, width, 1);
                if (ours != theirs) std::printf("note: libyuv writes other bytes than convert_%s\n", l.name);
            }
        }
    }
}

void register_all() {
    for (int width : {320, 640}) {
        const std::string w = "/" + std::to_string(width);
        benchmark::RegisterBenchmark(("memcpy" + w).c_str(), bm_memcpy, width);
        for (const layout &l : layouts) {
            const std::string n = std::string(l.name) + w;
            benchmark::RegisterBenchmark(("ours/" + n).c_str(), bm_converter, l.converter, l.bytes_per_pixel, width);
            if (l.portable)
                benchmark::RegisterBenchmark(("per_pixel/" + n).c_str(), bm_converter, l.portable, l.bytes_per_pixel,
                                             width);
            benchmark::RegisterBenchmark(("sdl_rows/" + n).c_str(), bm_sdl_rows, l, width);
            benchmark::RegisterBenchmark(("sdl_frame/" + n).c_str(), bm_sdl_frame, l, width);
            if (l.yuv) benchmark::RegisterBenchmark(("libyuv_rows/" + n).c_str(), bm_yuv_rows, l, width);
        }
    }
    benchmark::RegisterBenchmark("noisetest/noise_only", bm_noisetest_frame, nullptr, 0);
    benchmark::RegisterBenchmark("noisetest/frame_rgb32", bm_noisetest_frame, convert_rgb32, 4);
    benchmark::RegisterBenchmark("noisetest/frame_rgb565", bm_noisetest_frame, convert_rgb565, 2);
    benchmark::RegisterBenchmark("noisetest/frame_rgb555", bm_noisetest_frame, convert_rgb555, 2);
}

// The console output (the aggregates when there are repetitions), then one
// table per row width: each converter's speed relative to memcpy of the same
// rows, ours beside the others, from the medians of the repetitions, with
// the interquartile range of each time as a share of its median.
class converter_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            // The library reports the repetitions and their aggregates in
            // separate calls: only the aggregates, or a single run, are shown.
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
            if (run.run_type != Run::RT_Aggregate && !run_failed(run)) {
                const std::string &name = run.run_name.function_name;
                times_[name].push_back(run.GetAdjustedRealTime() * multiplier(run.time_unit));
                const auto fps = run.counters.find("fps");
                if (fps != run.counters.end()) fps_[name].push_back(fps->second.value);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (int width : {320, 640}) {
            const std::string w = "/" + std::to_string(width);
            const auto base = times_.find("memcpy" + w);
            if (base == times_.end()) continue;
            const time_summary b = summarise(base->second);
            std::printf("\n%d-pixel rows, speed relative to memcpy (%.1f us a frame of rows, IQR %.0f%%)\n", width,
                        b.median / 1e3, (b.q3 - b.q1) / b.median * 100);
            std::printf("%-8s %13s %13s %13s %13s %13s\n", "layout", "ours", "per-pixel", "SDL rows", "SDL frame",
                        "libyuv rows");
            for (const layout &l : layouts) {
                const std::string n = std::string(l.name) + w;
                std::printf("%-8s %13s %13s %13s %13s %13s\n", l.name, ratio("ours/" + n, b.median).c_str(),
                            ratio("per_pixel/" + n, b.median).c_str(), ratio("sdl_rows/" + n, b.median).c_str(),
                            ratio("sdl_frame/" + n, b.median).c_str(), ratio("libyuv_rows/" + n, b.median).c_str());
            }
        }
        if (!fps_.empty()) {
            std::printf("\nnoisetest, 320 x 200, headless (median, IQR)\n");
            for (const auto &[name, fps] : fps_) {
                const time_summary f = summarise(fps);
                std::printf("%-28s %10.0f frames/s %5.0f%%\n", name.c_str(), f.median,
                            (f.q3 - f.q1) / f.median * 100);
            }
        }
    }

private:
    static double multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond: return 1e9;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kMicrosecond: return 1e3;
            default: return 1.0;
        }
    }

    // "speed (IQR%)": memcpy's median over this one's.
    std::string ratio(const std::string &name, double base_ns) const {
        const auto t = times_.find(name);
        if (t == times_.end()) return "-";
        const time_summary s = summarise(t->second);
        char text[32];
        std::snprintf(text, sizeof text, "%.3f (%.0f%%)", base_ns / s.median, (s.q3 - s.q1) / s.median * 100);
        return text;
    }

    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, std::vector<double>> fps_;
};

}  // namespace

int main(int argc, char **argv) {
    bench_args args(argc, argv);
    benchmark::Initialize(&args.argc, args.argv.data());
    if (benchmark::ReportUnrecognizedArguments(args.argc, args.argv.data())) return 2;
    check_same_output();
    register_all();
    converter_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
