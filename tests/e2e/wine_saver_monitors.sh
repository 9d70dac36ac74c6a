#!/usr/bin/env bash
# An intro's .scr /s under Wine on two monitors side by side (Xorg's dummy
# driver, 1280 x 1024 and 800 x 600 beside it): one window over both, and on
# each monitor the frame at the largest whole factor that fits it, centred
# on black (2x at 0,32 on the first, 1x at 80,60 of the second). A key ends
# it with status 0.
#
#   wine_saver_monitors.sh [--arch x64|x86] --program NAME --title TITLE --colours LIST
#
# --colours: colours (shotcheck's "any" list) the frame shows from its start.
source "$(dirname "$0")/lib.sh"

e2e_options program= title= colours= -- "$@"
e2e_require program title colours

e2e_begin
e2e_monitors 1280x1024+800x600
e2e_wine_prefix
e2e_windows_exe "$program.scr"
e2e_start wine "$E2E_WMHELPER" run "Z:${E2E_EXE//\//\\}" /s
e2e_find_window "$title"
e2e_geometry "$E2E_WID" || e2e_fail "no geometry of window $E2E_WID"
e2e_expect_eq "the window (x y width height)" "$E2E_GEOMETRY" "0 0 2080 1024"
# The first monitor's picture, then the second's, each with its black
# around it (the window's part below the second monitor is on no monitor).
e2e_wait_shot "$E2E_WID" shot.png 20 "any $colours --rect 0,32,1280,960"
e2e_wait_shot "$E2E_WID" shot.png 20 "any $colours --rect 1360,60,640,480"
for black in 0,0,1280,32 0,992,1280,32 1280,0,800,60 1280,540,800,60 1280,60,80,480 2000,60,80,480; do
    e2e_check shot.png "black --rect $black"
done
e2e_key "$E2E_WID" space
e2e_expect_exit 0
e2e_log "one window over both monitors, the picture at 2x on the first and 1x on the second, centred"
