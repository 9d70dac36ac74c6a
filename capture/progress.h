#pragma once
#include <chrono>
#include <cstdint>
#include <string>

// Progress of a capture run on stderr: on a terminal a bar redrawn in place
// (frames done of total, rate, time left), at most ten times a second;
// elsewhere nothing until the one summary line at the end.
struct progress_meter {
    std::string label;
    uint64_t total = 0;
    uint64_t offset = 0;  // work done before this meter began (a GIF's first pass)
    bool terminal = false;
    bool shown = false;  // a bar is on the line now
    std::chrono::steady_clock::time_point start, last_drawn;
};

// `total` frames of work, of which `offset` were done since `start`.
void progress_begin(progress_meter &m, std::string label, uint64_t total, uint64_t offset,
                    std::chrono::steady_clock::time_point start, bool terminal);
void progress_update(progress_meter &m, uint64_t done);
// Removes the bar, if one is shown.
void progress_clear(progress_meter &m);

// The bar's line for `done` of `total` frames after `seconds`, on a
// terminal `columns` wide: at most columns - 1 wide (text_columns), the bar
// 10 to 30 characters between its brackets.
std::string progress_bar_text(const std::string &label, uint64_t done, uint64_t total, double seconds,
                              int columns);
// The columns a text takes at most: one per ASCII character, two per other
// character (wide ones take two).
int text_columns(const std::string &text);
