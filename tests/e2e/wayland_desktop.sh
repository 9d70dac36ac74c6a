#!/usr/bin/env bash
# A native program under GNOME's or KDE's Wayland compositor, headless, as an
# ordinary user (e2e_mutter, e2e_kwin): through XWayland (SDL's default X11
# driver, --mode xwayland) or with SDL_VIDEODRIVER=wayland (--mode wayland).
# Pictures and keys go through the compositor's own interfaces (mutter: its
# ScreenCast and RemoteDesktop D-Bus services; KWin: ScreenShot2 and its
# fake input), as a user's would.
#
# The window appears, centred, at the frame's size, showing the frame at 1 x,
# and its picture moves on; F11 gives fullscreen with the frame at FACTOR x
# in whole pixels, centred, black around it, and F11 gives the window back
# where it was; the compositor's own fullscreen (mutter: its toggle-fullscreen
# key, set to Super+F; KWin: its "Window Fullscreen" shortcut) shows the same
# and F11 leaves it. Then the chosen end gives status 0: the compositor's
# close (mutter: Alt+F4; KWin: its "Window Close" shortcut) or Escape.
#
# Where the window's rectangle and fullscreen state come from: KWin, a KWin
# script (its client area and frame); mutter through XWayland, the X window;
# mutter with SDL's Wayland driver, nowhere (mutter tells clients nothing of
# other windows), so there the place and size are checked on the picture
# alone, on mutter's non-black background.
#
#   wayland_desktop.sh --compositor mutter|kwin --mode xwayland|wayland --program NAME --title TITLE
#       --size WxH [--screen WxH] [--factor F] [--ready "OP ARGS"] [--expect "OP ARGS"]... [--end close|escape]
source "$(dirname "$0")/lib.sh"

e2e_options compositor= mode= program= title= size= screen=1280x1024 factor=2 ready=nonblack expect+ end=close -- "$@"
e2e_require compositor mode program title size
[[ $compositor =~ ^(mutter|kwin)$ && $mode =~ ^(xwayland|wayland)$ && $end =~ ^(close|escape)$ &&
   $factor =~ ^[1-9]$ ]] || e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh
source "$E2E_SOURCE_DIR/fullscreen_checks.sh"
fullscreen_area 0 0 "$sw" "$sh" "$factor"

# Screenshots through the compositor: the whole output, or the window's
# rectangle (window_rect).
desktop_shot() {  # root|window FILE
    if [[ $1 == root ]]; then e2e_desktop_shot "$2"; else e2e_desktop_shot "$2" $window_rect; fi
}
fs_shot=desktop_shot

# window_state: sets state ("X Y W H FULLSCREEN") from the compositor, or
# leaves it empty where none can be had (mutter, Wayland client).
window_state() {
    state=""
    case $compositor-$mode in
        kwin-*) e2e_kwin_window "$title" || return 1
                state="$E2E_KWIN_RECT $E2E_KWIN_FULLSCREEN" ;;
        mutter-xwayland)
            e2e_geometry "$E2E_WID" || return 1
            local fs=0
            [[ $(xprop -id "$E2E_WID" _NET_WM_STATE 2>/dev/null) == *_NET_WM_STATE_FULLSCREEN* ]] && fs=1
            state="$E2E_GEOMETRY $fs" ;;
    esac
    return 0
}
# wait_state "X Y W H" FULLSCREEN: the compositor's window has that rectangle
# and state (X Y may be "*": any place).
wait_state() {
    [[ $compositor-$mode == mutter-wayland ]] && return 0
    _state_is() { window_state && [[ $state == $1\ $2 ]]; }
    e2e_poll 30 _state_is "$1" "$2" || e2e_fail "the window is \"${state:-not found}\"; expected \"$1 $2\""
}

centred="$(( (sw - fw) / 2 )) $(( (sh - fh) / 2 ))"
expect_windowed() {  # SHOT
    wait_state "$windowed" 0
    window_rect=$windowed
    (( pictures )) || return 0
    e2e_poll 20 _picture_passes window "$1" 1 0 0 || e2e_fail "window at $window_rect, $1: $why"
}
expect_fullscreen() {  # SHOT
    wait_state "0 0 $sw $sh" 1
    (( pictures )) || return 0
    e2e_poll 20 _picture_passes root "$1" "$factor" "$fs_px" "$fs_py" "${fs_margins[@]}" ||
        e2e_fail "fullscreen, $1: $why"
}
compositor_fullscreen() {
    case $compositor in
        mutter) e2e_desktop_key super+f ;;
        kwin) e2e_kwin_shortcut "Window Fullscreen" ;;
    esac
}
compositor_close() {
    case $compositor in
        mutter) e2e_desktop_key alt+F4 ;;
        kwin) e2e_kwin_shortcut "Window Close" ;;
    esac
}

