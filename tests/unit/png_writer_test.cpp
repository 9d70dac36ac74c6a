// The PNG encoder's row filters: every filter it chooses decodes to exactly
// the frame, and each of the five is chosen where it fits.
#include <libdeflate.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "png_writer.h"
#include "read_png.h"

namespace {

// The pixels of an 8-bit RGB file held in memory as 0x00RRGGBB; empty when
// libpng refuses it or it is of another format.
std::vector<uint32_t> decode(const byte_buffer &file) {
    return read_png(file.data(), file.size(), "the encoded file").pixels;
}

uint32_t get32(const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The filter type byte of each row, from the file's inflated image data.
std::vector<int> row_filters(const byte_buffer &file, int32_t width, int32_t height) {
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = get32(file.data() + at);
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0)
            packed.insert(packed.end(), file.data() + at + 8, file.data() + at + 8 + length);
        at += 12 + length;
    }
    const size_t stride = static_cast<size_t>(width) * 3 + 1;
    std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    const libdeflate_result result =
        libdeflate_zlib_decompress(d, packed.data(), packed.size(), rows.data(), rows.size(), nullptr);
    libdeflate_free_decompressor(d);
    std::vector<int> filters;
    if (result != LIBDEFLATE_SUCCESS) return filters;
    for (int32_t y = 0; y < height; ++y) filters.push_back(rows[y * stride]);
    return filters;
}

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>((r & 255) << 16 | (g & 255) << 8 | (b & 255)); }

// Frames whose rows suit different filters: noise, rows each the same as
// the one above, horizontal and vertical ramps, a field where each pixel is
// the mean of its left and upper neighbours, a diagonal ramp (the Paeth
// predictor's plane), a few palette colours in a smooth pattern, all zeros.
std::vector<std::vector<uint32_t>> frames_of(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::vector<uint32_t>> frames(8, std::vector<uint32_t>(static_cast<size_t>(w) * h));
    std::vector<uint8_t> mean(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t k = static_cast<size_t>(y) * w + x;
            frames[0][k] = static_cast<uint32_t>(random());  // the top byte too: it must be ignored
            frames[1][k] = rgb(x * 7 + 3, x * x, x / 3);
            frames[2][k] = rgb(x * 2, x * 3 + 1, 200 - x);
            frames[3][k] = rgb(y * 2, y * 5, 100 + y);
            for (int c = 0; c < 3; ++c) {
                const int left = x ? mean[k * 3 + c - 3] : 0, up = y ? mean[(k - w) * 3 + c] : 0;
                mean[k * 3 + c] = static_cast<uint8_t>(x == 0 || y == 0 ? (random() & 255) : (left + up) / 2);
            }
            frames[4][k] = rgb(mean[k * 3], mean[k * 3 + 1], mean[k * 3 + 2]);
            frames[5][k] = rgb(x * 3 + y * 5, x * 2 + y * 7 + 9, x + y * 11);
            const uint32_t palette[4] = {rgb(200, 30, 70), rgb(10, 250, 90), rgb(128, 128, 3), rgb(64, 1, 220)};
            frames[6][k] = palette[(x / 5 + y / 3 + (x * y) % 7) % 4];
            frames[7][k] = 0;
        }
    return frames;
}

}  // namespace

// Every frame, at row lengths around the encoder's 16-byte steps and at the
// programs' width, decodes to exactly its pixels; over them all, each of the
// five filters is chosen for some row.
TEST(PngEncoder, EveryFilterChosenDecodesToTheFrame) {
    png_encoder encoder;
    bool used[5] = {};
    uint32_t seed = 7;
    for (int32_t width : {1, 2, 5, 6, 7, 11, 16, 21, 640}) {
        for (int32_t height : {1, 2, 9, 48}) {
            const std::vector<std::vector<uint32_t>> frames = frames_of(width, height, seed++);
            for (size_t kind = 0; kind < frames.size(); ++kind) {
                const std::string name = "frame " + std::to_string(kind) + ", " + std::to_string(width) + " x " +
                                         std::to_string(height);
                const byte_buffer &file = encoder.encode(frames[kind].data(), width, height);
                ASSERT_FALSE(file.empty()) << name;
                std::vector<uint32_t> want = frames[kind];
                for (uint32_t &p : want) p &= 0xffffff;
                EXPECT_TRUE(decode(file) == want) << name << ": pixels differ";
                const std::vector<int> filters = row_filters(file, width, height);
                ASSERT_EQ(filters.size(), static_cast<size_t>(height)) << name;
                for (int f : filters) {
                    ASSERT_LT(f, 5) << name;
                    used[f] = true;
                }
            }
        }
    }
    for (int f = 0; f < 5; ++f) EXPECT_TRUE(used[f]) << "filter " << f << " never chosen";
}

// The different pairs of neighbouring bytes, every fourth one, counted
// anew in each call however many came before, against a plain count of the
// same pairs: rows that share pairs with the ones before, and around the
// 255th call, where the table's marks run out, a row met again after
// exactly that many calls and a row of pairs never met before.
TEST(PngEncoder, PairCountsStartAfreshInEveryCall) {
    std::mt19937 random(3);
    const auto row_of = [&](size_t n, int values, int offset) {
        std::vector<uint8_t> row(n);
        for (uint8_t &b : row) b = static_cast<uint8_t>(offset + static_cast<int>(random() % values));
        return row;
    };
    const std::vector<uint8_t> first = row_of(1920, 7, 0), unmet = row_of(1920, 7, 100);
    std::vector<std::vector<uint8_t>> rows{first};
    for (size_t n : {2, 5, 6, 9, 1920}) {
        rows.push_back(row_of(n, 7, 20));  // few pairs, shared across rows
        rows.push_back(row_of(n, 256, 0));
    }
    rows.push_back(std::vector<uint8_t>(1920, 0));
    std::vector<const std::vector<uint8_t> *> calls{&first};
    while (calls.size() < 255) calls.push_back(&rows[1 + calls.size() % (rows.size() - 1)]);
    calls.push_back(&unmet);  // the 256th call
    calls.push_back(&first);  // 256 calls after the first
    while (calls.size() < 800) calls.push_back(&rows[calls.size() % rows.size()]);
    auto marks = std::make_unique<pair_marks>();
    for (size_t call = 0; call < calls.size(); ++call) {
        const std::vector<uint8_t> &row = *calls[call];
        std::set<int> pairs;
        for (size_t i = 1; i < row.size(); i += 4) pairs.insert(row[i - 1] << 8 | row[i]);
        ASSERT_EQ(marks->count(row.data(), row.size()), static_cast<int32_t>(pairs.size())) << "call " << call;
    }
}
