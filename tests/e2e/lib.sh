# Harness for the end-to-end tests: sourced by each test script.
#
# A test starts its own Xvfb on a free display, runs one program in the
# background (natively or under Wine in its own copy of a ready prefix), looks
# at its window from outside (xdotool, xwininfo, xprop, import, shotcheck,
# wmhelper) and ends only what it started, by process id, from an EXIT trap.
# Every wait polls with a timeout, and a watchdog ends the whole test after
# E2E_DEADLINE seconds, so a hung program cannot hang CI.
#
# Every script reads its options with a loop of its own, shaped like this:
#
#   exe="" screen=1024x768x24 expect=() zoom=""
#   while (( $# )); do
#       case $1 in
#           --exe) exe=$2 ;;
#           --screen) screen=$2 ;;
#           --expect) expect+=("$2") ;;           # may be repeated
#           --zoom) zoom=1; shift; continue ;;    # a switch: no value
#           *) e2e_common_option "$@" ;;
#       esac
#       shift 2 || e2e_usage "$1 needs a value"
#   done
#   e2e_require exe
#
# e2e_common_option takes the options every script has: --arch x64|x86, the
# Windows build whose .exe files a Wine test runs, and --desktop
# bare|openbox|xfwm4: the bare X server (no window manager), or a window
# manager with a panel started on it (openbox with tint2, xfwm4 with
# xfce4-panel).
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
E2E_WATCHDOG=""
E2E_FAILED=""

e2e_log() { echo "[$E2E_NAME] $*" >&2; }

e2e_fail() {
    E2E_FAILED=1
    echo "FAIL: [$E2E_NAME] $*" >&2
    exit 1
}

e2e_skip() {
    echo "SKIP: [$E2E_NAME] $*" >&2
    exit "$E2E_SKIP_CODE"
}

