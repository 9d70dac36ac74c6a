#pragma once
// The stand-in ddraw.dll's tracer of the program's calls around DirectDraw:
// it points the program's import slots for 11 user32 and kernel32 functions
// (class, window, show, destroy, default window procedure, message dispatch,
// screensaver, GetProcAddress, FreeLibrary, Sleep, ExitProcess) at hooks
// that log the call and make it. The log lines:
//
//   GetProcAddress NAME [-> null]          on the stand-in's module only
//   RegisterClassA CLASS STYLE | CreateWindowExA CLASS STYLE | ShowWindow N
//   dispatch MSG WPARAM | dispatched MSG WPARAM -> RESULT   (messages 15, 16,
//                                          256, 274 through DispatchMessageA)
//   DefWindowProcA MSG [WPARAM]            (messages 15, 256, 274)
//   DestroyWindow window|other | FreeLibrary ddraw|other | Sleep N
//   SystemParametersInfoA ACTION UIPARAM WININI | ExitProcess N
#include <windows.h>

// Patches the import table of `program`; `standin` is the stand-in's own
// module (GetProcAddress and FreeLibrary on it are named as such).
void trace_program_calls(HMODULE program, HMODULE standin);

// The window that the program's CreateWindowExA made (null before).
HWND program_window();

// "window" for the program's window, "other" for any other (or none).
const char *window_name(HWND hwnd);
