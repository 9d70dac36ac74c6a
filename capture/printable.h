#pragma once
#include <string>
#include <string_view>

// Text from arguments or from ffmpeg's log made safe to show on a terminal:
// control characters (C0, DEL and C1) and bytes that are not valid UTF-8
// become \xNN, so nothing can move the cursor, change colours or set the
// window title. Other text, UTF-8 included, is kept.
std::string printable(std::string_view text);
