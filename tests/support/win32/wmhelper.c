/* A small Win32 helper for the end-to-end tests, run under the same Wine
 * prefix as the program under test.
 *
 *   wmhelper rect TITLE              prints "x y width height" of the window
 *   wmhelper post TITLE MSG WPARAM   posts a message (numbers in decimal)
 *   wmhelper size TITLE W H          resizes the window to a client area of W x H
 *                                    (SetWindowPos, keeping its place)
 *   wmhelper screen                  prints the primary screen size
 *   wmhelper class TITLE             prints the window class's style (hex) and name
 *   wmhelper state TITLE             prints "CLIENT_WIDTH CLIENT_HEIGHT ICONIC ZOOMED"
 *   wmhelper screensaver             prints "ACTIVE SAVED": SPI_GETSCREENSAVEACTIVE (0 or 1)
 *                                    and the user profile's ScreenSaveActive value
 *                                    ("none" when the profile has none)
 *   wmhelper screensaver set 0|1     switches the screensaver, without saving it
 *                                    to the profile
 *   wmhelper run EXE [ARG]           runs EXE (a Windows path), with ARG after it, waits
 *                                    for it and exits with its exit code as Windows
 *                                    records it
 *   wmhelper preview W H EXE         makes a window titled "preview" with a client
 *                                    area of W x H at the screen's top-left corner, as
 *                                    the screensaver settings make their preview, runs
 *                                    EXE /p HANDLE with its handle, and destroys it on
 *                                    WM_CLOSE; exits with EXE's exit code once EXE ends
 *   wmhelper children TITLE          prints "WIDTHxHEIGHT TEXT" of each of the window's
 *                                    child windows (client size, text), one a line
 *   wmhelper hold                    keeps a hidden window on the desktop until it is
 *                                    ended; prints "ready" once the window is there
 *
 * Exit status 0 on success, 1 when the window is not found, 2 on bad use.
 *
 * `run` exists because Wine ends a process whose threads are slow to stop
 * after ExitProcess (DirectDraw's GL threads on a busy machine) with SIGKILL:
 * the Unix status is then 137 although the program exited with 0.
 *
 * `hold` exists because the wineserver closes a desktop one second after its
 * last user other than the desktop's own process (explorer) is gone, and
 * that process then quits: between a test's Wine processes the desktop is
 * empty often, and every start would race the end of the last desktop. A
 * user that stays for the whole test keeps the desktop (and its process) up. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static const char usage[] =
    "usage: wmhelper rect TITLE | post TITLE MSG WPARAM | size TITLE CLIENT_W CLIENT_H | screen |"
    " class TITLE | state TITLE | screensaver [set 0|1] | run EXE [ARG] | preview W H EXE | children TITLE | hold\n";

/* The exit code of a process that has ended; the handle is closed. */
static int exit_code(HANDLE process) {
    DWORD code = 3;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return (int)code;
}

/* Starts the program, with `arg` after it unless null, with this process's
 * handles and environment; a null handle when it cannot be started. */
static HANDLE start(const char *exe, const char *arg) {
    char command[MAX_PATH + 64];
    if (snprintf(command, sizeof command, "\"%s\"%s%s", exe, arg ? " " : "", arg ? arg : "") >= (int)sizeof command)
        return NULL;
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    /* Wine reports a new process that ended before it ran (on a busy
     * machine, now and then) as ERROR_INTERNAL_ERROR: the program never
     * started, so starting it again repeats nothing of a test. */
    int tries = 0;
    while (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || ++tries == 3) {
            fprintf(stderr, "wmhelper: cannot start %s (error %lu)\n", exe, error);
            return NULL;
        }
        fprintf(stderr, "wmhelper: %s did not start (error %lu); starting it again\n", exe, error);
        Sleep(200);
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

/* Runs the program and returns its exit code; 3 when it cannot be started. */
static int run(const char *exe, const char *arg) {
    HANDLE process = start(exe, arg);
    if (!process) return 3;
    WaitForSingleObject(process, INFINITE);
    return exit_code(process);
}

static LRESULT CALLBACK preview_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

/* A parent window for a screensaver's preview, the screensaver run in it;
 * messages are handled until the screensaver has ended. */
static int preview(int width, int height, const char *exe) {
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = preview_proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "preview";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, "preview", "preview", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, NULL, NULL,
                                  wc.hInstance, NULL);
    if (!parent) return 3;
    char arg[64];
    snprintf(arg, sizeof arg, "/p %lu", (unsigned long)(uintptr_t)parent);
    HANDLE process = start(exe, arg);
    if (!process) return 3;
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    return exit_code(process);
}