# e2e_usage [WHY]: fails with the script's usage: the line of its header
# comment that starts with its name, and the lines indented like it below.
e2e_usage() {
    local usage
    usage=$(awk -v name="$(basename "$0")" '$1 == "#" && $2 == name && /^#   [^ ]/ {on = 1}
        on && !/^#   / {exit} on {print substr($0, 5)}' "$0")
    e2e_fail "${1:+$1; }usage: ${usage:-$(basename "$0") ...}"
}

# e2e_common_option ARG...: the last branch of a script's option loop, given
# the loop's arguments: --arch x64|x86 sets E2E_ARCH (and so the folder
# e2e_windows_exe looks in), --desktop bare|openbox|xfwm4 sets E2E_DESKTOP;
# any other argument, or a missing or wrong value, fails with the usage.
e2e_common_option() {
    case $1 in
        --arch) (( $# > 1 )) || e2e_usage "--arch needs a value"
                [[ $2 =~ ^(x64|x86)$ ]] || e2e_usage "--arch is x64 or x86, not \"$2\""
                E2E_ARCH=$2 ;;
        --desktop) (( $# > 1 )) || e2e_usage "--desktop needs a value"
                   [[ $2 =~ ^(bare|openbox|xfwm4)$ ]] || e2e_usage "--desktop is bare, openbox or xfwm4, not \"$2\""
                   E2E_DESKTOP=$2 ;;
        --*) e2e_usage "unknown option $1" ;;
        *) e2e_usage "unexpected argument \"$1\"" ;;
    esac
}

# e2e_common_options ARG...: the whole option loop of a script that takes
# only the options every script has.
e2e_common_options() {
    while (( $# )); do
        e2e_common_option "$@"
        shift 2
    done
}

# e2e_require NAME...: fails with the usage, "--NAME is required", for the
# first variable NAME (an option's, dashes as underscores) that is empty.
e2e_require() {
    local name
    for name; do
        [[ -n ${!name} ]] || e2e_usage "--${name//_/-} is required"
    done
}

_e2e_now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }

# e2e_poll TIMEOUT_SECONDS COMMAND...: runs COMMAND every 50 ms until it
# succeeds (status 0) or the time is up (status 1).
e2e_poll() {
    local timeout=$1
    shift
    local end=$(( $(_e2e_now_ms) + timeout * 1000 ))
    while :; do
        "$@" && return 0
        (( $(_e2e_now_ms) >= end )) && return 1
        sleep 0.05
    done
}

e2e_expect_eq() {  # WHAT ACTUAL EXPECTED
    [[ "$2" == "$3" ]] || e2e_fail "$1: got \"$2\", expected \"$3\""
}

# Parses "WxH" or "WxHxD" into the named variables.
e2e_parse_size() {  # TEXT WIDTH_VAR HEIGHT_VAR [DEPTH_VAR]
    [[ $1 =~ ^([0-9]+)x([0-9]+)(x([0-9]+))?$ ]] || e2e_fail "bad size \"$1\" (want WxH or WxHxDEPTH)"
    printf -v "$2" %d "${BASH_REMATCH[1]}"
    printf -v "$3" %d "${BASH_REMATCH[2]}"
    [[ -z ${4:-} ]] || printf -v "$4" %d "${BASH_REMATCH[4]:-24}"
}

e2e_need_commands() {
    local c
    for c in "$@"; do
        command -v "$c" >/dev/null 2>&1 || e2e_skip "command '$c' is not installed (./dev installs it)"
    done
}

# Sets E2E_PROGRAM to a native program or tool of the build; a missing one
# fails, since the same build made the test.
e2e_native() {
    E2E_PROGRAM=$E2E_BIN_DIR/$1
    E2E_RUN=()
    [[ -x $E2E_PROGRAM ]] || e2e_fail "$E2E_PROGRAM was not built"
}

# e2e_arm64 NAME: the same for the arm64 build, which runs under qemu-user:
# start it as `e2e_start "${E2E_RUN[@]}" "$E2E_PROGRAM"` (E2E_RUN is empty for a
# native program). Skipped, like the Windows builds, when that build is not
# there.
e2e_arm64() {
    [[ -n $E2E_ARM64_BIN_DIR ]] || e2e_skip "E2E_ARM64_BIN_DIR is empty: the arm64 build's folder was not passed in"
    E2E_PROGRAM=$E2E_ARM64_BIN_DIR/$1
    E2E_RUN=("$_e2e_root/tools/arm64/run")
    [[ -x $E2E_PROGRAM ]] || e2e_skip "$E2E_PROGRAM is not built (./dev build --arm64)"
    command -v qemu-aarch64-static >/dev/null || e2e_skip "qemu-aarch64-static is not installed"
}

# Sets E2E_TOOL to one of the build's tools: the capture tool, which ships
# beside the programs, or a test tool (shotcheck, xclose).
e2e_tool() {
    if [[ $1 == capture ]]; then E2E_TOOL=$E2E_BIN_DIR/$1; else E2E_TOOL=$E2E_TEST_BIN_DIR/$1; fi
    [[ -x $E2E_TOOL ]] || e2e_fail "$E2E_TOOL was not built"
}

# The preset that builds each Windows architecture, and its mingw-w64 tools'
# prefix.
declare -A E2E_WINDOWS_PRESET=([x64]=windows [x86]=windows32)
declare -A E2E_MINGW_TRIPLE=([x64]=x86_64-w64-mingw32 [x86]=i686-w64-mingw32)

# Sets E2E_EXE to a .exe of the Windows build of E2E_ARCH. That build is
# another preset's: when it is not there, the test is skipped and says how to
# make it (./dev test builds every preset first, and fails on a skip).
# e2e_windows_test_file NAME does the same for a test helper of that build
# (wmhelper.exe, ddraw_standin/ddraw.dll ...), in the test-bin folder beside
# its bin.
e2e_windows_exe() { _e2e_windows_file "$1" bin; }
e2e_windows_test_file() { _e2e_windows_file "$1" test-bin; }
_e2e_windows_file() {  # NAME bin|test-bin
    local var=E2E_WINDOWS_BIN_DIR_${E2E_ARCH^^} preset=${E2E_WINDOWS_PRESET[$E2E_ARCH]}
    local dir=${!var}
    [[ -n $dir ]] || e2e_skip "$var is empty: the build folder of the $preset preset was not passed in" \
        "(configure this build with 'cmake --preset native', or set WINDOWS_BIN_DIR / WINDOWS32_BIN_DIR)"
    [[ $2 == bin ]] || dir=$(dirname "$dir")/$2
    E2E_EXE=$dir/$1
    [[ -f $E2E_EXE ]] || e2e_skip "$E2E_EXE was not built (cmake --preset $preset && cmake --build --preset $preset)"
}

# --- start and end ------------------------------------------------------------

# Makes the work folder, installs the cleanup and the watchdog. Call first.
e2e_begin() {
    mkdir -p "$E2E_WORK_DIR" || e2e_fail "cannot make $E2E_WORK_DIR"
    E2E_DIR=$(mktemp -d "$E2E_WORK_DIR/$E2E_NAME.XXXXXX") || e2e_fail "cannot make a work folder"
    # The watchdog waits on a FIFO that never gets data, so it has no child
    # that could outlive it. It starts before the traps are set: a subshell
    # must never run this shell's cleanup.
    local main=$$ fifo=$E2E_DIR/watchdog
    mkfifo "$fifo" || { rm -rf "$E2E_DIR"; e2e_fail "cannot make $fifo"; }
    (
        read -r -t "$E2E_DEADLINE" <>"$fifo"
        kill -USR1 "$main"
    ) </dev/null >/dev/null 2>&1 &
    E2E_WATCHDOG=$!
    trap _e2e_cleanup EXIT
    trap 'e2e_fail "stopped by a signal"' INT TERM HUP
    trap 'e2e_fail "still running after the deadline of $E2E_DEADLINE s"' USR1
    unset WAYLAND_DISPLAY
}

# True while the program under test runs (asks the shell's own job table, so a
# reused process id can never be mistaken for it).
e2e_running() { _e2e_job_running "$E2E_PID"; }
_e2e_job_running() {  # PID: one of this shell's background jobs, still running
    [[ -n $1 ]] || return 1
    local job
    for job in $(jobs -rp); do [[ $job == "$1" ]] && return 0; done
    return 1
}

_e2e_stop_pid() {  # PID: TERM, up to 5 s, then KILL; reaps it
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for (( i = 0; i < 100; i++ )); do
        kill -0 "$pid" 2>/dev/null || break
        [[ $(ps -o stat= -p "$pid" 2>/dev/null) == Z* ]] && break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

_e2e_stop_group() {  # PID: the process group it leads (started with setsid): TERM, then KILL
    local pid=$1 i
    kill -TERM -- "-$pid" 2>/dev/null || return 0
    for (( i = 0; i < 100; i++ )); do
        kill -0 -- "-$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# Removes the socket folder of a prefix's (ended) wineserver: it is named
# after the prefix's device and inode, under /tmp/.wine-UID or (Debian) the
# folder that the prefix's "wineserver" file names.
_e2e_remove_server_dir() {
    local prefix=$1 server parent
    server="server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")"
    for parent in "/tmp/.wine-$(id -u)" "/tmp/$(cat "$prefix/wineserver" 2>/dev/null)"; do
        [[ $parent != /tmp/ && -d $parent/$server ]] && rm -rf "${parent:?}/$server"
    done
}

_e2e_cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP USR1
    [[ -n $E2E_WATCHDOG ]] && kill -TERM "$E2E_WATCHDOG" 2>/dev/null
    if [[ -n $E2E_WINE ]]; then
        # Ends every process of this test's prefix, and only those.
        timeout 20 wineserver -k >/dev/null 2>&1
        timeout 20 wineserver -w >/dev/null 2>&1
    fi
    if [[ -n ${E2E_USER_WINEPREFIX:-} ]]; then
        # The user's Wine, under sway: only that user's wineserver ends it.
        e2e_as_user env WINEPREFIX="$E2E_USER_WINEPREFIX" timeout 20 wineserver -k >/dev/null 2>&1
        e2e_as_user env WINEPREFIX="$E2E_USER_WINEPREFIX" timeout 20 wineserver -w >/dev/null 2>&1
    fi
    if e2e_running; then _e2e_stop_pid "$E2E_PID"; fi
    local pid
    for pid in "${E2E_EXTRA_PIDS[@]}"; do _e2e_stop_pid "$pid"; done
    [[ -n $E2E_DESKTOP_PID ]] && _e2e_stop_group "$E2E_DESKTOP_PID"
    [[ -n $E2E_RUNTIME && -d $E2E_RUNTIME ]] && rm -rf "$E2E_RUNTIME"
    [[ -n $E2E_XVFB_PID ]] && _e2e_stop_pid "$E2E_XVFB_PID"
    if [[ -n $E2E_WINE && -d $WINEPREFIX ]]; then
        _e2e_remove_server_dir "$WINEPREFIX"
        rm -rf "$WINEPREFIX"
    fi
    if [[ -n $E2E_DIR ]]; then
        if (( status == 0 || status == E2E_SKIP_CODE )) && [[ ${E2E_KEEP:-0} != 1 ]]; then
            rm -rf "$E2E_DIR"
        else
            [[ -s $E2E_DIR/program.log ]] && { e2e_log "program output:"; tail -n 20 "$E2E_DIR/program.log" >&2; }
            e2e_log "work folder kept: $E2E_DIR"
        fi
    fi
    exit "$status"
}

# --- X server -----------------------------------------------------------------

# _e2e_x_server NAME LOG COMMAND...: starts this test's X server (COMMAND,
# which takes -displayfd) on a free display, waits until it reports its
# display and exports DISPLAY.
_e2e_x_server() {
    local name=$1 log=$2 file=$E2E_DIR/display
    shift 2
    : >"$file"
    "$@" -displayfd 3 -nolisten tcp -noreset 3>"$file" </dev/null >"$E2E_DIR/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    _e2e_display_ready() {
        [[ $(<"$file") == *[0-9]* ]] && return 0
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || e2e_fail "$name ended: $(tail -n 3 "$log")"
        return 1
    }
    e2e_poll 30 _e2e_display_ready || e2e_fail "$name did not report a display within 30 s"
    export DISPLAY=":$(head -n 1 "$file")"
}

# e2e_xvfb WIDTHxHEIGHTxDEPTH: starts this test's own Xvfb on a free display
# and exports DISPLAY.
e2e_xvfb() {
    local w h d
    e2e_parse_size "$1" w h d
    e2e_need_commands Xvfb xdotool xwininfo xdpyinfo xprop import
    _e2e_x_server Xvfb "$E2E_DIR/xvfb.log" Xvfb -screen 0 "${w}x${h}x${d}"
    local geometry
    geometry=$(timeout 10 xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2} /depth of root window:/ {print $5}' | paste -sd x)
    [[ $geometry == "${w}x${h}x${d}" ]] || e2e_fail "Xvfb screen is \"$geometry\", asked for ${w}x${h}x${d}"
    [[ $E2E_DESKTOP == bare ]] || _e2e_desktop "$w" "$h"
}

# e2e_monitors WxH+WxH...[xDEPTH]: starts this test's own X server with
# one RandR output per WxH, side by side from the left, each a monitor (a
# display to SDL), and exports DISPLAY. Xvfb has a single output, so this is
# Xorg with its dummy driver (16 outputs, two or more of them switched on
# here); it runs as root only.
e2e_monitors() {
    local heads=$1 depth=24 sizes=() size w h x=0 total_w=0 total_h=0 i
    [[ $heads =~ ^(.*\+[0-9]+x[0-9]+)x([0-9]+)$ ]] && heads=${BASH_REMATCH[1]} depth=${BASH_REMATCH[2]}
    IFS=+ read -ra sizes <<<"$heads"
    (( ${#sizes[@]} >= 2 )) || e2e_fail "e2e_monitors needs two or more sizes, not \"$1\""
    for size in "${sizes[@]}"; do
        e2e_parse_size "$size" w h
        total_w=$(( total_w + w )); (( h > total_h )) && total_h=$h
    done
    e2e_need_commands xrandr xdotool xwininfo xdpyinfo xprop import
    [[ -x /usr/lib/xorg/Xorg && -f /usr/lib/xorg/modules/drivers/dummy_drv.so ]] ||
        e2e_skip "Xorg's dummy driver is not installed (./dev installs xserver-xorg-video-dummy)"
    (( $(id -u) == 0 )) || e2e_skip "Xorg with a configuration of this test's runs as root only"
    local conf=$E2E_DIR/xorg.conf
    cat >"$conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam $(( (total_w * total_h * 4 + 1023) / 1024 * 2 ))
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    DefaultDepth $depth
    SubSection "Display"
        Depth $depth
        Virtual $total_w $total_h
    EndSubSection
EndSection
CONF
    _e2e_x_server Xorg "$E2E_DIR/xorg.log" /usr/lib/xorg/Xorg -config "$conf" -logfile "$E2E_DIR/xorg.log" \
        -novtswitch -sharevts
    local args=()
    for i in "${!sizes[@]}"; do
        e2e_parse_size "${sizes[i]}" w h
        # The dummy driver shows nothing: any timings do.
        timeout 10 xrandr --newmode "m$i" 100 "$w" $(( w + 8 )) $(( w + 16 )) $(( w + 24 )) \
            "$h" $(( h + 1 )) $(( h + 2 )) $(( h + 3 )) || e2e_fail "xrandr cannot make the mode ${w}x$h"
        xrandr --addmode "DUMMY$i" "m$i" || e2e_fail "xrandr cannot give DUMMY$i the mode ${w}x$h"
        args+=(--output "DUMMY$i" --mode "m$i" --pos "${x}x0")
        x=$(( x + w ))
    done
    timeout 10 xrandr --fb "${total_w}x$total_h" "${args[@]}" || e2e_fail "xrandr cannot set up the monitors"
    local listed
    listed=$(xrandr --listmonitors | sed -n 's/^ *[0-9]*: [+*]*[^ ]* \([0-9]*\)\/[0-9]*x\([0-9]*\)\/[0-9]*+\([0-9]*\)+\([0-9]*\).*/\1x\2+\3+\4/p' | paste -sd ' ')
    e2e_log "monitors: $listed"
    [[ $E2E_DESKTOP == bare ]] || _e2e_desktop "$total_w" "$total_h"
}

# e2e_display SCREEN: this test's X server: Xvfb for WxHxD, several
# monitors (e2e_monitors) for WxH+WxH...[xD].
e2e_display() {
    if [[ $1 == *+* ]]; then e2e_monitors "$1"; else e2e_xvfb "$1"; fi
}

# _e2e_desktop WIDTH HEIGHT: starts the window manager and panel of
# E2E_DESKTOP on this test's X server, in a process group of their own (the
# cleanup ends the whole group), with a home folder in the work folder, and
# waits until the window manager has announced itself (EWMH
# _NET_SUPPORTING_WM_CHECK) and taken in the panel's strut (the work area is
# smaller than the screen). xfwm4 and xfce4-panel need their settings
# daemon, which the session bus started by dbus-run-session activates.
_e2e_desktop() {
    local w=$1 h=$2 home=$E2E_DIR/home
    mkdir -p "$home/.config" "$home/.cache" "$home/.local/share"
    case $E2E_DESKTOP in
        openbox) e2e_need_commands openbox tint2 wmctrl setsid
                 set -- bash -c 'openbox & tint2 & wait' ;;
        xfwm4) e2e_need_commands xfwm4 xfce4-panel xfconf-query dbus-run-session wmctrl setsid
               set -- dbus-run-session -- bash -c 'xfwm4 & xfce4-panel & wait' ;;
    esac
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
        NO_AT_BRIDGE=1 setsid "$@" </dev/null >"$E2E_DIR/desktop.log" 2>&1 &
    E2E_DESKTOP_PID=$!
    _e2e_desktop_ready() {
        kill -0 "$E2E_DESKTOP_PID" 2>/dev/null || e2e_fail "the $E2E_DESKTOP desktop ended: $(tail -n 3 "$E2E_DIR/desktop.log")"
        local check area
        check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
        [[ $check == *"window id # 0x"* ]] || return 1
        area=$(xprop -root -notype _NET_WORKAREA 2>/dev/null) || return 1
        [[ $area == *=* && ${area#*= } != "0, 0, $w, $h"* ]]
    }
    e2e_poll 30 _e2e_desktop_ready || e2e_fail "the $E2E_DESKTOP desktop did not come up within 30 s" \
        "(work area: $(xprop -root -notype _NET_WORKAREA 2>/dev/null))"
    e2e_log "desktop $E2E_DESKTOP: $(xprop -root -notype _NET_WORKAREA 2>/dev/null)"
}

# e2e_desktop_kill: ends the desktop's window manager and panel with
# SIGKILL, as a crash does: the window manager leaves its properties behind
# (the root window's _NET_SUPPORTING_WM_CHECK names a window that is gone,
# the windows keep their _NET_WM_STATE), and the X server gives its windows
# back to the root window.
e2e_desktop_kill() {
    [[ -n $E2E_DESKTOP_PID ]] || e2e_fail "no desktop runs"
    kill -KILL -- "-$E2E_DESKTOP_PID" 2>/dev/null
    wait "$E2E_DESKTOP_PID" 2>/dev/null
    E2E_DESKTOP_PID=""
    E2E_DESKTOP=bare
}

# --- Wayland (sway) -------------------------------------------------------------

# The ordinary user sway runs as (sway refuses root): the caller, or, for
# root, a system user made once for these tests.
E2E_SWAY_USER=glowtros-e2e
E2E_RUNTIME=""        # the session's XDG_RUNTIME_DIR (mode 0700, the user's)
E2E_EXTRA_PIDS=()     # further processes of this test, ended by the cleanup

# e2e_as_user COMMAND...: runs COMMAND as the session's user, in the
# session's environment only (runtime folder, Wayland and X displays, sway's
# socket; no session bus, so nothing starts one behind the test's back).
# With E2E_AS_USER_EXEC=1 the shell is replaced (for a background job, whose
# process id is then COMMAND's).
e2e_as_user() {
    local env=(HOME="$E2E_RUNTIME" XDG_RUNTIME_DIR="$E2E_RUNTIME" PATH=/usr/local/bin:/usr/bin:/bin
               LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS=disabled: ${E2E_WAYLAND:+WAYLAND_DISPLAY=$E2E_WAYLAND}
               ${E2E_SWAYSOCK:+SWAYSOCK=$E2E_SWAYSOCK} ${E2E_XWAYLAND:+DISPLAY=$E2E_XWAYLAND})
    local run=()
    (( $(id -u) == 0 )) && run=(setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_USER" --clear-groups)
    if [[ ${E2E_AS_USER_EXEC:-} == 1 ]]; then exec "${run[@]}" env -i "${env[@]}" "$@"; fi
    "${run[@]}" env -i "${env[@]}" "$@"
}

# e2e_sway WIDTHxHEIGHT: starts this test's own sway, headless with one
# output of that size, as an ordinary user, with its own runtime folder; every
# window floats at the size it asks for, without borders. Starts XWayland
# (sway's, on a free display), lets root's X tools in (xhost) and exports its
# DISPLAY; a virtual keyboard stays for the whole test (see e2e_wtype).
e2e_sway() {
    local w h
    e2e_parse_size "$1" w h
    e2e_need_commands sway swaymsg grim wtype Xwayland xhost jq setpriv setsid xdotool xwininfo xprop
    if (( $(id -u) == 0 )) && ! id "$E2E_SWAY_USER" >/dev/null 2>&1; then
        local lock
        exec {lock}>"$E2E_WORK_DIR/.user.lock"
        flock -w 60 "$lock" || e2e_fail "waited too long for $E2E_WORK_DIR/.user.lock"
        id "$E2E_SWAY_USER" >/dev/null 2>&1 ||
            useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
                "$E2E_SWAY_USER" || e2e_fail "cannot make the user $E2E_SWAY_USER"
        exec {lock}>&-
    fi
    E2E_RUNTIME=$(mktemp -d /tmp/glowtros-e2e-run.XXXXXX) || e2e_fail "cannot make a runtime folder"
    (( $(id -u) == 0 )) && chown "$E2E_SWAY_USER:" "$E2E_RUNTIME"
    chmod 700 "$E2E_RUNTIME"
    cat >"$E2E_RUNTIME/config" <<CONF
output HEADLESS-1 resolution ${w}x$h position 0 0
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
for_window [class=".*"] floating enable
xwayland enable
CONF
    chmod 644 "$E2E_RUNTIME/config"
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        setsid bash -c "$(declare -f e2e_as_user); E2E_SWAY_USER=$E2E_SWAY_USER E2E_RUNTIME=$E2E_RUNTIME"'
            E2E_AS_USER_EXEC=1 e2e_as_user WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
                sway -c "$E2E_RUNTIME/config"' </dev/null >"$E2E_DIR/desktop.log" 2>&1 &
    E2E_DESKTOP_PID=$!
    E2E_DESKTOP=sway
    _e2e_sway_ready() {
        kill -0 "$E2E_DESKTOP_PID" 2>/dev/null || e2e_fail "sway ended: $(tail -n 3 "$E2E_DIR/desktop.log")"
        local socks=("$E2E_RUNTIME"/sway-ipc.*.sock)
        [[ -S ${socks[0]} && -S $E2E_RUNTIME/wayland-1 ]] || return 1
        E2E_SWAYSOCK=${socks[0]} E2E_WAYLAND=wayland-1
        e2e_as_user swaymsg -t get_outputs >/dev/null 2>&1
    }
    e2e_poll 30 _e2e_sway_ready || e2e_fail "sway did not come up within 30 s"
    e2e_as_user swaymsg exec 'echo "$DISPLAY" >"$XDG_RUNTIME_DIR/xdisplay"' >/dev/null ||
        e2e_fail "swaymsg exec failed"
    _e2e_xwayland_ready() {
        [[ -s $E2E_RUNTIME/xdisplay ]] || return 1
        E2E_XWAYLAND=$(<"$E2E_RUNTIME/xdisplay")
        e2e_as_user xhost +si:localuser:root >/dev/null 2>&1
    }
    e2e_poll 30 _e2e_xwayland_ready || e2e_fail "XWayland did not come up within 30 s"
    export DISPLAY=$E2E_XWAYLAND
    # A virtual keyboard from the start: a seat without one has no keyboard
    # for a Wayland client to bind, and a keyboard that comes with the key
    # and goes right after it is bound too late for the key to reach SDL.
    E2E_AS_USER_EXEC=1 e2e_as_user wtype -s 86400000 </dev/null >>"$E2E_DIR/desktop.log" 2>&1 &
    E2E_EXTRA_PIDS+=($!)
    e2e_log "sway: WAYLAND_DISPLAY=$E2E_WAYLAND, XWayland on $E2E_XWAYLAND"
}

# e2e_sway_copy FILE...: copies into the runtime folder, owned by the user
# (who may not reach the build tree); sets E2E_COPY to the last copy.
e2e_sway_copy() {
    local file
    for file; do
        E2E_COPY=$E2E_RUNTIME/$(basename "$file")
        cp -a "$file" "$E2E_COPY" || e2e_fail "cannot copy $file"
        (( $(id -u) == 0 )) && chown -R "$E2E_SWAY_USER:" "$E2E_COPY"
    done
}

# e2e_sway_window CRITERIA: sets E2E_SWAY_RECT ("X Y WIDTH HEIGHT") and
# E2E_SWAY_FULLSCREEN (0 or 1) of the one window that matches the jq
# condition CRITERIA (on sway's tree nodes, e.g. '.name == "test"').
e2e_sway_window() {
    local found
    found=$(e2e_as_user swaymsg -t get_tree 2>/dev/null | jq -r "[.. | objects | select(.type? == \"con\" or .type? == \"floating_con\") | select(.pid? != null) | select($1)] | if length == 1 then .[0] | \"\\(.rect.x) \\(.rect.y) \\(.rect.width) \\(.rect.height) \\(.fullscreen_mode)\" else empty end")
    [[ -n $found ]] || return 1
    E2E_SWAY_RECT=${found% *} E2E_SWAY_FULLSCREEN=${found##* }
}

# e2e_sway_shot FILE [X Y W H]: a screenshot of the output (or of that
# rectangle) by grim, into FILE (relative to the work folder).
e2e_sway_shot() {
    local file=$1 name
    [[ $file == /* ]] || file=$E2E_DIR/$file
    name=$E2E_RUNTIME/shot-$$.png
    if (( $# == 5 )); then e2e_as_user grim -g "$2,$3 ${4}x$5" "$name" 2>/dev/null || return 1
    else e2e_as_user grim "$name" 2>/dev/null || return 1; fi
    mv -f "$name" "$file"
}

# e2e_wtype ARGS...: keys through the compositor's virtual keyboard (wtype).
e2e_wtype() {
    e2e_as_user timeout 10 wtype "$@" || e2e_fail "wtype $* failed"
}

# e2e_wm_close WID: asks the window manager to close the window
# (_NET_CLOSE_WINDOW, as its title-bar button does); needs --desktop.
e2e_wm_close() {
    [[ $E2E_DESKTOP != bare ]] || e2e_fail "closing through the window manager needs a --desktop"
    timeout 10 wmctrl -i -c "$1" || e2e_fail "wmctrl -c $1 failed"
}

# --- Wine ---------------------------------------------------------------------

_e2e_wine_env() {
    export WINEARCH=win64 WINEDEBUG=-all WINE_D3D_CONFIG=csmt=0
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# Makes the template prefix once; a lock lets parallel tests wait for the one
# that makes it. The prefix is made without a display (with one, Wine shows
# configuration windows) and only a finished one is renamed into place. Its
# marker lists the installed Wine packages: a prefix made before Wine's
# 32-bit side was installed cannot run any program afterwards, so any change
# there (an upgrade too) makes a new one. A 64-bit prefix runs the .exe files
# of both architectures.
e2e_wine_template() {
    local template=$E2E_WINE_TEMPLATE version
    e2e_need_commands wine wineserver wineboot flock dpkg-query
    version=$("$_e2e_root/tools/wine/wine_packages.sh")
    [[ -n $version ]] || e2e_skip "no Wine package is installed (./dev installs them)"
    _e2e_template_ready() { [[ -f $template/.e2e-ready && $(<"$template/.e2e-ready") == "$version" ]]; }
    _e2e_template_ready && return 0
    mkdir -p "$(dirname "$template")" || e2e_fail "cannot make $(dirname "$template")"
    local lock
    exec {lock}>"$template.lock"
    flock -w 400 "$lock" || e2e_fail "waited too long for $template.lock"
    if ! _e2e_template_ready; then
        e2e_log "making the Wine prefix template $template (once, about 10 s)"
        rm -rf "$template" "$template.new"
        if ! ( _e2e_wine_env
               export WINEPREFIX=$template.new
               unset DISPLAY
               timeout 300 wineboot -i && timeout 120 wineserver -w ) >"$template.log" 2>&1; then
            WINEPREFIX=$template.new timeout 20 wineserver -k >/dev/null 2>&1
            e2e_fail "wineboot failed; see $template.log"
        fi
        _e2e_remove_server_dir "$template.new"
        echo "$version" >"$template.new/.e2e-ready"
        mv "$template.new" "$template" || e2e_fail "cannot rename $template.new"
    fi
    exec {lock}>&-
}

# Gives this test its own copy of the template prefix, the Wine environment
# and a persistent wineserver (windows then map in a fraction of a second),
# and keeps the prefix's desktop up for the whole test. Also sets
# E2E_WMHELPER.
#
# The wineserver closes a desktop one second after its last user other than
# the desktop's own process is gone, and that process (explorer) then quits:
# a Wine program that starts in that moment is ended before it has run
# (CreateProcess error 1359, or "ShellExecuteEx failed: Internal error" for
# one started from here). A test's Wine processes leave the desktop empty
# between them (before the program, between wmhelper calls), and on a busy
# machine a start takes longer than that second. So a hidden window
# (wmhelper hold) stays on the desktop from the start, until the cleanup's
# wineserver -k.
e2e_wine_prefix() {
    e2e_windows_test_file wmhelper.exe
    E2E_WMHELPER=$E2E_EXE
    e2e_wine_template
    _e2e_wine_env
    export WINEPREFIX=$E2E_DIR/prefix
    cp -a --reflink=auto "$E2E_WINE_TEMPLATE" "$WINEPREFIX" || e2e_fail "cannot copy the Wine prefix"
    rm -f "$WINEPREFIX/.e2e-ready"
    E2E_WINE=1
    wineserver -p </dev/null >>"$E2E_DIR/wineserver.log" 2>&1 || e2e_fail "wineserver did not start"
    # Wine's own start in this prefix comes first: its system processes
    # (services, plug and play, the desktop) and the libraries of this
    # architecture's side, which a 32-bit program loads as a second set,
    # read from disk the first time. On a busy machine that alone can take
    # tens of seconds; it is waited for here, within the test's deadline, so
    # that a program's own limits (a window within 30 s) count from a
    # running Wine.
    local hold=$E2E_DIR/hold.out
    wine "$E2E_WMHELPER" hold </dev/null >"$hold" 2>>"$E2E_DIR/wineserver.log" &
    E2E_EXTRA_PIDS+=($!)
    _e2e_holding() {
        grep -q '^ready' "$hold" 2>/dev/null && return 0
        _e2e_job_running "${E2E_EXTRA_PIDS[-1]}" ||
            e2e_fail "Wine did not start a $E2E_ARCH program in this prefix (wmhelper hold: $(tr -d '\r' <"$hold"))"
        return 1
    }
    e2e_poll "$E2E_DEADLINE" _e2e_holding ||
        e2e_fail "Wine did not start a $E2E_ARCH program in this prefix within $E2E_DEADLINE s (wmhelper hold)"
}

# --- the program --------------------------------------------------------------

# e2e_start COMMAND...: starts the program in the background (output to
# program.log, no terminal input) and keeps its process id in E2E_PID.
e2e_start() {
    "$@" </dev/null >"$E2E_DIR/program.log" 2>&1 &
    E2E_PID=$!
}

# e2e_open_native PROGRAM SCREEN TITLE READY: how a native program's test
# begins: the work folder and watchdog (e2e_begin), this test's X server with
# its desktop (e2e_display SCREEN), the program started, its one window
# found (E2E_WID) and a first frame on it that passes READY, a shotcheck
# check (the screenshot stays in first.png).
e2e_open_native() {
    e2e_begin
    e2e_native "$1"
    e2e_display "$2"
    e2e_start "$E2E_PROGRAM"
    e2e_find_window "$3"
    e2e_wait_shot "$E2E_WID" first.png 20 "$4"
}

# e2e_start_wine EXE_NAME: the .exe under Wine in this test's prefix. It is
# started by wmhelper, whose exit status is the program's exit code as
# Windows records it: Wine ends a process whose threads are slow to stop
# after ExitProcess (DirectDraw's GL threads on a busy machine) with SIGKILL,
# and its own status would then read 137 for an exit with 0.
e2e_start_wine() {
    [[ -n $E2E_WINE ]] || e2e_wine_prefix
    e2e_windows_exe "$1"
    local dos_path=${E2E_EXE//\//\\}
    e2e_start wine "$E2E_WMHELPER" run "Z:$dos_path"
}

# e2e_wait_exit [TIMEOUT]: waits for the program to end; sets E2E_STATUS.
e2e_wait_exit() {
    local timeout=${1:-20}
    _e2e_ended() { ! e2e_running; }
    e2e_poll "$timeout" _e2e_ended || e2e_fail "the program still runs $timeout s later"
    wait "$E2E_PID"
    E2E_STATUS=$?
}

e2e_expect_exit() {  # STATUS [TIMEOUT]
    e2e_wait_exit "${2:-20}"
    [[ $E2E_STATUS == "$1" ]] || e2e_fail "exit status $E2E_STATUS, expected $1"
}

_e2e_died() {
    wait "$E2E_PID"
    e2e_fail "the program ended with status $? $1"
}

# --- windows ------------------------------------------------------------------

# _e2e_title_pattern TITLE: xdotool's --name pattern for exactly TITLE (the
# case may differ).
_e2e_title_pattern() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')"; }

# e2e_window_shown TITLE: status 0 when a visible window is named TITLE.
e2e_window_shown() {
    local id
    for id in $(xdotool search --onlyvisible --name "$(_e2e_title_pattern "$1")" 2>/dev/null); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]] && return 0
    done
    return 1
}

# e2e_find_window TITLE [TIMEOUT]: waits for exactly one visible window whose
# name is exactly TITLE; sets E2E_WID.
e2e_find_window() {
    local title=$1 timeout=${2:-30}
    # xdotool matches a case-insensitive extended regular expression: escape
    # it for the search, then compare the names exactly.
    local pattern
    pattern=$(_e2e_title_pattern "$title")
    local end=$(( $(_e2e_now_ms) + timeout * 1000 )) ids id matches
    while :; do
        matches=()
        ids=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null)
        for id in $ids; do
            [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$title" ]] && matches+=("$id")
        done
        if (( ${#matches[@]} == 1 )); then
            E2E_WID=${matches[0]}
            return 0
        fi
        (( ${#matches[@]} > 1 )) && e2e_fail "${#matches[@]} visible windows titled \"$title\""
        e2e_running || _e2e_died "before a window titled \"$title\" appeared"
        (( $(_e2e_now_ms) >= end )) && e2e_fail "no visible window titled \"$title\" within $timeout s"
        sleep 0.05
    done
}

# e2e_geometry WID: sets E2E_GEOMETRY to "X Y WIDTH HEIGHT" of the X window
# (without a window manager that is the client area).
e2e_geometry() {
    E2E_GEOMETRY=$(xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
        /^ *Width:/ {w = $2} /^ *Height:/ {h = $2}
        END {if (w != "") print x, y, w, h}')
    [[ -n $E2E_GEOMETRY ]]
}

# e2e_wait_geometry WID "X Y W H" | "W H" [TIMEOUT]: waits until the X window
# has that position and size (or only that size).
e2e_wait_geometry() {
    local wid=$1 want=$2 timeout=${3:-10}
    _e2e_geometry_is() {
        e2e_geometry "$wid" || return 1
        if [[ $want == *" "*" "*" "* ]]; then [[ $E2E_GEOMETRY == "$want" ]]
        else [[ ${E2E_GEOMETRY#* * } == "$want" ]]; fi
    }
    e2e_poll "$timeout" _e2e_geometry_is ||
        e2e_fail "X window is \"$E2E_GEOMETRY\" (x y width height), expected \"$want\""
}

# e2e_key WID KEY...: focuses the window (activates it, where a window
# manager runs) and types the keys (X key names).
e2e_key() {
    local wid=$1 focus=windowfocus
    shift
    [[ $E2E_DESKTOP == bare || $E2E_DESKTOP == sway ]] || focus=windowactivate
    timeout 10 xdotool "$focus" --sync "$wid" >/dev/null 2>&1 || e2e_fail "cannot focus window $wid"
    timeout 10 xdotool key "$@" >/dev/null 2>&1 || e2e_fail "xdotool key $* failed"
}

# e2e_xclose WID: asks the window to close as a window manager does
# (ICCCM WM_DELETE_WINDOW).
e2e_xclose() {
    e2e_tool xclose
    timeout 10 "$E2E_TOOL" "$1" || e2e_fail "xclose $1 failed"
}

# e2e_wait_icon WID SIZE...: waits until _NET_WM_ICON lists every SIZE (WxH).
e2e_wait_icon() {
    local wid=$1
    shift
    local sizes=("$@") listed=""
    _e2e_icons_listed() {
        listed=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr -d 'Icon() ' | paste -sd ' ')
        local s
        for s in "${sizes[@]}"; do [[ " $listed " == *" $s "* ]] || return 1; done
    }
    e2e_poll 10 _e2e_icons_listed || e2e_fail "window icon sizes are \"$listed\", expected ${sizes[*]}"
}

# e2e_expect_icon_group WID EXE GROUP: the window's _NET_WM_ICON shows the
# images of the icon group GROUP in EXE: for every image size in the group
# an X icon of that size equal to one of its images, pixel for pixel (ARGB,
# every fully transparent pixel counted as 0; shotcheck --window-icon).
e2e_expect_icon_group() {
    local wid=$1 exe=$2 group=$3 dir=$E2E_DIR/icon images checker why=""
    e2e_need_commands wrestool icotool xprop
    e2e_tool shotcheck
    checker=$E2E_TOOL
    mkdir -p "$dir"
    wrestool -x --type=14 --name="$group" "$exe" >"$dir/group.ico" 2>/dev/null && [[ -s $dir/group.ico ]] ||
        e2e_fail "$exe has no icon group \"$group\""
    icotool -x -o "$dir" "$dir/group.ico" || e2e_fail "icotool cannot read the icon group $group"
    images=("$dir"/*.png)
    [[ -e ${images[0]} ]] || e2e_fail "no images in the icon group $group"
    _e2e_icon_shown() {
        xprop -id "$wid" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON >"$dir/window.txt" 2>/dev/null
        why=$("$checker" --window-icon "$dir/window.txt" "${images[@]}" 2>&1)
    }
    e2e_poll 10 _e2e_icon_shown || e2e_fail "icon group $group: ${why#shotcheck: }; see $dir"
}

# --- screenshots --------------------------------------------------------------

# e2e_shot WID FILE: screenshot of the window (the part on the screen) as
# 8-bit RGB PNG. FILE is relative to the work folder unless absolute.
e2e_shot() {
    local file=$2
    [[ $file == /* ]] || file=$E2E_DIR/$file
    timeout 10 import -window "$1" "PNG24:$file" >/dev/null 2>&1
}

# _e2e_check_words CHECK [WORD...]: sets E2E_WORDS to a shotcheck check's
# words: CHECK is one string of words separated by spaces ("only @NAME --rect
# 0,0,640,46"), any further WORDs are taken as they are (a file name with
# spaces, say). @NAME names a colour list by its file name, looked up beside
# this file and then in E2E_DATA_DIR, so that no path (which may hold spaces)
# ever goes through the split.
_e2e_check_words() {
    local words=() word dir
    read -ra words <<<"$1"
    shift
    E2E_WORDS=()
    for word in "${words[@]}"; do
        if [[ $word == @* && $word != */* ]]; then
            for dir in "$E2E_SOURCE_DIR" "$E2E_DATA_DIR"; do
                [[ -f $dir/${word#@} ]] && { word=@$dir/${word#@}; break; }
            done
            [[ $word == */* ]] || e2e_fail "no colour list ${word#@} in $E2E_SOURCE_DIR or $E2E_DATA_DIR"
        fi
        E2E_WORDS+=("$word")
    done
    E2E_WORDS+=("$@")
}

# e2e_check FILE CHECK [WORD...]: a shotcheck check on a screenshot (words as
# for _e2e_check_words); fails with shotcheck's reason.
e2e_check() {
    local file=$1
    shift
    [[ $file == /* ]] || file=$E2E_DIR/$file
    e2e_tool shotcheck
    _e2e_check_words "$@"
    local why
    why=$("$E2E_TOOL" "$file" "${E2E_WORDS[@]}" 2>&1) || e2e_fail "screenshot $file: $why"
}

# e2e_holds FILE CHECK [WORD...]: status 0 when the shotcheck check holds on
# the screenshot, 1 when it does not (nothing printed).
e2e_holds() {
    local file=$1
    shift
    [[ $file == /* ]] || file=$E2E_DIR/$file
    e2e_tool shotcheck
    _e2e_check_words "$@"
    "$E2E_TOOL" "$file" "${E2E_WORDS[@]}" >/dev/null 2>&1
}

# e2e_wait_shot WID FILE TIMEOUT CHECK [WORD...]: takes screenshots until one
# passes the shotcheck check (e.g. the first frame has been drawn); the last
# one stays in FILE.
e2e_wait_shot() {
    local wid=$1 file=$2 timeout=$3
    shift 3
    [[ $file == /* ]] || file=$E2E_DIR/$file
    e2e_tool shotcheck
    _e2e_check_words "$@"
    local checker=$E2E_TOOL why="no screenshot could be taken" words=("${E2E_WORDS[@]}")
    _e2e_shot_passes() {
        e2e_running || _e2e_died "while waiting for a screenshot passing: ${words[*]}"
        e2e_shot "$wid" "$file" || return 1
        why=$("$checker" "$file" "${words[@]}" 2>&1)
    }
    e2e_poll "$timeout" _e2e_shot_passes || e2e_fail "no screenshot passed \"${words[*]}\" within $timeout s: $why"
}

# --- the Win32 helper (under this test's prefix) ------------------------------

# e2e_wm ARGS...: runs wmhelper.exe; its output (without CRs) in E2E_WM_OUT.
# Output goes through a file, never a pipe: Wine's own processes may inherit
# it and keep a pipe open.
# When Wine refuses the start itself (its start.exe says so, before wmhelper
# ran), the start is tried once more; nothing of the test is repeated.
e2e_wm() {
    local out=$E2E_DIR/wmhelper.out status try
    for try in 1 2; do
        timeout 30 wine "$E2E_WMHELPER" "$@" </dev/null >"$out" 2>>"$E2E_DIR/wmhelper.log"
        status=$?
        E2E_WM_OUT=$(tr -d '\r' <"$out")
        [[ $E2E_WM_OUT == *"ShellExecuteEx failed"* ]] || break
        e2e_log "Wine did not start wmhelper $1 ($(tail -n 1 <<<"$E2E_WM_OUT")); starting it again"
    done
    return $status
}

e2e_wm_rect() {  # TITLE: sets E2E_RECT to "X Y WIDTH HEIGHT" of GetWindowRect
    e2e_wm rect "$1" || e2e_fail "wmhelper rect \"$1\" failed: $(tail -n 1 "$E2E_DIR/wmhelper.log")"
    E2E_RECT=$E2E_WM_OUT
}

e2e_wm_screen() {  # sets E2E_SCREEN to "WIDTH HEIGHT" of GetSystemMetrics
    e2e_wm screen || e2e_fail "wmhelper screen failed"
    E2E_SCREEN=$E2E_WM_OUT
}

e2e_wm_class() {  # TITLE: sets E2E_CLASS to "STYLE NAME" of the window's class (style in hex)
    e2e_wm class "$1" || e2e_fail "wmhelper class \"$1\" failed: $(tail -n 1 "$E2E_DIR/wmhelper.log")"
    E2E_CLASS=$E2E_WM_OUT
}

# e2e_wine_resize WID TITLE CLIENT_W CLIENT_H: resizes a Wine program's
# window from outside, as a window manager does when the border is dragged:
# the X window gets the size. Wine 8 takes that size up by itself; Wine 10
# without a window manager keeps the Windows side at the size it asked for,
# so when the client area has not followed within 3 s the same size reaches
# the program the way Wine passes on a window manager's: SetWindowPos from
# outside (wmhelper size).
e2e_wine_resize() {
    timeout 10 xdotool windowsize "$1" "$3" "$4" >/dev/null 2>&1 || e2e_fail "xdotool windowsize failed"
    _e2e_client_is() { e2e_wm state "$1" && [[ $E2E_WM_OUT == "$2 $3 "* ]]; }
    e2e_poll 3 _e2e_client_is "$2" "$3" "$4" && return 0
    e2e_log "Wine did not take up the X window's new size: resizing through SetWindowPos"
    e2e_wm size "$2" "$3" "$4" || e2e_fail "wmhelper size \"$2\" $3 $4 failed"
}

e2e_wm_post() {  # TITLE MESSAGE WPARAM
    e2e_wm post "$1" "$2" "$3" || e2e_fail "wmhelper post \"$1\" $2 $3 failed"
}
