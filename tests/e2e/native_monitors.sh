#!/usr/bin/env bash
# A native program on the second of two monitors (an X server with two RandR
# outputs side by side, which SDL sees as two displays; no window manager):
# moved there, the zoom keys size the window and centre it on that monitor
# (its origin and size), and F11 makes the borderless cover of that monitor
# alone, the frame at the largest whole factor that fits it, centred, black
# around it; F11 again gives the window back there. Then Escape ends it with
# status 0.
#
#   native_monitors.sh --program NAME --title TITLE --size WxH --monitors WxH+WxH
#       --keys "F F ..." [--ready "OP ARGS"] [--expect "OP ARGS"]...
source "$(dirname "$0")/lib.sh"

program="" title="" size="" monitors="" keys="" ready=nonblack expect=()
while (( $# )); do
    case $1 in
        --program) program=$2 ;;
        --title) title=$2 ;;
        --size) size=$2 ;;
        --monitors) monitors=$2 ;;
        --keys) keys=$2 ;;
        --ready) ready=$2 ;;
        --expect) expect+=("$2") ;;
        *) e2e_common_option "$@" ;;
    esac
    shift 2 || e2e_usage "$1 needs a value"
done
e2e_require program title size monitors keys
[[ $monitors =~ ^[0-9]+x[0-9]+\+[0-9]+x[0-9]+$ && $keys =~ ^[124\ ]+$ ]] || e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "${monitors%+*}" w1 h1
e2e_parse_size "${monitors#*+}" w2 h2
factor=$(( w2 / fw < h2 / fh ? w2 / fw : h2 / fh ))
source "$E2E_SOURCE_DIR/fullscreen_checks.sh"
fullscreen_area "$w1" 0 "$w2" "$h2" "$factor"

e2e_open_native "$program" "$monitors" "$title" "$ready"
timeout 10 xdotool windowmove "$E2E_WID" $(( w1 + 10 )) 10 || e2e_fail "xdotool windowmove failed"
e2e_wait_geometry "$E2E_WID" "$(( w1 + 10 )) 10 $fw $fh"
for f in $keys; do
    e2e_key "$E2E_WID" "$f"
    expect_window "$f" "zoom$f.png" $(( w1 + ((w2 - f * fw) >> 1) )) $(( (h2 - f * fh) >> 1 ))
done
place=$placed
e2e_key "$E2E_WID" F11
expect_fullscreen f11.png
e2e_key "$E2E_WID" F11
expect_window "$f" f11-back.png $place
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