static BOOL CALLBACK print_child(HWND child, LPARAM unused) {
    (void)unused;
    char text[512] = "";
    GetWindowTextA(child, text, sizeof text);
    RECT r;
    GetClientRect(child, &r);
    printf("%ldx%ld %s\n", r.right - r.left, r.bottom - r.top, text);
    return TRUE;
}


/* The screensaver setting as a program sees it, and as the profile keeps it. */
static int screensaver(void) {
    BOOL active = FALSE;
    if (!SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) {
        fprintf(stderr, "wmhelper: SPI_GETSCREENSAVEACTIVE failed\n");
        return 1;
    }
    char saved[32] = "none";
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        char value[32];
        DWORD type, size = sizeof value - 1;
        if (RegQueryValueExA(key, "ScreenSaveActive", NULL, &type, (BYTE *)value, &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            value[size] = 0;
            snprintf(saved, sizeof saved, "%s", value[0] ? value : "empty");
        }
        RegCloseKey(key);
    }
    printf("%d %s\n", active ? 1 : 0, saved);
    return 0;
}

/* A hidden top-level window makes this thread a user of the desktop for as
 * long as the process lives. */
static int hold(void) {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (!window) {
        fprintf(stderr, "wmhelper: cannot make a window (error %lu)\n", GetLastError());
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "screen") == 0) {
        printf("%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "screensaver") == 0) return screensaver();
    if (argc == 4 && strcmp(argv[1], "screensaver") == 0 && strcmp(argv[2], "set") == 0 &&
        (strcmp(argv[3], "0") == 0 || strcmp(argv[3], "1") == 0))
        return SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, argv[3][0] == '1', NULL, 0) ? 0 : 1;
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "run") == 0) return run(argv[2], argc == 4 ? argv[3] : NULL);
    if (argc == 5 && strcmp(argv[1], "preview") == 0) return preview(atoi(argv[2]), atoi(argv[3]), argv[4]);
    if (argc == 2 && strcmp(argv[1], "hold") == 0) return hold();
    if (argc < 3) {
        fputs(usage, stderr);
        return 2;
    }
    HWND window = FindWindowA(NULL, argv[2]);
    if (!window) {
        fprintf(stderr, "wmhelper: no window titled \"%s\"\n", argv[2]);
        return 1;
    }
    if (strcmp(argv[1], "rect") == 0 && argc == 3) {
        RECT r;
        GetWindowRect(window, &r);
        printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (strcmp(argv[1], "class") == 0 && argc == 3) {
        char name[256];
        GetClassNameA(window, name, sizeof name);
        printf("%#lx %s\n", (unsigned long)GetClassLongPtrA(window, GCL_STYLE), name);
        return 0;
    }
    if (strcmp(argv[1], "state") == 0 && argc == 3) {
        RECT r;
        GetClientRect(window, &r);
        printf("%ld %ld %d %d\n", r.right - r.left, r.bottom - r.top, IsIconic(window) ? 1 : 0,
               IsZoomed(window) ? 1 : 0);
        return 0;
    }
    if (strcmp(argv[1], "size") == 0 && argc == 5) {
        /* The outer size for the client size asked, keeping the place, as a
         * window manager's resize reaches the program. */
        RECT outer, client;
        GetWindowRect(window, &outer);
        GetClientRect(window, &client);
        const int width = atoi(argv[3]) + (outer.right - outer.left) - client.right;
        const int height = atoi(argv[4]) + (outer.bottom - outer.top) - client.bottom;
        return SetWindowPos(window, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
    }
    if (strcmp(argv[1], "children") == 0 && argc == 3) {
        EnumChildWindows(window, print_child, 0);
        return 0;
    }
    if (strcmp(argv[1], "post") == 0 && argc == 5) {
        UINT message = (UINT)strtoul(argv[3], NULL, 10);
        WPARAM wparam = (WPARAM)strtoul(argv[4], NULL, 10);
        return PostMessageA(window, message, wparam, 0) ? 0 : 1;
    }
    fputs(usage, stderr);
    return 2;
}
