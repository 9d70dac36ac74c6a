// Golden frames: every program's frames held to committed references. The
// frames are exact, so a reference is a hash of a frame's pixels (the table
// tests/golden/PROGRAM.txt, one line "FRAME HASH" for each of the frames
// golden_frame_numbers() gives) and the README's stills, pixel for pixel.
//
//   golden_frames write [PROGRAM...]         remake the tables (every program when none is named)
//   golden_frames write PROGRAM --up-to N    only the table's frames up to N (to compare with the table)
//   golden_frames verify PROGRAM [--up-to N] [--every-path]
//                                            render the frames of the table up to N and compare; with
//                                            --every-path through each of the program's ways of drawing
//                                            that this processor runs (glowwave's plasma lookups), each
//                                            on a thread of its own, naming those it cannot run
//   golden_frames still PROGRAM PNG          the still: the program's frame at 4 seconds, pixel for pixel
//   golden_frames check PROGRAM PNG...       the capture tool's files PROGRAM-NNNNN.png against the table
//
// Exit status 0 when everything matches, 1 on the first difference (named
// with what was expected, the reference, and what was got), 2 on bad
// arguments or files. On a difference of verify or still the frame as drawn
// is written to look at, and for a still also a picture of the pixels that
// differ, into the folder golden-failures/ of the current folder (or
// $GOLDEN_FAILURES); the message names the files. The tables are read from
// and written to tests/golden, or $GOLDEN_TABLES.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "png_writer.h"
#include "program_registry.h"
#include "read_png.h"

namespace {

constexpr const char *remake = "./dev golden";

// Frames 1 to 1200 take in every intro's opening (the credits marker, the
// fades, several pages); the far frames show that arithmetic that grows with
// time stays as it was.
std::vector<uint64_t> golden_frame_numbers() {
    std::vector<uint64_t> numbers;
    for (uint64_t n = 1; n <= 1200; ++n) numbers.push_back(n);
    for (uint64_t n : {10'000, 100'000, 1'700'000}) numbers.push_back(n);
    return numbers;
}

// FNV-1a over the pixels' 24 colour bits, as a PNG file holds them.
uint64_t frame_hash(const uint32_t *pixels, size_t count) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i) h = (h ^ (pixels[i] & 0xFFFFFFu)) * 1099511628211ull;
    return h;
}

std::string table_path(const char *program) {
    const char *dir = std::getenv("GOLDEN_TABLES");
    return std::string(dir && *dir ? dir : GOLDEN_TABLE_DIR) + "/" + program + ".txt";
}

[[noreturn]] void fail(const std::string &message, int status = 2) {
    std::fflush(stdout);
    std::fprintf(stderr, "golden: %s\n", message.c_str());
    if (status == 1)
        std::fprintf(stderr, "golden: after an intended change of the frames, remake the references with: %s\n",
                     remake);
    std::exit(status);
}

const program_entry &program_named(const char *name) {
    const program_entry *p = find_program(name);
    if (!p) fail(std::string("unknown program '") + name + "'");
    return *p;
}

using table = std::map<uint64_t, uint64_t>;  // frame number -> hash

table read_table(const program_entry &p) {
    const std::string path = table_path(p.name);
    std::ifstream in(path);
    if (!in) fail("cannot read " + path + ": " + std::strerror(errno) + " (made by " + remake + ")");
    table t;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        uint64_t frame = 0, hash = 0;
        if (std::sscanf(line.c_str(), "%" SCNu64 " %" SCNx64, &frame, &hash) != 2 || frame == 0)
            fail(path + ": not a line \"FRAME HASH\": " + line);
        t[frame] = hash;
    }
    if (t.empty()) fail(path + " holds no frames");
    return t;
}

// Runs a fresh instance of the program from its start through frame `last`,
// calling `at(n, frame)` with each frame n of `wanted` until it returns
// false; through its way of drawing `path` where one is given.
constexpr size_t chosen_path = SIZE_MAX;
template <class At>
void run_frames(const program_entry &p, uint64_t last, const table &wanted, At at, size_t path = chosen_path) {
    program_instance program(p);
    program.prepare();
    if (path != chosen_path) program.use_path(path);
    for (uint64_t n = 1; n <= last; ++n) {
        program.draw();
        if (wanted.count(n) && !at(n, program.frame().data())) return;
    }
}

std::string hex(uint64_t v, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*" PRIx64, digits, v);
    return text;
}

// Writes a picture of a failure into the failures folder and returns its
// path for the message, or why it could not be written.
std::string write_failure_picture(const std::string &name, const uint32_t *pixels, int width, int height) {
    const char *dir = std::getenv("GOLDEN_FAILURES");
    const std::string folder = dir && *dir ? dir : "golden-failures";
    const std::string path = folder + "/" + name;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    png_encoder encoder;
    const byte_buffer &file = encoder.encode(pixels, width, height);
    std::ofstream out(path, std::ios::binary);
    if (file.empty() || !out.write(reinterpret_cast<const char *>(file.data()), file.size()) || !out.flush())
        return "(" + path + " could not be written)";
    return path;
}

