#pragma once
// The stand-in ddraw.dll's log: one line per call, appended to the file that
// DDRAW_STANDIN_LOG names (a Windows path), nothing when it is unset.
#include <cstdio>  // __MINGW_PRINTF_FORMAT: the printf that vsnprintf is

// Opens the log; called once, when the DLL is attached.
void open_log();

// Writes one line (printf format; the newline is added). Long lines are cut
// at 510 characters.
void log_line(const char *format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
