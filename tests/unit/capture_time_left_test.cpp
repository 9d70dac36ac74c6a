// The time left on the capture tool's progress bar: minutes and seconds
// below an hour, hours from the first whole hour on, rounded to the nearest
// second before the form is chosen (so nothing reads "60:00" or "1:60:00"),
// and hours without an upper limit, on a line that still fits the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "capture_options.h"
#include "progress.h"

namespace {

// The time-left field of the bar's line ("... fps  TEXT left").
std::string time_left(const std::string &line) {
    const size_t end = line.rfind(" left");
    const size_t begin = line.rfind("  ", end);
    if (end == std::string::npos || begin == std::string::npos || end + 5 != line.size()) return "(none in: " + line + ")";
    return line.substr(begin + 2, end - begin - 2);
}

}  // namespace

TEST(CaptureTimeLeft, MinutesBelowAnHourHoursFromIt) {
    struct left_case {
        double seconds;  // time left, exact in binary
        const char *shown;
    };
    // 100 frames done in one second: 100 frames/s, so the frames still to do
    // are 100 x the seconds left.
    for (const left_case &c : {left_case{0, "0:00"}, left_case{59.25, "0:59"}, left_case{59.5, "1:00"},
                               left_case{61, "1:01"}, left_case{3599, "59:59"}, left_case{3599.25, "59:59"},
                               left_case{3599.5, "1:00:00"}, left_case{3600, "1:00:00"}, left_case{3601, "1:00:01"},
                               left_case{3659.5, "1:01:00"}, left_case{3661, "1:01:01"},
                               left_case{35999.5, "10:00:00"}, left_case{86399, "23:59:59"},
                               left_case{90061, "25:01:01"}, left_case{360000, "100:00:00"}}) {
        const uint64_t done = 100, total = done + static_cast<uint64_t>(c.seconds * 100);
        const std::string line = progress_bar_text("a.mp4", done, total, 1.0, 200);
        EXPECT_EQ(time_left(line), c.shown) << c.seconds << " s left: " << line;
    }
}

// The longest run the tool takes (its last frame at most max_frame), one
// frame in after an hour: the hours grow as wide as they must, and the line
// still leaves the last column free at every width.
TEST(CaptureTimeLeft, LongestRunFitsEveryWidth) {
    const std::string whole = progress_bar_text("a.mp4", 1, max_frame, 3600.0, 200);
    EXPECT_EQ(time_left(whole), std::to_string(max_frame - 1) + ":00:00") << whole;
    for (int columns = 1; columns <= 120; ++columns) {
        const std::string line = progress_bar_text("a.mp4", 1, max_frame, 3600.0, columns);
        EXPECT_LE(text_columns(line), std::max(columns - 1, 1)) << columns << ": " << line;
    }
}
