#!/usr/bin/env bash
# A native program without a display ends at once with status 1 (its fb_open
# fails) and says so in one line of its own: with DISPLAY unset, and with
# DISPLAY naming a server that does not exist. In both SDL falls back to a
# headless video driver, which the window layer must treat as no display.
# Then an X server whose RandR outputs are all switched off (no monitor):
# SDL's own reason, "No available displays", is in the line.
#
#   native_no_display.sh --program NAME
source "$(dirname "$0")/lib.sh"

program=""
while (( $# )); do
    case $1 in
        --program) program=$2 ;;
        *) e2e_common_option "$@" ;;
    esac
    shift 2 || e2e_usage "$1 needs a value"
done
e2e_require program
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
e2e_start "$E2E_PROGRAM"
e2e_wait_exit 10
[[ $E2E_STATUS == 1 ]] || e2e_fail "no monitor: exit status $E2E_STATUS, expected 1"
output=$(<"$E2E_DIR/program.log")
[[ $output == "$program: no display found (none at DISPLAY=$DISPLAY: No available displays)" ]] ||
    e2e_fail "no monitor: the output is \"$output\", expected SDL's reason in one line"
