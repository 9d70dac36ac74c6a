/*
 * Appends formatted lines to one shared file handle, set by open_log; while it is invalid,
 * log_line writes nothing.
 */
#include "standin_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace {
HANDLE log_file = INVALID_HANDLE_VALUE;
}

void open_log() {
    char path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("DDRAW_STANDIN_LOG", path, sizeof path);
    if (n && n < sizeof path)
        log_file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
}

void log_line(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length before cutting: 600 becomes 510, the characters really stored,
    // and the newline then overwrites the terminator at index 510.
    if (n > static_cast<int>(sizeof line) - 2) n = static_cast<int>(sizeof line) - 2;
    line[n++] = '\n';
    DWORD written;
    if (log_file != INVALID_HANDLE_VALUE) WriteFile(log_file, line, static_cast<DWORD>(n), &written, nullptr);
}
