/* A small Win32 helper for the end-to-end tests, run under the same Wine
 * prefix as the program under test.
 *
 *   wmhelper rect TITLE              prints "x y width height" of the window
 *   wmhelper post TITLE MSG WPARAM   posts a message (numbers in decimal)
 *   wmhelper screen                  prints the primary screen size
 *   wmhelper class TITLE             prints the window class's style (hex) and name
 *
 * Exit status 0 on success, 1 when the window is not found, 2 on bad use. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "screen") == 0) {
        printf("%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        return 0;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: wmhelper rect TITLE | post TITLE MSG WPARAM | screen | class TITLE\n");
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
    if (strcmp(argv[1], "post") == 0 && argc == 5) {
        UINT message = (UINT)strtoul(argv[3], NULL, 10);
        WPARAM wparam = (WPARAM)strtoul(argv[4], NULL, 10);
        return PostMessageA(window, message, wparam, 0) ? 0 : 1;
    }
    fprintf(stderr, "usage: wmhelper rect TITLE | post TITLE MSG WPARAM | screen | class TITLE\n");
    return 2;
}
