#!/usr/bin/env bash
# An intro's window under Wine through the moments a window layer gets wrong,
# one program run:
#
#   WM_PAINT before the first frame   a probe winmm.dll (tests/support/win32/
#       winmm_probe.c, loaded beside a copy of the .exe through
#       WINEDLLOVERRIDES=winmm=n,b) sends WM_PAINT from inside the program at
#       its first timeGetTime, after fb_open and before the first frame: it
#       must return 0 and leave the whole client area marked for painting;
#       the same probe once frames are shown must return 0 and validate it
#   minimise and restore   SC_MINIMIZE: the client area becomes 0 x 0 and
#       the program runs on, painting onto nothing; SC_RESTORE: the window at
#       its place and size again, and the picture moves again
#   resize by the border   the X window resized from outside, as a window
#       manager does when the user drags the border: the client area follows
#       and the frame is stretched over all of it; then "Zoom 1 x 1" brings
#       back the size and place at open
#   maximise   SC_MAXIMIZE: a client area larger than the frame both ways,
#       and the frame stretched over it (--stretched: a check that holds on
#       the top-left of the maximised picture, which Wine shows in an X window
#       that keeps its size without a window manager, and not on the frame
#       at zoom 1); then "Zoom 1 x 1" brings back the size and place at open
#   then Escape ends it with status 0.
#
#   wine_window_faults.sh [--arch x64|x86] --exe NAME.exe --title TITLE --size WxH
#       --ready "OP ARGS" --stretched "OP ARGS" [--screen WxHxD]
#
# --ready tells that a frame is on screen (see wine_zoom.sh); after the resize
# it must also hold right of the frame's width, which only a stretched repaint
# fills.
source "$(dirname "$0")/lib.sh"

e2e_options exe= title= size= ready= stretched= screen=1600x1200x24 -- "$@"
e2e_require exe title size ready stretched
e2e_parse_size "$size" fw fh

e2e_begin
e2e_windows_exe "$exe"
program=$E2E_EXE
e2e_windows_test_file winmm_probe/winmm.dll
probe=$E2E_EXE
e2e_xvfb "$screen"
e2e_wine_prefix
run=$E2E_DIR/run
mkdir -p "$run" && cp "$program" "$probe" "$run/" || e2e_fail "cannot copy $exe and the probe to $run"
probe_log=$E2E_DIR/probe.log
e2e_start env WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winmm=n,b" WINMM_PROBE_LOG="Z:$probe_log" \
    "${E2E_NO_ASLR[@]}" wine "$run/$exe"
e2e_find_window "$title"
e2e_wait_shot "$E2E_WID" first.png 20 "$ready"
e2e_tool shotcheck
shotcheck=$E2E_TOOL

# --- WM_PAINT before the first frame ------------------------------------------
_probed() { [[ $(wc -l <"$probe_log" 2>/dev/null) == 2 ]]; }
e2e_poll 10 _probed || e2e_fail "the winmm probe did not report twice: \"$(paste -sd '|' "$probe_log" 2>/dev/null)\""
e2e_expect_eq "WM_PAINT before the first frame (result, update region after it)" \
    "$(sed -n 1p "$probe_log" | tr -d '\r')" "before-frame paint 0 region $fw $fh"
e2e_expect_eq "WM_PAINT once frames are shown" "$(sed -n 2p "$probe_log" | tr -d '\r')" "after-frame paint 0 region empty"

e2e_wm_rect "$title"
opened=$E2E_RECT
state_is() {  # "CLIENT_W CLIENT_H ICONIC ZOOMED": the window's state is that
    e2e_wm state "$title" && [[ $E2E_WM_OUT == "$1" ]]
}
zoom_back() {  # WHAT: "Zoom 1 x 1" restores the rectangle at open and the X window's size
    e2e_wm_post "$title" 274 1025
    _unzoomed() { e2e_wm_rect "$title" && [[ $E2E_RECT == "$opened" ]]; }
    e2e_poll 10 _unzoomed || e2e_fail "$1, then zoom 1: window rectangle \"$E2E_RECT\", expected \"$opened\" (at open)"
    e2e_wait_geometry "$E2E_WID" "$fw $fh"
}

# --- minimise and restore -----------------------------------------------------
e2e_wm_post "$title" 274 61472  # SC_MINIMIZE
e2e_poll 10 state_is "0 0 1 0" || e2e_fail "minimised: state \"$E2E_WM_OUT\", expected \"0 0 1 0\" (client 0 x 0, iconic)"
# The program must run on while about 60 frames go to the 0 x 0 client
# area (nothing to poll for: a crash is what this waits for).
sleep 1
e2e_running || _e2e_died "while minimised"
e2e_wm_post "$title" 274 61728  # SC_RESTORE
e2e_poll 10 state_is "$fw $fh 0 0" || e2e_fail "restored: state \"$E2E_WM_OUT\", expected \"$fw $fh 0 0\""
e2e_wm_rect "$title"
e2e_expect_eq "window rectangle after restore" "$E2E_RECT" "$opened"
e2e_wait_shot "$E2E_WID" restored.png 10 "$ready"
e2e_wait_shot "$E2E_WID" restored_later.png 10 differ "$E2E_DIR/restored.png"

# --- resized by the border ----------------------------------------------------
rw=$(( fw + 360 )) rh=$(( fh + 220 ))
e2e_wine_resize "$E2E_WID" "$title" "$rw" "$rh"
e2e_poll 10 state_is "$rw $rh 0 0" || e2e_fail "resized: state \"$E2E_WM_OUT\", expected \"$rw $rh 0 0\""
e2e_wait_shot "$E2E_WID" resized.png 10 "$ready" --rect "$fw,0,$(( rw - fw )),$rh"
zoom_back "resized to ${rw}x$rh"
e2e_wait_shot "$E2E_WID" resized_zoom1.png 10 "$ready"

# --- maximised ------------------------------------------------------------------
e2e_holds first.png "$stretched" &&
    e2e_fail "--stretched \"$stretched\" holds on the frame at zoom 1 too: it cannot tell a stretched paint"
e2e_wm_post "$title" 274 61488  # SC_MAXIMIZE
_maximised() {
    e2e_wm state "$title" || return 1
    local w h iconic zoomed
    read -r w h iconic zoomed <<<"$E2E_WM_OUT"
    (( w > fw && h > fh && iconic == 0 && zoomed == 1 ))
}
e2e_poll 10 _maximised || e2e_fail "maximised: state \"$E2E_WM_OUT\", expected a client area larger than ${fw}x$fh, zoomed"
e2e_log "maximised: client area and state $E2E_WM_OUT"
e2e_wait_shot "$E2E_WID" maximised.png 10 "$stretched"
zoom_back "maximised"
_unstretched() {
    e2e_shot "$E2E_WID" maximised_zoom1.png || return 1
    e2e_holds maximised_zoom1.png "$ready" && ! e2e_holds maximised_zoom1.png "$stretched"
}
e2e_poll 10 _unstretched || e2e_fail "after maximise and zoom 1 the frame is not shown at its size again"

e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
