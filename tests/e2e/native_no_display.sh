#!/usr/bin/env bash
# A native program without a display ends at once with status 1 (its fb_open
# fails) and says so in one line of its own: with DISPLAY unset, and with
# DISPLAY naming a server that does not exist. In both SDL falls back to a
# headless video driver, which the window layer must treat as no display.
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
