#pragma once
#include <cstdint>
#include <string>

#include "frame_scale.h"
#include "program_registry.h"
#include "video_encoder.h"

// What one capture run is asked to do, from its command line.
struct capture_options {
    enum class action { capture, help, list, version } what = action::capture;
    const program_entry *program = nullptr;
    uint64_t first = 0, last = 0;  // frames to write, numbered from 1
    std::string png_dir;           // empty: no PNG files; no trailing slash but in "/"
    std::string video_path;        // empty: no video
    video_format format = video_format::none;
    int jobs = 1;                  // threads that encode PNG files (1: the rendering thread)
    bool share = false;            // --share: the video as players and sites take it
    output_picture picture;        // where the frame goes in every output's picture
};

// The largest --scale, and the largest side --fit takes.
inline constexpr int max_scale = 8;
inline constexpr int max_picture_side = 8192;
// The picture --share fits the frame into unless --fit or --scale says
// otherwise: full HD, which every player, phone and video site takes.
inline constexpr int32_t share_width = 1920, share_height = 1080;

// The most threads --jobs takes.
inline constexpr int max_jobs = 64;
// The most threads the default gives, however many processors: more add
// little speed (rendering is one thread) and take memory.
inline constexpr int max_default_jobs = 16;

// The default for --jobs on `processors` processors: one thread each, at
// most max_default_jobs. (Either way the PNG pool takes fewer where memory
// is short.)
int default_jobs(int processors);
// The processors this process may run on (its affinity mask).
int usable_processors();

// The frames above this are refused: a run that long is a typing mistake.
inline constexpr uint64_t max_frame = 100000000;

// Reads the command line into `out`. Returns an empty string, or the one-line
// reason the command line is refused.
std::string parse_capture_options(int argc, const char *const *argv, capture_options &out);

// The text `capture --help` prints, naming the tool as it was started
// (`argv0`, without its folder).
std::string capture_usage(const char *argv0);
