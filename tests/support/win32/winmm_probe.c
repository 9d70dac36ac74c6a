/* A stand-in winmm.dll for the end-to-end tests of the window layer. Put
 * beside an intro's .exe and loaded through a DLL override
 * (WINEDLLOVERRIDES=winmm=n,b), it supplies the two timer calls the intros
 * import and, from inside the program, sends the window a WM_PAINT at two
 * moments:
 *
 *   before-frame  at the first timeGetTime: the intro has opened its window
 *                 and not yet shown a frame (its pacing reads the timer
 *                 before the first fb_update). The window procedure must
 *                 return 0 and leave the window marked for painting.
 *   after-frame   at the first timeGetTime half a second later, when frames
 *                 are shown: the same WM_PAINT must return 0 and validate the
 *                 window (it paints the last frame), which shows that the
 *                 probe can tell the two apart.
 *
 * Before each WM_PAINT the whole client area is invalidated. One line per
 * probe goes to the file WINMM_PROBE_LOG (a Windows path):
 *   NAME paint RESULT region W H      (still to be painted: W x H)
 *   NAME paint RESULT region empty    (validated)
 *   NAME no window                    (the thread has no visible window) */
#include <stdio.h>
/* Without mmsystem.h, whose declarations import the two calls defined here. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static LARGE_INTEGER frequency;
static int probes_done;
static DWORD first_call_ms;

static BOOL CALLBACK find_visible(HWND hwnd, LPARAM found) {
    if (!IsWindowVisible(hwnd)) return TRUE;
    *(HWND *)found = hwnd;
    return FALSE;
}

static void probe(const char *name) {
    char line[128];
    HWND window = NULL;
    EnumThreadWindows(GetCurrentThreadId(), find_visible, (LPARAM)&window);
    if (!window) {
        snprintf(line, sizeof line, "%s no window\n", name);
    } else {
        InvalidateRect(window, NULL, FALSE);
        LRESULT r = SendMessageW(window, WM_PAINT, 0, 0);
        RECT update;
        if (GetUpdateRect(window, &update, FALSE))
            snprintf(line, sizeof line, "%s paint %ld region %ld %ld\n", name, (long)r, update.right - update.left,
                     update.bottom - update.top);
        else
            snprintf(line, sizeof line, "%s paint %ld region empty\n", name, (long)r);
    }
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("WINMM_PROBE_LOG", path, sizeof path);
    if (!n || n >= sizeof path) return;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line, (DWORD)strlen(line), &written, NULL);
    CloseHandle(file);
}

/* Milliseconds from the performance counter, wrapping like timeGetTime. */
static DWORD now_ms(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (DWORD)(t.QuadPart * 1000 / frequency.QuadPart);
}

__declspec(dllexport) UINT WINAPI timeBeginPeriod(UINT period) {
    (void)period;
    return 0; /* TIMERR_NOERROR */
}

__declspec(dllexport) DWORD WINAPI timeGetTime(void) {
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    DWORD t = now_ms();
    if (probes_done == 0) {
        probes_done = 1;
        first_call_ms = t;
        probe("before-frame");
    } else if (probes_done == 1 && t - first_call_ms >= 500) {
        probes_done = 2;
        probe("after-frame");
    }
    return t;
}
