#pragma once
#include <cstdint>

namespace glowpages {

inline constexpr int page_count = 6;
inline constexpr int page_columns = 40;
inline constexpr int page_rows = 10;

// The six texts, each 10 rows of 40 characters with no separators, then
// the end marker (null). Only codes 32 ... 96 occur; "`" stands for an
// apostrophe.
extern const char *const page_texts[page_count + 1];

}  // namespace glowpages
