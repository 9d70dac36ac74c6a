#!/usr/bin/env bash
# A native program without a display ends at once with status 1 (its fb_open
# fails) and says so in one line of its own: with DISPLAY unset, and with
# DISPLAY naming a server that does not exist. In both SDL falls back to a
# headless video driver, which the window layer must treat as no display.
# Then an X server whose RandR outputs are all switched off (no monitor).
# The X screen is still there, and what happens depends on SDL: one that
# takes its displays from RandR only finds none, and the program ends with
# status 1 and SDL's own reason ("No available displays") in the line; one
# that falls back to the X screen itself (Debian 13's does) opens the window
# there, as any X client's, and the program must then really draw: once a
# monitor is back, the window shows its frames (a first frame passing
# --ready, the picture moving on, at the frame's size), and Escape ends it
# with status 0, nothing said.
#
#   native_no_display.sh --program NAME --title TITLE --size WxH [--ready "OP ARGS"]
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= ready=nonblack -- "$@"
e2e_require program title size
e2e_parse_size "$size" fw fh
e2e_begin
e2e_native "$program"

# A display number no X server has: servers here take the lowest free
# numbers (Xvfb -displayfd), so a free one far above them stays free.
for (( n = 50000 + RANDOM % 10000; ; n++ )); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break
done
unused=:$n

for case in "unset" "$unused"; do
    if [[ $case == unset ]]; then
        e2e_start env -u DISPLAY -u WAYLAND_DISPLAY "$E2E_PROGRAM"
    else
        e2e_start env -u WAYLAND_DISPLAY DISPLAY="$case" "$E2E_PROGRAM"
    fi
    e2e_wait_exit 10
    [[ $E2E_STATUS == 1 ]] || e2e_fail "DISPLAY $case: exit status $E2E_STATUS, expected 1"
    output=$(<"$E2E_DIR/program.log")
    [[ $output == "$program: no display found"* && $output != *$'\n'* ]] ||
        e2e_fail "DISPLAY $case: the output is \"$output\", expected one line \"$program: no display found ...\""
done

# An X server with no monitor: both outputs of e2e_monitors switched off.
e2e_monitors 640x480+640x480
timeout 10 xrandr --output DUMMY0 --off --output DUMMY1 --off || e2e_fail "xrandr cannot switch the outputs off"
e2e_need_commands xdotool
e2e_start "$E2E_PROGRAM"
# Whichever comes first: the program's end, or its window.
_ended_or_shown() { ! e2e_running || e2e_window_shown "$title"; }
e2e_poll 20 _ended_or_shown || e2e_fail "no monitor: neither an end nor a window titled \"$title\" within 20 s"
if ! e2e_running; then
    e2e_wait_exit 10
    [[ $E2E_STATUS == 1 ]] || e2e_fail "no monitor: exit status $E2E_STATUS, expected 1"
    output=$(<"$E2E_DIR/program.log")
    [[ $output == "$program: no display found (none at DISPLAY=$DISPLAY: No available displays)" ]] ||
        e2e_fail "no monitor: the output is \"$output\", expected SDL's reason in one line"
    e2e_log "no monitor: SDL found no display: \"$output\""
    exit 0
fi
# The X screen without a monitor is RandR's smallest (64 x 64), the window
# centred on it. A monitor comes back and the window is moved onto it: the
# frames are there, and moving on.
e2e_find_window "$title"
e2e_wait_geometry "$E2E_WID" "$fw $fh"
timeout 10 xrandr --fb 640x480 --output DUMMY0 --mode m0 --pos 0x0 || e2e_fail "xrandr cannot switch DUMMY0 on"
timeout 10 xdotool windowmove --sync "$E2E_WID" 0 0 >/dev/null || e2e_fail "xdotool cannot move the window"
e2e_wait_shot "$E2E_WID" no-monitor.png 20 "$ready"
e2e_wait_shot "$E2E_WID" no-monitor-later.png 20 differ "$E2E_DIR/no-monitor.png"
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
[[ ! -s $E2E_DIR/program.log ]] || e2e_fail "no monitor: the program said \"$(<"$E2E_DIR/program.log")\""
e2e_log "no monitor: SDL took the X screen as its display; the window showed its frames"
