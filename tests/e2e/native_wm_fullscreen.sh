#!/usr/bin/env bash
# The window manager's own fullscreen of a native program on a desktop
# (--desktop openbox|xfwm4), as a user gets it with the desktop's key or
# menu (wmctrl -b add,fullscreen: _NET_WM_STATE_FULLSCREEN asked of the
# window manager), and the window manager ending the program's fullscreen:
#
# - In the window manager's fullscreen the picture is at FACTOR x in whole
#   pixels, centred, black around it; the zoom keys do nothing; F11 leaves,
#   and the window manager gives the window back its size and place.
# - After F11, the window manager ends fullscreen (wmctrl -b
#   remove,fullscreen): the window is back at its size and place, the zoom
#   keys work, and the first F11 enters fullscreen again.
# - A move right after leaving fullscreen (0.6 s after F11, through the
#   window manager, as a drag of the title bar) is kept, 4 s later too.
#
# --killed: instead, the window manager ends (it is killed, as in a crash,
# and leaves its properties behind: the root window's
# _NET_SUPPORTING_WM_CHECK naming a window that is gone, the program's window
# still listing _NET_WM_STATE_FULLSCREEN) while the program is in the
# desktop's fullscreen:
# - the program knows at once: the window is back at its size and place;
# - F11 then makes the borderless cover of the bare server (the window
#   covers the screen, the frame at FACTOR x, centred, black around it) and
#   the zoom keys do nothing there; F11 again gives the window back;
# - the zoom keys size the window and centre it on the screen.
#
# Then Escape ends the program with status 0.
#
#   native_wm_fullscreen.sh --program NAME --title TITLE --size WxH --screen WxHxD
#       --factor F [--ready "OP ARGS"] [--expect "OP ARGS"]... [--killed] --desktop openbox|xfwm4
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= screen= factor= ready=nonblack expect+ killed! -- "$@"
e2e_require program title size screen factor
[[ $factor =~ ^[1-9]$ && $E2E_DESKTOP != bare ]] || e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh
source "$E2E_SOURCE_DIR/fullscreen_checks.sh"
fullscreen_area 0 0 "$sw" "$sh" "$factor"

wm_state() {  # add|remove
    timeout 10 wmctrl -i -r "$E2E_WID" -b "$1,fullscreen" || e2e_fail "wmctrl -b $1,fullscreen failed"
}

e2e_open_native "$program" "$screen" "$title" "$ready"
expect_window 1 start.png
place1=$placed

if [[ -n $killed ]]; then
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
    exit 0
fi

# The window manager's own fullscreen, and F11 out of it.
wm_state add
expect_fullscreen wm-fullscreen.png
expect_keys_ignored 2
expect_fullscreen wm-fullscreen-key2.png
e2e_key "$E2E_WID" F11
expect_window 1 wm-fullscreen-f11.png $place1

# Ours, ended by the window manager: back, and everything works again.
e2e_key "$E2E_WID" F11
expect_fullscreen f11.png
wm_state remove
expect_window 1 wm-ended.png $place1
e2e_key "$E2E_WID" 2
expect_window 2 wm-ended-zoom2.png
place2=$placed
e2e_key "$E2E_WID" F11
expect_fullscreen wm-ended-f11.png
e2e_key "$E2E_WID" F11
expect_window 2 wm-ended-f11-back.png $place2

# The user's move right after leaving fullscreen stays.
e2e_key "$E2E_WID" 1
expect_window 1 move-zoom1.png
place1=$placed
e2e_key "$E2E_WID" F11
expect_fullscreen move-f11.png
e2e_key "$E2E_WID" F11
sleep 0.6
timeout 10 wmctrl -i -r "$E2E_WID" -e 0,100,100,-1,-1 || e2e_fail "wmctrl -e failed"
# Where the window manager puts the client for a frame at 100,100: once
# the window has left its old place and held still for half a second.
_moved() {
    e2e_geometry "$E2E_WID" && [[ $E2E_GEOMETRY != "$place1 "* && $E2E_GEOMETRY == *" $fw $fh" ]] || return 1
    local before=$E2E_GEOMETRY
    sleep 0.5
    e2e_geometry "$E2E_WID" && [[ $E2E_GEOMETRY == "$before" ]]
}
e2e_poll 20 _moved || e2e_fail "the window did not move to 100,100: \"$E2E_GEOMETRY\""
moved=$E2E_GEOMETRY
read -r mx my _ <<<"$moved"
(( mx >= 100 && mx < 140 && my >= 100 && my < 160 )) || e2e_fail "the window moved to \"$moved\", not near 100,100"
sleep 4
e2e_geometry "$E2E_WID"
e2e_expect_eq "window 4 s after the move" "$E2E_GEOMETRY" "$moved"

e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
