#!/usr/bin/env bash
# The system-menu zoom of a Windows program under Wine: each factor is posted
# as WM_SYSCOMMAND (1024 + factor) by wmhelper, and the outer window must
# become factor x its size at open, centred by halving, even where that is
# negative: x = (screen width - factor x W) >> 1 (GetWindowRect against
# GetSystemMetrics). The X window (the client area) must follow, and a zoomed
# window that fits on the screen is repainted over its new area. Then WM_CLOSE
# ends the program with status 0.
#
#   wine_zoom.sh [--arch x64|x86] --exe NAME.exe --title TITLE --size WxH --screen WxHxD
#       --zooms "F F ..." [--ready "OP ARGS"]
#
# --ready (default "nonblack") tells the first frame; after a zoom it must also
# hold in the part of the client area right of the frame's width, which only a
# stretched repaint can fill (so give it no --rect of its own).
#
# Windows limits a window to a little more than the screen (Wine: the screen
# size + 12); where factor x W is larger than the screen, the size is only
# checked to cover the screen and not to exceed factor x W.
source "$(dirname "$0")/lib.sh"

e2e_options exe= title= size= screen= zooms= ready=nonblack -- "$@"
e2e_require exe title size screen zooms
[[ $zooms =~ ^[124\ ]+$ ]] || e2e_usage "--zooms lists factors 1, 2 and 4"
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh

e2e_begin
e2e_xvfb "$screen"
e2e_start_wine "$exe"
e2e_find_window "$title"
e2e_wait_shot "$E2E_WID" first.png 20 "$ready"

# Zoom 1 as opened: the outer size W x H and the client's offset inside it.
e2e_wm_rect "$title"
read -r x0 y0 W H <<<"$E2E_RECT"
e2e_geometry "$E2E_WID"
read -r cx0 cy0 cw0 ch0 <<<"$E2E_GEOMETRY"
e2e_expect_eq "client area at open" "$cw0 $ch0" "$fw $fh"
left=$(( cx0 - x0 )) top=$(( cy0 - y0 ))

fits() {  # WANTED ACTUAL SCREEN: exact, or clamped by the system but covering the screen
    (( $2 == $1 )) || (( $1 > $3 && $2 >= $3 && $2 <= $1 ))
}

for f in $zooms; do
    want_x=$(( (sw - f * W) >> 1 )) want_y=$(( (sh - f * H) >> 1 ))
    e2e_wm_post "$title" 274 $(( 1024 + f ))  # WM_SYSCOMMAND, "Zoom f x f"
    _zoomed() {
        e2e_wm_rect "$title"
        read -r x y w h <<<"$E2E_RECT"
        (( x == want_x && y == want_y )) && fits $(( f * W )) "$w" "$sw" && fits $(( f * H )) "$h" "$sh"
    }
    e2e_poll 15 _zoomed ||
        e2e_fail "zoom $f: window rectangle \"$E2E_RECT\", expected $want_x $want_y $(( f * W )) $(( f * H ))" \
                 "(zoom 1 was $x0 $y0 $W $H on a ${sw}x$sh screen)"
    e2e_log "zoom $f: window rectangle $E2E_RECT"
    # The X window is the client area: the outer rectangle less border and caption.
    e2e_wait_geometry "$E2E_WID" "$(( x + left )) $(( y + top )) $(( w - (W - fw) )) $(( h - (H - fh) ))"
    if (( f > 1 && x >= 0 && y >= 0 && x + w <= sw && y + h <= sh )); then
        cw=$(( w - (W - fw) )) ch=$(( h - (H - fh) ))
        e2e_wait_shot "$E2E_WID" "zoom$f.png" 10 "$ready" --rect "$fw,0,$(( cw - fw )),$ch"
    fi
done

e2e_wm_post "$title" 16 0  # WM_CLOSE
e2e_expect_exit 0
