#!/usr/bin/env bash
# A native program on the second of two monitors (an X server with two RandR
# outputs side by side, which SDL sees as two displays; no window manager):
# moved there, the zoom keys size the window and centre it on that monitor
# (its origin and size), and F11 makes the borderless cover of that monitor
# alone, the frame at the largest whole factor that fits it, centred, black
# around it; F11 again gives the window back there. Then Escape ends it with
# status 0.
#
# On a desktop (--desktop) the window is moved through the window manager
# and F11 gives the desktop's fullscreen, whose place is the window
# manager's choice: openbox and xfwm4 both cover the window's own monitor
# (RandR monitors), and keep the zoomed window where the program centred it.
#
#   native_monitors.sh --program NAME --title TITLE --size WxH --monitors WxH+WxH
#       --keys "F F ..." [--ready "OP ARGS"] [--expect "OP ARGS"]... [--desktop bare|openbox|xfwm4]
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= monitors= keys= ready=nonblack expect+ -- "$@"
e2e_require program title size monitors keys
[[ $monitors =~ ^[0-9]+x[0-9]+\+[0-9]+x[0-9]+$ && $keys =~ ^[124\ ]+$ ]] || e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "${monitors%+*}" w1 h1
e2e_parse_size "${monitors#*+}" w2 h2
factor=$(( w2 / fw < h2 / fh ? w2 / fw : h2 / fh ))
source "$E2E_SOURCE_DIR/fullscreen_checks.sh"
fullscreen_area "$w1" 0 "$w2" "$h2" "$factor"

e2e_open_native "$program" "$monitors" "$title" "$ready"
if [[ $E2E_DESKTOP == bare ]]; then
    timeout 10 xdotool windowmove "$E2E_WID" $(( w1 + 10 )) 10 || e2e_fail "xdotool windowmove failed"
    e2e_wait_geometry "$E2E_WID" "$(( w1 + 10 )) 10 $fw $fh"
else
    # Through the window manager, as a drag does; the frame at w1 + 100, 100.
    timeout 10 wmctrl -i -r "$E2E_WID" -e 0,$(( w1 + 100 )),100,-1,-1 || e2e_fail "wmctrl -e failed"
    _on_second() { e2e_geometry "$E2E_WID" && read -r x _ <<<"$E2E_GEOMETRY" && (( x > w1 )); }
    e2e_poll 20 _on_second || e2e_fail "the window did not move to the second monitor: \"$E2E_GEOMETRY\""
fi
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