e2e_begin
pictures=1 no_pictures=""
case $compositor in
    mutter) e2e_mutter "$screen" ;;
    kwin) e2e_kwin "$screen"
          # KWin's screenshot effect (ScreenShot2) runs only with OpenGL
          # compositing, which KWin 6's virtual output has only on a GPU's
          # render node (KWin 5's had it on Mesa's software renderer too):
          # without it no picture can be had, and the test checks all else
          # and says what it could not check (a skip would fail ./dev test,
          # which takes every skip for a missing package).
          if ! e2e_remote shot "$E2E_RUNTIME/probe.png" && [[ $E2E_REMOTE_REPLY == *ServiceUnknown* ]] &&
             ! grep -aq '^OpenGL version string:' "$E2E_DIR/desktop.log"; then
              pictures=0 no_pictures="KWin composites without OpenGL here (no GPU render node), so it offers no ScreenShot2"
              e2e_log "$no_pictures: the pictures cannot be checked"
          fi ;;
esac
e2e_native "$program"
e2e_sway_copy "$E2E_PROGRAM"
if [[ $mode == wayland ]]; then
    E2E_AS_USER_EXEC=1 e2e_start e2e_as_user env SDL_VIDEODRIVER=wayland DISPLAY= "$E2E_COPY"
else
    E2E_AS_USER_EXEC=1 e2e_start e2e_as_user env -u WAYLAND_DISPLAY "$E2E_COPY"
fi

# Where the window is: centred, except that mutter puts the title bar it
# draws for an X window above the client area (the client is then centred
# across only), and KWin centres the frame it draws, if any.
windowed="$centred $fw $fh"
case $compositor-$mode in
    mutter-wayland)
        e2e_log "mutter gives no window list: the window's place, size and fullscreen are checked on the picture" ;;
    mutter-xwayland)
        e2e_find_window "$title"
        wait_state "$(( (sw - fw) / 2 )) * $fw $fh" 0
        windowed=${state% *} ;;
    kwin-*)
        _shown() { e2e_running || _e2e_died "before KWin showed its window"; e2e_kwin_window "$title"; }
        e2e_poll 30 _shown || e2e_fail "KWin shows no window titled \"$title\" within 30 s"
        # KWin centres a Wayland window with its frame (none without a
        # decoration plugin; KWin 6's kwin-common brings one), and puts an X
        # window's frame where the program asked for the window: centred.
        _centred() {
            local x y w h
            _shown && read -r x y w h <<<"$E2E_KWIN_FRAME" && [[ ${E2E_KWIN_RECT#* * } == "$fw $fh" ]] || return 1
            if [[ $mode == wayland ]]; then (( x == (sw - w) / 2 && y == (sh - h) / 2 ))
            else [[ "$x $y" == "$centred" ]]; fi
        }
        e2e_poll 30 _centred || e2e_fail "the window is \"$E2E_KWIN_RECT\" in a frame \"$E2E_KWIN_FRAME\"; expected ${fw}x$fh in a frame centred on the screen"
        windowed=$E2E_KWIN_RECT
        [[ $mode == wayland ]] || e2e_find_window "$title" ;;
esac
expect_windowed first.png
# The picture moves on, twice (a screen cast may still deliver one frame
# drawn before the first screenshot).
_moved() {  # SHOT SINCE
    e2e_running || _e2e_died "while its picture was to move"
    e2e_desktop_shot "$1" $window_rect && "$E2E_TOOL" "$E2E_DIR/$1" differ "$E2E_DIR/$2" >/dev/null 2>&1
}
e2e_tool shotcheck
if (( pictures )); then
    e2e_poll 20 _moved moved.png first.png || e2e_fail "the window's picture did not change within 20 s"
    e2e_poll 20 _moved moved-again.png moved.png || e2e_fail "the window's picture changed once, then not within 20 s"
fi

e2e_desktop_key F11
expect_fullscreen f11.png
e2e_desktop_key F11
expect_windowed f11-back.png
compositor_fullscreen
expect_fullscreen compositor-fullscreen.png
e2e_desktop_key F11
expect_windowed compositor-fullscreen-back.png

case $end in
    close) compositor_close ;;
    escape) e2e_desktop_key Escape ;;
esac
e2e_expect_exit 0 30
(( pictures )) || e2e_log "NOT CHECKED: the window's pictures ($no_pictures); its place, states, keys, shortcuts and end checked"
