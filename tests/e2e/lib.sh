# Harness for the end-to-end tests: sourced by each test script.
#
# A test starts its own Xvfb on a free display, runs one program in the
# background (natively or under Wine in its own copy of a ready prefix), looks
# at its window from outside (xdotool, xwininfo, xprop, import, shotcheck,
# wmhelper) and ends only what it started, by process id, from an EXIT trap.
# Every wait polls with a timeout, and a watchdog ends the whole test after
# E2E_DEADLINE seconds, so a hung program cannot hang CI.
#
# Every script declares its options and their defaults once, and checks the
# ones it needs:
#
#   e2e_options exe= screen=1024x768x24 expect+ zoom! -- "$@"
#   e2e_require exe
#
# (see lib/options.sh). On top come the options every script has: --arch
# x64|x86, the Windows build whose .exe files a Wine test runs, and
# --desktop bare|openbox|xfwm4: the bare X server (no window manager), or a
# window manager with a panel started on it (openbox with tint2, xfwm4 with
# xfce4-panel).
#
# The harness's parts, each a file in lib/ sourced below in this order:
#   report.sh       messages and results: the log, a failure, a skip
#   options.sh      the declared options, the common ones, the usage
#   waits.sh        polling with a timeout, sizes, needed commands
#   builds.sh       the build's programs, tools, .exe files and helpers
#   run.sh          the start and end of a test: work folder, watchdog, cleanup
#   x_server.sh     this test's X server (Xvfb or Xorg's monitors) and desktop
#   sway.sh         a Wayland session (sway as an ordinary user)
#   wayland.sh      GNOME's and KDE's Wayland compositors (mutter, KWin), as sway is
#   wine.sh         the Wine prefix, its wineserver and desktop
#   program.sh      the program under test: start, exit status
#   windows.sh      windows from outside: title, geometry, keys, close, icons
#   screenshots.sh  screenshots and their shotcheck checks
#   wmhelper.sh     the Win32 helper under the test's prefix
#
# Environment (CTest sets it through add_e2e_test; the defaults fit the
# presets' build folders when a script is run by hand):
#   E2E_BIN_DIR           the native programs and the capture tool
#   E2E_TEST_BIN_DIR      the native build's test tools (shotcheck, xclose)
#   E2E_WINDOWS_BIN_DIR_X64, E2E_WINDOWS_BIN_DIR_X86
#                         the .exe files of the x86-64 and the x86 build;
#                         their test helpers (wmhelper.exe, the stand-in
#                         DLLs) are in the test-bin folder beside each;
#                         empty: not configured
#   E2E_ARM64_BIN_DIR     the arm64 build's programs and capture tool, run
#                         under qemu-user (tools/arm64/run); empty: not configured
#   E2E_DATA_DIR          files the build made for the tests (@NAME colour lists)
#   E2E_WORK_DIR          where each test makes its own work folder
#   E2E_WINE_TEMPLATE     the ready Wine prefix, made once and copied per test
#   E2E_NAME              the test's name (work folder, messages)
#   E2E_DEADLINE          seconds before the watchdog ends the test (default 100)
#   E2E_KEEP              1: keep the work folder even when the test passes
#
# Results: exit 0 passed, 1 failed (a "FAIL:" line says why), 77 skipped
# (E2E_SKIP_CODE, registered as SKIP_RETURN_CODE: something the test needs is
# not there, e.g. the .exe was not built; ./dev test counts a skip as a
# failure, since it builds and installs everything).

E2E_SKIP_CODE=77
E2E_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
_e2e_root=$(cd "$E2E_SOURCE_DIR/../.." && pwd)
: "${E2E_BIN_DIR:=$_e2e_root/build/native/bin}"
: "${E2E_TEST_BIN_DIR:=$_e2e_root/build/native/test-bin}"
: "${E2E_WINDOWS_BIN_DIR_X64=$_e2e_root/build/windows/bin}"
: "${E2E_WINDOWS_BIN_DIR_X86=$_e2e_root/build/windows32/bin}"
: "${E2E_ARM64_BIN_DIR=$_e2e_root/build/arm64/bin}"
: "${E2E_DATA_DIR:=$_e2e_root/build/native/tests/e2e}"
: "${E2E_WORK_DIR:=$_e2e_root/build/native/tests/e2e/work}"
: "${E2E_WINE_TEMPLATE:=$_e2e_root/build/native/tests/e2e/wineprefix}"
: "${E2E_NAME:=$(basename "$0" .sh)}"
: "${E2E_DEADLINE:=100}"

E2E_ARCH=x64        # the Windows build under test (--arch)
E2E_DESKTOP=bare    # the desktop on the X server (--desktop)
E2E_DESKTOP_PID=""  # the desktop's process group
E2E_DIR=""          # this test's work folder
E2E_PID=""          # the program under test
E2E_WID=""          # its window, once found
E2E_STATUS=""       # its exit status, once it ended
E2E_XVFB_PID=""
E2E_WINE=""         # 1 once this test's prefix is in use
E2E_WINE_START=()   # the program's start under Wine, while it may be tried again
E2E_WATCHDOG=""
E2E_FAILED=""

_e2e_part=""
for _e2e_part in report options waits builds run x_server sway wayland wine program windows screenshots wmhelper; do
    # shellcheck source=/dev/null
    source "$E2E_SOURCE_DIR/lib/$_e2e_part.sh"
done
unset _e2e_part
