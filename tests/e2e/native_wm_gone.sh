#!/usr/bin/env bash
# A native program whose window manager ends (--desktop openbox|xfwm4; it
# is killed, as in a crash, and leaves its properties behind: the root
# window's _NET_SUPPORTING_WM_CHECK naming a window that is gone, the
# program's window still listing _NET_WM_STATE_FULLSCREEN) while the program
# is in the desktop's fullscreen:
#
# - the program knows at once: the window is back at its size and place;
# - F11 then makes the borderless cover of the bare server (the window
#   covers the screen, the frame at FACTOR x, centred, black around it) and
#   the zoom keys do nothing there; F11 again gives the window back;
# - the zoom keys size the window and centre it on the screen.
# Then Escape ends the program with status 0.
#
#   native_wm_gone.sh --program NAME --title TITLE --size WxH --screen WxHxD
#       --factor F [--ready "OP ARGS"] [--expect "OP ARGS"]... --desktop openbox|xfwm4
source "$(dirname "$0")/lib.sh"

program="" title="" size="" screen="" factor="" ready=nonblack expect=()
while (( $# )); do
    case $1 in
        --program) program=$2 ;;
        --title) title=$2 ;;
        --size) size=$2 ;;
        --screen) screen=$2 ;;
        --factor) factor=$2 ;;
        --ready) ready=$2 ;;
        --expect) expect+=("$2") ;;
        *) e2e_common_option "$@" ;;
    esac
    shift 2 || e2e_usage "$1 needs a value"
done
e2e_require program title size screen factor
[[ $factor =~ ^[1-9]$ && $E2E_DESKTOP != bare ]] || e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh
source "$E2E_SOURCE_DIR/fullscreen_checks.sh"
fullscreen_area 0 0 "$sw" "$sh" "$factor"

e2e_open_native "$program" "$screen" "$title" "$ready"
expect_window 1 start.png
place1=$placed
e2e_key "$E2E_WID" F11
expect_fullscreen f11.png
check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK)
e2e_desktop_kill
[[ $(xprop -root -notype _NET_SUPPORTING_WM_CHECK) == "$check" ]] ||
    e2e_fail "the killed window manager did not leave _NET_SUPPORTING_WM_CHECK behind"
[[ $(xprop -id "$E2E_WID" -notype _NET_WM_STATE) == *_NET_WM_STATE_FULLSCREEN* ]] ||
    e2e_fail "the killed window manager did not leave _NET_WM_STATE_FULLSCREEN behind"
expect_window 1 wm-gone.png $place1

e2e_key "$E2E_WID" F11
expect_fullscreen cover.png
expect_keys_ignored 2
e2e_key "$E2E_WID" F11
expect_window 1 cover-back.png $place1
e2e_key "$E2E_WID" 2
expect_window 2 zoom2.png $(( (sw - 2 * fw) >> 1 )) $(( (sh - 2 * fh) >> 1 ))
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
