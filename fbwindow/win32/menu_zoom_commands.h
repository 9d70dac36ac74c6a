#pragma once
#include <cstdint>

// The Win32 layers' system-menu zoom commands, used only by those two layers
// (the other layers zoom by factor from keys). System commands 1024 ... 1039
// are zoom commands; the factor is the low three bits of the id, which gives
// 1, 2 and 4 for the menu's ids 1025, 1026, 1028.
constexpr bool is_zoom_command(uint64_t command) { return (command & ~uint64_t{0xF}) == 1024u; }
constexpr int32_t zoom_factor(uint64_t command) { return static_cast<int32_t>(command & 7u); }

inline constexpr uint32_t zoom_1_command = 1025;
inline constexpr uint32_t zoom_2_command = 1026;
inline constexpr uint32_t zoom_4_command = 1028;
