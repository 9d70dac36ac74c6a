#!/usr/bin/env bash
# The zoom keys of a native program under Xvfb: key F (1, 2 or 4) makes the
# window F x the frame's size (SDL sizes windows by their client area),
# centred on the screen by halving, and the zoomed frame is repainted over
# the new area. Then a window manager's close ends the program with status
# 0: ICCCM WM_DELETE_WINDOW as one sends it (xclose), or, on a desktop,
# the window manager's own close (wmclose, _NET_CLOSE_WINDOW).
#
# On a desktop (--desktop) a window manager keeps the place asked for where
# the window with its frame fits well inside the screen (64 pixels of room
# on every side, more than any frame or panel takes), and places a larger
# one as it likes (inside its work area, or hanging off the screen): there
# only the size is checked.
#
#   native_zoom.sh --program NAME --title TITLE --size WxH --screen WxHxD
#       --keys "F F ..." [--ready "OP ARGS"] [--end xclose|wmclose] [--desktop bare|openbox|xfwm4]
#
# --ready (default "nonblack") tells the first frame; after a zoom that fits on
# the screen it must also hold right of the frame's width (so give it no
# --rect of its own).
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= screen= keys= ready=nonblack end=xclose -- "$@"
e2e_require program title size screen keys
[[ $keys =~ ^[124\ ]+$ ]] || e2e_usage "--keys lists the keys 1, 2 and 4"
[[ $end =~ ^(xclose|wmclose)$ ]] || e2e_usage "--end is xclose or wmclose"
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh

e2e_open_native "$program" "$screen" "$title" "$ready"
for f in $keys; do
    w=$(( f * fw )) h=$(( f * fh ))
    x=$(( (sw - w) >> 1 )) y=$(( (sh - h) >> 1 ))
    e2e_key "$E2E_WID" "$f"
    if [[ $E2E_DESKTOP == bare ]] || (( x >= 64 && y >= 64 && x + w + 64 <= sw && y + h + 64 <= sh )); then
        e2e_wait_geometry "$E2E_WID" "$x $y $w $h"
    else
        e2e_wait_geometry "$E2E_WID" "$w $h"
        read -r x y _ <<<"$E2E_GEOMETRY"
        e2e_log "zoom $f: placed at $x $y by the window manager"
    fi
    if (( f > 1 && x >= 0 && y >= 0 && x + w <= sw && y + h <= sh )); then
        e2e_wait_shot "$E2E_WID" "zoom$f.png" 10 "$ready" --rect "$fw,0,$(( w - fw )),$h"
    fi
done
case $end in
    xclose) e2e_xclose "$E2E_WID" ;;
    wmclose) e2e_wm_close "$E2E_WID" ;;
esac
e2e_expect_exit 0
