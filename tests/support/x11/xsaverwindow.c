/* Makes a window for a screensaver program to draw into, as xscreensaver
 * does: a mapped window of the given size and title with a black
 * background, which takes key presses, clicks and motion itself (so a program
 * that asks for them too gets an X error, as under xscreensaver). Prints its
 * id (0x...) and keeps it until "destroy" or the end of standard input, then
 * destroys it, waits until the X server has done so, and exits 0.
 *
 *   xsaverwindow WIDTH HEIGHT TITLE */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: xsaverwindow WIDTH HEIGHT TITLE\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xsaverwindow: cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, (unsigned)atoi(argv[1]),
                                        (unsigned)atoi(argv[2]), 0, BlackPixel(display, screen),
                                        BlackPixel(display, screen));
    XStoreName(display, window, argv[3]);
    XSelectInput(display, window, KeyPressMask | ButtonPressMask | PointerMotionMask | ExposureMask);
    XMapWindow(display, window);
    XSync(display, False);
    printf("0x%lx\n", (unsigned long)window);
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, stdin) && strcmp(line, "destroy\n") != 0) {
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
