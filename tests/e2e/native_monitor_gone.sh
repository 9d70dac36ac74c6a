#!/usr/bin/env bash
# A monitor switched off and on again (RandR, xrandr --output DUMMY1 --off)
# under a native program on two monitors side by side (Xorg's dummy driver).
# SDL 2.26 keeps listing the monitor that went and says nothing; the program
# reads the monitors itself:
# - fullscreen on the second monitor when it goes: the borderless cover
#   moves to the first (on a desktop, --desktop, the window manager moves its
#   fullscreen there), the frame at the largest whole factor that fits it,
#   centred, black around it;
# - F11 while it is off: the window back at its size, centred on the first
#   monitor (its place was on the one that went); F11 again covers the
#   first, and F11 gives the window back there;
# - key 2 while it is off: the window zoomed, centred on the first;
# - the monitor back on: the window stays where it is, and F11 covers the
#   monitor it is on.
# Then Escape ends it with status 0.
#
#   native_monitor_gone.sh --program NAME --title TITLE --size WxH --monitors WxH+WxH
#       [--ready "OP ARGS"] [--expect "OP ARGS"]... [--desktop bare|openbox|xfwm4]
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= monitors= ready=nonblack expect+ -- "$@"
e2e_require program title size monitors
[[ $monitors =~ ^[0-9]+x[0-9]+\+[0-9]+x[0-9]+$ ]] || e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "${monitors%+*}" w1 h1
e2e_parse_size "${monitors#*+}" w2 h2
source "$E2E_SOURCE_DIR/fullscreen_checks.sh"
on_first() { fullscreen_area 0 0 "$w1" "$h1" $(( w1 / fw < h1 / fh ? w1 / fw : h1 / fh )); }
on_second() { fullscreen_area "$w1" 0 "$w2" "$h2" $(( w2 / fw < h2 / fh ? w2 / fw : h2 / fh )); }

e2e_open_native "$program" "$monitors" "$title" "$ready"
if [[ $E2E_DESKTOP == bare ]]; then
    timeout 10 xdotool windowmove "$E2E_WID" $(( w1 + 100 )) 100 || e2e_fail "xdotool windowmove failed"
    e2e_wait_geometry "$E2E_WID" "$(( w1 + 100 )) 100 $fw $fh"
else
    # Through the window manager, as a drag does.
    timeout 10 wmctrl -i -r "$E2E_WID" -e 0,$(( w1 + 100 )),100,-1,-1 || e2e_fail "wmctrl -e failed"
    _moved() { e2e_geometry "$E2E_WID" && read -r x _ <<<"$E2E_GEOMETRY" && (( x > w1 )); }
    e2e_poll 20 _moved || e2e_fail "the window did not move to the second monitor: \"$E2E_GEOMETRY\""
fi
on_second
e2e_key "$E2E_WID" F11
expect_fullscreen f11-second.png

timeout 10 xrandr --output DUMMY1 --off || e2e_fail "xrandr cannot switch DUMMY1 off"
on_first
expect_fullscreen off-cover.png
e2e_key "$E2E_WID" F11
centre1="$(( (w1 - fw) >> 1 )) $(( (h1 - fh) >> 1 ))"
expect_window 1 off-back.png $centre1
e2e_key "$E2E_WID" F11
expect_fullscreen off-f11.png
e2e_key "$E2E_WID" F11
expect_window 1 off-f11-back.png $centre1
e2e_key "$E2E_WID" 2
expect_window 2 off-zoom2.png $(( (w1 - 2 * fw) >> 1 )) $(( (h1 - 2 * fh) >> 1 ))
zoomed=$placed

timeout 10 xrandr --output DUMMY1 --mode m1 --pos "${w1}x0" || e2e_fail "xrandr cannot switch DUMMY1 on"
sleep 1
expect_window 2 on-again.png $zoomed
e2e_key "$E2E_WID" F11
expect_fullscreen on-f11.png
e2e_key "$E2E_WID" F11
expect_window 2 on-f11-back.png $zoomed
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
