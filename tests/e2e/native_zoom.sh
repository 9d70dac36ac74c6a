#!/usr/bin/env bash
# The zoom keys of a native program under Xvfb: key F (1, 2 or 4) makes the
# window F x the frame's size (SDL sizes windows by their client area),
# centred on the screen by halving, and the zoomed frame is repainted over
# the new area. Then a window manager's close (ICCCM WM_DELETE_WINDOW) ends
# the program with status 0.
#
#   native_zoom.sh --program NAME --title TITLE --size WxH --screen WxHxD
#       --keys "F F ..." [--ready "OP ARGS"]
#
# --ready (default "nonblack") tells the first frame; after a zoom that fits on
# the screen it must also hold right of the frame's width (so give it no
# --rect of its own).
source "$(dirname "$0")/lib.sh"

ready=nonblack
e2e_options program! title! size! screen! keys! ready -- "$@"
[[ $keys =~ ^[124\ ]+$ ]] || e2e_usage "--keys lists the keys 1, 2 and 4"
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh

e2e_begin
e2e_native "$program"
e2e_xvfb "$screen"
e2e_start "$E2E_PROGRAM"
e2e_find_window "$title"
e2e_wait_shot "$E2E_WID" first.png 20 "$ready"
for f in $keys; do
    w=$(( f * fw )) h=$(( f * fh ))
    x=$(( (sw - w) >> 1 )) y=$(( (sh - h) >> 1 ))
    e2e_key "$E2E_WID" "$f"
    e2e_wait_geometry "$E2E_WID" "$x $y $w $h"
    if (( f > 1 && x >= 0 && y >= 0 )); then
        e2e_wait_shot "$E2E_WID" "zoom$f.png" 10 "$ready" --rect "$fw,0,$(( w - fw )),$h"
    fi
done
e2e_xclose "$E2E_WID"
e2e_expect_exit 0
