#!/usr/bin/env bash
# Fullscreen of a native program under Xvfb, on the bare server or on a
# desktop (--desktop: a window manager with a panel). F11 and Alt+Enter each
# make the window cover the whole screen, above any panel (the screenshot is
# of the whole screen), showing the frame at FACTOR x in whole pixels (every
# FACTOR x FACTOR block one colour), centred by halving, black around it.
# Toggling back restores the window as it was, zoom and place included, with
# the frame stretched over it; the zoom keys do nothing to the fullscreen
# window. Finally the chosen way of ending it, from fullscreen, gives status
# 0: Escape, WM_DELETE_WINDOW (xclose) or the window manager's close
# (wmclose, _NET_CLOSE_WINDOW).
#
# On the bare server every zoomed window is centred by halving; a window
# manager places windows as it likes (inside its work area, the frame's
# top-left where the program asked for the client's), so there the size is
# checked and the place must be the one the window had before fullscreen.
#
#   native_fullscreen.sh --program NAME --title TITLE --size WxH --screen WxHxD
#       --factor F [--ready "OP ARGS"] [--expect "OP ARGS"]... [--end escape|xclose|wmclose]
#       [--desktop bare|openbox|xfwm4]
#
# --ready (default "nonblack") tells the first frame. At every step the
# picture, shrunk back to the frame's size, must pass --ready and every
# --expect together on one screenshot; they are waited for, so they may be
# checks that hold only from some frame on.
#
# The sequence: zoom 2, F11, F11 (back zoomed), zoom 1, Alt+Enter, key 4 (no
# effect), Alt+Enter (back at 1 x, not 4 x), F11, then the end.
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= screen= factor= ready=nonblack expect+ end=escape -- "$@"
e2e_require program title size screen factor
[[ $factor =~ ^[1-9]$ && $end =~ ^(escape|xclose|wmclose)$ ]] || e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh

source "$E2E_SOURCE_DIR/fullscreen_checks.sh"
fullscreen_area 0 0 "$sw" "$sh" "$factor"

e2e_open_native "$program" "$screen" "$title" "$ready"
if [[ $E2E_DESKTOP == bare ]]; then
    e2e_wait_geometry "$E2E_WID" "$(( (sw - fw) >> 1 )) $(( (sh - fh) >> 1 )) $fw $fh"
else
    e2e_wait_geometry "$E2E_WID" "$fw $fh"
fi
# On the bare server every window is centred by halving.
expect_window_here() {  # ZOOM SHOT [X Y]
    if (( $# == 2 )) && [[ $E2E_DESKTOP == bare ]]; then
        expect_window "$1" "$2" $(( (sw - $1 * fw) >> 1 )) $(( (sh - $1 * fh) >> 1 ))
    else
        expect_window "$@"
    fi
}

e2e_key "$E2E_WID" 2
expect_window_here 2 zoom2.png
place2=$placed
e2e_key "$E2E_WID" F11
expect_fullscreen f11.png
e2e_key "$E2E_WID" F11
expect_window 2 f11-back.png $place2
e2e_key "$E2E_WID" 1
expect_window_here 1 zoom1.png
place1=$placed
e2e_key "$E2E_WID" alt+Return
expect_fullscreen alt-enter.png
expect_keys_ignored 4
expect_fullscreen zoom4-in-fullscreen.png
e2e_key "$E2E_WID" alt+Return
expect_window 1 alt-enter-back.png $place1
e2e_key "$E2E_WID" F11
expect_fullscreen before-end.png

case $end in
    escape) e2e_key "$E2E_WID" Escape ;;
    xclose) e2e_xclose "$E2E_WID" ;;
    wmclose) e2e_wm_close "$E2E_WID" ;;
esac
e2e_expect_exit 0
