// Renders any program headlessly, frame-exact, with no window and no timer.
//
//   capture PROGRAM --frames A-B --png DIR
//
// Frames are numbered from 1. Frames before the range are rendered but not
// written; DIR/PROGRAM-NNNNN.png is written for each frame of the range.
// Bad arguments and failures: one line on stderr, exit status 2, and nothing
// of the run left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fbcapture.h"
#include "png_writer.h"
#include "program_registry.h"

namespace {

constexpr uint64_t max_frame = 100000000;

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "capture: %s\n", message.c_str());
    std::exit(2);
}

bool parse_number(std::string_view text, uint64_t &out) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return true;
}

// "A-B" or "N" (the one frame N), 1 <= A <= B.
bool parse_range(std::string_view text, uint64_t &first, uint64_t &last) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!parse_number(text, first)) return false;
        last = first;
    } else if (!parse_number(text.substr(0, dash), first) || !parse_number(text.substr(dash + 1), last)) {
        return false;
    }
    return first >= 1 && first <= last && last <= max_frame;
}

struct png_run {
    const program_entry *program;
    std::string dir;
    uint64_t first, last;
    uint64_t number = 0;  // frame now being rendered, from 1
    std::vector<std::string> written;
    std::string error;
};

void png_sink(void *context, const uint32_t *frame, int32_t width, int32_t height) {
    auto &run = *static_cast<png_run *>(context);
    ++run.number;
    if (run.number < run.first || run.number > run.last || !run.error.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "-%05llu.png", static_cast<unsigned long long>(run.number));
    const std::string path = run.dir + "/" + run.program->name + name;
    run.error = write_png(path, frame, width, height);
    if (run.error.empty()) run.written.push_back(path);
}

void usage_error(const std::string &what) {
    fail(what + " (usage: capture PROGRAM --frames A-B --png DIR)");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) usage_error("no program given");
    png_run run{};
    run.program = find_program(argv[1]);
    if (!run.program) fail(std::string("unknown program '") + argv[1] + "'");

    std::string frames, dir;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--frames" || arg == "--png") && i + 1 < argc) {
            (arg == "--frames" ? frames : dir) = argv[++i];
        } else if (arg == "--frames" || arg == "--png") {
            usage_error(std::string(arg) + " needs a value");
        } else {
            usage_error("unknown option '" + std::string(arg) + "'");
        }
    }
    if (frames.empty()) usage_error("no --frames given");
    if (!parse_range(frames, run.first, run.last))
        fail("bad frame range '" + frames + "': expected A-B with 1 <= A <= B, or one frame number");
    if (dir.empty()) usage_error("no --png folder given");

    struct stat st;
    bool made_dir = false;
    if (stat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0777) != 0) fail("cannot create folder '" + dir + "': " + std::strerror(errno));
        made_dir = true;
    } else if (!S_ISDIR(st.st_mode)) {
        fail("'" + dir + "' is not a folder");
    }
    if (access(dir.c_str(), W_OK) != 0) fail("folder '" + dir + "' is not writable");
    run.dir = dir;

    fbcapture_set_sink(png_sink, &run);
    if (!run.program->start()) fail("the program's framebuffer did not open");
    while (run.number < run.last && run.error.empty()) run.program->frame();

    if (!run.error.empty()) {
        for (const std::string &path : run.written) std::remove(path.c_str());
        if (made_dir) rmdir(dir.c_str());
        fail(run.error);
    }
    return 0;
}