std::string frame_file_name(const program_entry &p, uint64_t n, const char *suffix = "") {
    char name[96];
    std::snprintf(name, sizeof name, "%s-%07" PRIu64 "%s.png", p.name, n, suffix);
    return name;
}

void write_table(const program_entry &p, uint64_t up_to) {
    table wanted;
    for (uint64_t n : golden_frame_numbers())
        if (n <= up_to) wanted[n] = 0;
    const size_t pixels = static_cast<size_t>(p.width) * p.height;
    run_frames(p, wanted.rbegin()->first, wanted, [&](uint64_t n, const uint32_t *frame) {
        wanted[n] = frame_hash(frame, pixels);
        return true;
    });
    const std::string path = table_path(p.name), temporary = path + ".new";
    {
        std::ofstream out(temporary);
        out << "# " << p.name << ": FNV-1a (64 bits) of each listed frame's 0xRRGGBB pixels, frames from 1.\n"
            << "# Checked by golden_frames verify; remade by " << remake << ".\n";
        for (const auto &[n, h] : wanted) out << n << ' ' << hex(h, 16) << '\n';
        if (!out.flush()) fail("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot write " + path + ": " + std::strerror(errno));
    std::printf("golden: wrote %s (%zu frames)\n", path.c_str(), wanted.size());
}

// The first frame of `t` that the program draws otherwise, through `path`,
// said as a failure; empty when all match.
std::string first_mismatch(const program_entry &p, const table &t, size_t path) {
    const size_t pixels = static_cast<size_t>(p.width) * p.height;
    std::string mismatch;
    run_frames(
        p, t.rbegin()->first, t,
        [&](uint64_t n, const uint32_t *frame) {
            const uint64_t got = frame_hash(frame, pixels);
            if (got == t.at(n)) return true;
            const std::string suffix = path == chosen_path ? "" : std::string("-") + program_instance(p).path(path).name;
            mismatch = std::string(p.name) + " frame " + std::to_string(n) + " is not its reference: hash " +
                       hex(t.at(n), 16) + " expected, " + hex(got, 16) + " got (the table's frames before it match; " +
                       table_path(p.name) + "); the frame as drawn: " +
                       write_failure_picture(frame_file_name(p, n, suffix.c_str()), frame, p.width, p.height);
            return false;
        },
        path);
    return mismatch;
}

int verify(const program_entry &p, uint64_t up_to, bool every_path) {
    table t = read_table(p);
    t.erase(t.upper_bound(up_to), t.end());
    if (t.empty()) fail("no frames up to " + std::to_string(up_to) + " in " + table_path(p.name));
    const program_instance probe(p);
    const size_t paths = every_path && p.paths ? probe.path_count() : 0;
    if (paths == 0) {
        const std::string mismatch = first_mismatch(p, t, chosen_path);
        if (!mismatch.empty()) fail(mismatch, 1);
        std::printf("golden: %s frames 1-%" PRIu64 ": all %zu in the table match\n", p.name, t.rbegin()->first,
                    t.size());
        return 0;
    }
    std::vector<std::string> mismatch(paths);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < paths; ++i) {
        const program_path path = probe.path(i);
        if (path.lacking) {
            std::printf("golden: %s through %s not verified: this processor lacks %s\n", p.name, path.name,
                        path.lacking);
            continue;
        }
        threads.emplace_back([&, i] { mismatch[i] = first_mismatch(p, t, i); });
    }
    for (std::thread &thread : threads) thread.join();
    bool failed = false;
    for (size_t i = 0; i < paths; ++i) {
        const program_path path = probe.path(i);
        if (path.lacking) continue;
        if (!mismatch[i].empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "golden: through %s: %s\n", path.name, mismatch[i].c_str());
            failed = true;
        } else {
            std::printf("golden: %s through %s, frames 1-%" PRIu64 ": all %zu in the table match\n", p.name,
                        path.name, t.rbegin()->first, t.size());
        }
    }
    if (failed) fail("some ways of drawing differ from the references (above)", 1);
    return 0;
}

// The frame a still shows: the one at 4 seconds, as tools/pictures/stills.sh
// takes it.
uint64_t still_frame(const program_entry &p) { return static_cast<uint64_t>(std::floor(4 * p.frames_per_second + 0.5)); }

