#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// Every program, for the tools that run them headlessly through fbcapture:
// its start-up (everything before the frame loop) and one frame (draw and
// fb_update), with its frame size and frame rate.
struct program_entry {
    const char *name;
    int32_t width, height;
    double frames_per_second;
    bool paced;  // a frame at most every 16 ms (the intros); else as fast as it presents
    int (*start)();
    int (*frame)();
    const char *summary;  // one line on what it shows (the web gallery's)
};

std::span<const program_entry> all_programs();
const program_entry *find_program(std::string_view name);
