#!/usr/bin/env bash
# A program under a Wayland compositor: sway, headless, as an ordinary user
# (e2e_sway), every window floating at the size it asks for.
#
#   --mode xwayland: a native program through XWayland (SDL's default X11
#     driver): the window at the frame's size showing the frame at 1 x; F11
#     gives sway's fullscreen with the frame at FACTOR x in whole pixels,
#     centred, black around it; F11 gives the window back; sway's own
#     fullscreen (swaymsg fullscreen enable) shows the same picture and F11
#     leaves it.
#   --mode wayland: the same program with SDL_VIDEODRIVER=wayland, keys
#     through the compositor's virtual keyboard (wtype): the same sequence.
#   --mode wine: a Windows program under Wine through XWayland: the window
#     at the frame's size showing the frame at 1 x.
# Then the chosen end gives status 0: sway's close (swaymsg kill: the
# window's close, WM_DELETE_WINDOW for X) or Escape.
#
# --scale S: the output scaled by a whole S (swaymsg output ... scale S):
# sway's rectangles are in logical pixels (the screen's size over S), the
# screenshots in the output's own; the window shows the frame at S x and
# fullscreen at FACTOR x (given in the output's pixels), in whole pixels.
#
#   sway_window.sh --mode xwayland|wayland|wine --program NAME --title TITLE --size WxH
#       [--screen WxH] [--scale S] [--factor F] [--ready "OP ARGS"] [--expect "OP ARGS"]...
#       [--end kill|escape] [--arch x64|x86]
source "$(dirname "$0")/lib.sh"

e2e_options mode= program= title= size= screen=1280x1024 scale=1 factor=2 ready=nonblack expect+ end=kill -- "$@"
e2e_require mode program title size
[[ $mode =~ ^(xwayland|wayland|wine)$ && $end =~ ^(kill|escape)$ && $factor =~ ^[1-9]$ && $scale =~ ^[1-4]$ ]] ||
    e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh
lw=$(( sw / scale )) lh=$(( sh / scale ))  # the output in logical pixels
source "$E2E_SOURCE_DIR/fullscreen_checks.sh"
fullscreen_area 0 0 "$sw" "$sh" "$factor"

criteria=".name == $(jq -n --arg t "$title" '$t')"
# Screenshots by grim: the whole output, or the window's rectangle.
sway_shot() {  # root|window FILE
    if [[ $1 == root ]]; then e2e_sway_shot "$2"; else e2e_sway_shot "$2" $E2E_SWAY_RECT; fi
}
fs_shot=sway_shot
wait_window() {  # "X Y W H" FULLSCREEN
    _window_is() { e2e_sway_window "$criteria" && [[ "$E2E_SWAY_RECT $E2E_SWAY_FULLSCREEN" == "$1 $2" ]]; }
    e2e_poll 30 _window_is "$1" "$2" ||
        e2e_fail "sway's window is \"$E2E_SWAY_RECT\", fullscreen ${E2E_SWAY_FULLSCREEN:-?}; expected \"$1\", fullscreen $2"
}
# Floating windows are centred on the output.
windowed="$(( (lw - fw) / 2 )) $(( (lh - fh) / 2 )) $fw $fh"
expect_windowed() {  # SHOT
    wait_window "$windowed" 0
    e2e_poll 20 _picture_passes window "$1" "$scale" 0 0 || e2e_fail "window, $1: $why"
}
expect_sway_fullscreen() {  # SHOT
    wait_window "0 0 $lw $lh" 1
    e2e_poll 20 _picture_passes root "$1" "$factor" "$fs_px" "$fs_py" "${fs_margins[@]}" || e2e_fail "fullscreen, $1: $why"
}
key() {
    if [[ $mode == wayland ]]; then e2e_wtype -k "$1"; else e2e_key "$E2E_WID" "$1"; fi
}

e2e_begin
e2e_sway "$screen"
if (( scale > 1 )); then
    e2e_as_user swaymsg output HEADLESS-1 scale "$scale" >/dev/null || e2e_fail "swaymsg output scale failed"
fi
case $mode in
    wine)
        e2e_wine_prefix
        # The user's own prefix, where the user can reach it (Wine refuses
        # a prefix of another user's).
        timeout 20 wineserver -k; timeout 20 wineserver -w
        _e2e_remove_server_dir "$WINEPREFIX"
        E2E_WINE=""
        e2e_sway_copy "$WINEPREFIX"
        export WINEPREFIX=$E2E_COPY
        rm -f "$WINEPREFIX/wineserver"  # names root's socket folder
        E2E_USER_WINEPREFIX=$WINEPREFIX
        e2e_windows_exe "$program.exe"
        e2e_sway_copy "$E2E_EXE" "$E2E_WMHELPER"
        dos_path=${E2E_COPY//\//\\}
        exe=$E2E_RUNTIME/$program.exe
        E2E_AS_USER_EXEC=1 e2e_start e2e_as_user env WINEPREFIX="$WINEPREFIX" WINEARCH="$WINEARCH" WINEDEBUG="$WINEDEBUG" \
            WINE_D3D_CONFIG="$WINE_D3D_CONFIG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
            "${E2E_NO_ASLR[@]}" wine "$dos_path" run "Z:${exe//\//\\}"
        ;;
    *)
        e2e_native "$program"
        e2e_sway_copy "$E2E_PROGRAM"
        if [[ $mode == wayland ]]; then
            E2E_AS_USER_EXEC=1 e2e_start e2e_as_user env SDL_VIDEODRIVER=wayland DISPLAY= "$E2E_COPY"
        else
            E2E_AS_USER_EXEC=1 e2e_start e2e_as_user env -u WAYLAND_DISPLAY "$E2E_COPY"
        fi
        ;;
esac
_shown() { e2e_running || _e2e_died "before sway showed its window"; e2e_sway_window "$criteria"; }
e2e_poll 30 _shown || e2e_fail "sway shows no window titled \"$title\" within 30 s"
[[ $mode == wayland ]] || e2e_find_window "$title"
expect_windowed first.png

if [[ $mode != wine ]]; then
    key F11
    expect_sway_fullscreen f11.png
    key F11
    expect_windowed f11-back.png
    e2e_as_user swaymsg "[title=\"$title\"] fullscreen enable" >/dev/null || e2e_fail "swaymsg fullscreen failed"
    expect_sway_fullscreen sway-fullscreen.png
    key F11
    expect_windowed sway-fullscreen-back.png
fi

case $end in
    kill) e2e_as_user swaymsg "[title=\"$title\"] kill" >/dev/null || e2e_fail "swaymsg kill failed" ;;
    escape) key Escape ;;
esac
e2e_expect_exit 0 30