int still(const program_entry &p, const std::string &file) {
    const decoded_png png = read_png(file);
    if (!png.ok) fail(png.problem);
    const uint64_t n = still_frame(p);
    if (png.width != static_cast<uint32_t>(p.width) || png.height != static_cast<uint32_t>(p.height))
        fail(file + " is " + std::to_string(png.width) + "x" + std::to_string(png.height) + ", " + p.name +
                 "'s frames " + std::to_string(p.width) + "x" + std::to_string(p.height),
             1);
    const table wanted{{n, 0}};
    run_frames(p, n, wanted, [&](uint64_t, const uint32_t *frame) {
        // The frame is the reference: the still must show it.
        size_t differing = 0, first = 0;
        std::vector<uint32_t> difference(png.pixels.size());
        for (size_t k = png.pixels.size(); k-- > 0;) {
            const uint32_t want = frame[k] & 0xFFFFFFu;
            if (want != png.pixels[k]) {
                ++differing, first = k;
                difference[k] = 0xFFFFFF;  // a differing pixel white, the rest the frame at a quarter
            } else {
                difference[k] = (want >> 2) & 0x3F3F3F;
            }
        }
        if (differing)
            fail(file + " is not " + p.name + "'s frame " + std::to_string(n) + "; " + std::to_string(differing) +
                     " pixels differ, the first at (" + std::to_string(first % p.width) + ", " +
                     std::to_string(first / p.width) + "): " + hex(frame[first] & 0xFFFFFFu, 6) + " expected, " +
                     hex(png.pixels[first], 6) + " got; the frame: " +
                     write_failure_picture(frame_file_name(p, n), frame, p.width, p.height) +
                     ", the pixels that differ (white): " +
                     write_failure_picture(frame_file_name(p, n, "-difference"), difference.data(), p.width,
                                           p.height),
                 1);
        return true;
    });
    std::printf("golden: %s is %s's frame %" PRIu64 ", pixel for pixel\n", file.c_str(), p.name, n);
    return 0;
}

// The frame number in a capture tool file's name, PROGRAM-NNNNN.png; 0 if none.
uint64_t frame_of_file(const program_entry &p, const std::string &file) {
    const std::string base = file.substr(file.find_last_of('/') + 1), prefix = std::string(p.name) + "-";
    if (base.rfind(prefix, 0) != 0 || !base.ends_with(".png")) return 0;
    const std::string digits = base.substr(prefix.size(), base.size() - prefix.size() - 4);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::strtoull(digits.c_str(), nullptr, 10);
}

int check(const program_entry &p, const std::vector<std::string> &files) {
    const table t = read_table(p);
    int checked = 0;
    for (const std::string &file : files) {
        const uint64_t n = frame_of_file(p, file);
        if (n == 0) fail(file + " is not named " + p.name + "-NNNNN.png");
        const auto reference = t.find(n);
        if (reference == t.end()) continue;
        const decoded_png png = read_png(file);
        if (!png.ok) fail(png.problem);
        const uint64_t got = frame_hash(png.pixels.data(), png.pixels.size());
        if (got != reference->second)
            fail(file + " is not " + p.name + "'s frame " + std::to_string(n) + ": hash " + hex(reference->second, 16) +
                     " expected, " + hex(got, 16) + " got",
                 1);
        ++checked;
    }
    std::printf("golden: %d of %zu files are frames of the table, and match\n", checked, files.size());
    return 0;
}

[[noreturn]] void usage() {
    fail("usage: golden_frames write [PROGRAM...] | write PROGRAM --up-to N | verify PROGRAM [--up-to N] "
         "[--every-path] | still PROGRAM PNG | check PROGRAM PNG...");
}

}  // namespace

// The N of "--up-to N" at args[i], args[i + 1] (a whole number from 1).
uint64_t up_to_option(const std::vector<std::string> &args, size_t i) {
    if (args.size() != i + 2 || args[i] != "--up-to") usage();
    char *end = nullptr;
    const uint64_t n = std::strtoull(args[i + 1].c_str(), &end, 10);
    if (*end || n == 0) usage();
    return n;
}

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) usage();
    const std::string &command = args[0];
    if (command == "write" && args.size() > 2 && args[2] == "--up-to") {
        write_table(program_named(args[1].c_str()), up_to_option(args, 2));
        return 0;
    }
    if (command == "write") {
        std::vector<const program_entry *> chosen;
        for (size_t i = 1; i < args.size(); ++i) chosen.push_back(&program_named(args[i].c_str()));
        if (chosen.empty())
            for (const program_entry &p : all_programs()) chosen.push_back(&p);
        // Each program on a thread of its own: the far frames take minutes.
        std::vector<std::thread> threads;
        for (const program_entry *p : chosen) threads.emplace_back(write_table, std::cref(*p), UINT64_MAX);
        for (std::thread &t : threads) t.join();
        return 0;
    }
    if (args.size() < 2) usage();
    const program_entry &p = program_named(args[1].c_str());
    if (command == "verify") {
        uint64_t up_to = UINT64_MAX;
        bool every_path = false;
        for (size_t i = 2; i < args.size(); ++i) {
            if (args[i] == "--every-path") {
                every_path = true;
            } else if (args[i] == "--up-to" && i + 1 < args.size()) {
                char *end = nullptr;
                up_to = std::strtoull(args[++i].c_str(), &end, 10);
                if (*end || up_to == 0) usage();
            } else {
                usage();
            }
        }
        return verify(p, up_to, every_path);
    }
    if (command == "still" && args.size() == 3) return still(p, args[2]);
    if (command == "check" && args.size() >= 3) return check(p, {args.begin() + 2, args.end()});
    usage();
}
