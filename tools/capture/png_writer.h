#pragma once
#include <cstdint>
#include <string>

// Writes a frame of 0x00RRGGBB pixels as an 8-bit RGB PNG. The file appears
// whole or not at all: it is written under a temporary name and renamed.
// Returns an empty string on success, else what went wrong.
std::string write_png(const std::string &path, const uint32_t *frame, int32_t width, int32_t height);
