#!/usr/bin/env bash
# A native program under a window manager that does not give the window the
# size it asks for: i3 (--wm i3), which keeps a tile's size whatever the
# program asks, or mutter on X (--wm mutter), which clamps a window to its
# work area (--most WxH: the largest client area it gives). After
# every zoom key the whole window shows the frame stretched over it, at
# whatever size the window manager left it, every frame anew: the picture at
# the window's factor in whole pixels, passing --ready and every --expect
# once shrunk to the frame's size, and nothing of an older picture left
# where the asked size would not have reached (two screenshots differ
# there). F11 then gives i3's fullscreen (the largest whole factor, centred,
# black around it) and F11 again the window; Escape ends with status 0.
#
#   native_wm_size.sh --program NAME --title TITLE --size WxH --screen WxHxD --keys "F F ..."
#       --wm i3|mutter [--most WxH] [--ready "OP ARGS"] [--expect "OP ARGS"]...
#
# Every size the window gets (i3's tile is the whole screen: no bar, no
# border) must be a whole multiple of the frame, so that the picture can be
# checked in whole pixels.
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= screen= keys= wm= most= ready=nonblack expect+ -- "$@"
e2e_require program title size screen keys wm
[[ $wm == i3 || ( $wm == mutter && -n $most ) ]] || e2e_usage "--wm is i3, or mutter with --most"
[[ $keys =~ ^[124\ ]+$ ]] || e2e_usage "--keys lists the keys 1, 2 and 4"
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh sd
source "$E2E_SOURCE_DIR/fullscreen_checks.sh"

e2e_begin
e2e_native "$program"
home=$E2E_DIR/home
mkdir -p "$home"
if [[ $wm == i3 ]]; then
    e2e_need_commands i3 setsid
    printf '%s\n' "# i3 config file (v4)" "default_border none" "focus_follows_mouse no" >"$E2E_DIR/i3.config"
    set -- i3 -c "$E2E_DIR/i3.config"
else
    e2e_need_commands mutter dbus-run-session setsid
    e2e_parse_size "$most" mw mh
    set -- dbus-run-session -- mutter --x11 --replace --sm-disable
fi
# open_desktop: this test's Xvfb at sw x sh, the window manager, the program
# and its window (E2E_WID) with a first picture.
open_desktop() {
    e2e_xvfb "${sw}x${sh}x$sd"
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
        NO_AT_BRIDGE=1 setsid "$@" </dev/null >"$E2E_DIR/desktop.log" 2>&1 &
    E2E_DESKTOP_PID=$!
    E2E_DESKTOP=$wm
    _wm_ready() {
        kill -0 "$E2E_DESKTOP_PID" 2>/dev/null || e2e_fail "$wm ended: $(tail -n 3 "$E2E_DIR/desktop.log")"
        [[ $(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id # 0x"* ]]
    }
    e2e_poll 30 _wm_ready || e2e_fail "$wm did not come up within 30 s"
    e2e_start "$E2E_PROGRAM"
    e2e_find_window "$title"
    e2e_wait_shot "$E2E_WID" first.png 20 nonblack
}
# frame_extents: sets fl fr ft fb to the frame mutter puts around the window.
frame_extents() {
    local v
    v=$(xprop -id "$E2E_WID" -notype _NET_FRAME_EXTENTS 2>/dev/null)
    [[ $v =~ =\ ([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+) ]] || return 1
    fl=${BASH_REMATCH[1]} fr=${BASH_REMATCH[2]} ft=${BASH_REMATCH[3]} fb=${BASH_REMATCH[4]}
}
open_desktop "$@"
if [[ $wm == mutter ]]; then
    # mutter keeps a window and its frame inside the screen: the largest
    # client area is the screen less the frame, whose height comes with
    # mutter's version (its title bar: 37 px in mutter 43, 39 in 48). Where
    # --screen does not give --most with this frame, the test starts again
    # on the screen that does.
    e2e_poll 10 frame_extents || e2e_fail "mutter gives the window no _NET_FRAME_EXTENTS"
    if (( sw - fl - fr != mw || sh - ft - fb != mh )); then
        e2e_log "mutter's frame is $fl $fr $ft $fb (left right top bottom): a largest client area of" \
            "${mw}x$mh needs a $(( mw + fl + fr ))x$(( mh + ft + fb )) screen, not ${sw}x$sh"
        sw=$(( mw + fl + fr )) sh=$(( mh + ft + fb ))
        e2e_key "$E2E_WID" Escape
        e2e_expect_exit 0
        e2e_desktop_kill
        kill "$E2E_XVFB_PID" && wait "$E2E_XVFB_PID"
        open_desktop "$@"
        e2e_poll 10 frame_extents || e2e_fail "mutter gives the window no _NET_FRAME_EXTENTS"
        (( sw - fl - fr == mw && sh - ft - fb == mh )) ||
            e2e_fail "mutter's frame changed to $fl $fr $ft $fb on a ${sw}x$sh screen"
    fi
fi
fullscreen_area 0 0 "$sw" "$sh" "$(( sw / fw < sh / fh ? sw / fw : sh / fh ))"

# expect_picture KEY W H: the window is W x H (a whole multiple of the
# frame), the frame at that factor over all of it, and, where the size KEY
# asked for is smaller, the rest changes from frame to frame.
expect_picture() {
    local key=$1 w=$2 h=$3 f=$(( $2 / fw )) aw=$(( $1 * fw )) ah=$(( $1 * fh )) rect
    (( f * fw == w && f * fh == h )) || e2e_fail "the window is ${w}x$h, not a whole multiple of the frame"
    e2e_wait_geometry "$E2E_WID" "$w $h" 20
    e2e_poll 20 _picture_passes "$E2E_WID" "key$key.png" "$f" 0 0 || e2e_fail "after key $key: $why"
    if (( aw < w )); then rect="$aw,0,$(( w - aw )),$h"; elif (( ah < h )); then rect="0,$ah,$w,$(( h - ah ))"; else return 0; fi
    e2e_shot "$E2E_WID" "key$key-a.png" || e2e_fail "no screenshot"
    e2e_wait_shot "$E2E_WID" "key$key-b.png" 10 differ "$E2E_DIR/key$key-a.png" --rect "$rect"
}

if [[ $wm == i3 ]]; then
    e2e_wait_geometry "$E2E_WID" "0 0 $sw $sh" 20
else
    e2e_wait_geometry "$E2E_WID" "$fw $fh" 20
fi
for key in $keys; do
    e2e_key "$E2E_WID" "$key"
    if [[ $wm == mutter ]]; then
        w=$(( key * fw < mw ? key * fw : mw )) h=$(( key * fh < mh ? key * fh : mh ))
    else
        w=$sw h=$sh
    fi
    expect_picture "$key" "$w" "$h"
done
tile="$w $h"

e2e_key "$E2E_WID" F11
expect_fullscreen f11.png
e2e_key "$E2E_WID" F11
e2e_wait_geometry "$E2E_WID" "$tile" 20
e2e_poll 20 _picture_passes "$E2E_WID" back.png "$(( w / fw ))" 0 0 || e2e_fail "back from fullscreen: $why"
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
