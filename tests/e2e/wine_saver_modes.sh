#!/usr/bin/env bash
# The ways Windows runs an intro's .scr, besides the frames of /s (held to the
# capture's by frames_exact.sh --saver fullscreen), under Wine:
#   /s  moves of the mouse within 3 pixels leave it running; one beyond a few
#       pixels ends it with status 0; so does a click
#   /p HANDLE  a child window with the intro's title filling the client area
#       of the parent window the Win32 helper makes (700 x 500), running until
#       that window is closed, then status 0 (Wine does not show another
#       process's child windows' drawing, so its pixels are not looked at)
#   /c, and no argument  a message box saying there is nothing to set;
#       Return closes it, status 0
#
#   wine_saver_modes.sh [--arch x64|x86] --program NAME --title TITLE [--ready "OP ARGS"]
source "$(dirname "$0")/lib.sh"

e2e_options program= title= ready=nonblack -- "$@"
e2e_require program title

e2e_begin
e2e_xvfb 1024x768x24
e2e_wine_prefix
e2e_windows_exe "$program.scr"
scr="Z:${E2E_EXE//\//\\}"

# /s: the pointer is over the window from the start; the first move Wine
# reports sets the place that later moves are measured from (Wine merges
# moves that come together, so each waits to be seen), and moves within 3
# pixels of it leave the screensaver running.
for end in move click; do
    xdotool mousemove 500 400 || e2e_fail "xdotool mousemove failed"
    e2e_start wine "$E2E_WMHELPER" run "$scr" /s
    e2e_find_window "$title"
    e2e_wait_shot "$E2E_WID" "first_$end.png" 20 "$ready"
    for at in "501 400" "503 402" "500 403" "502 400"; do
        xdotool mousemove $at || e2e_fail "xdotool mousemove failed"
        sleep 0.5
    done
    sleep 1
    e2e_running || e2e_fail "/s ended on a move within 3 pixels (status ${E2E_STATUS:-?})"
    case $end in
        move) xdotool mousemove 540 400 ;;
        click) xdotool click 1 ;;
    esac
    e2e_expect_exit 0
    e2e_log "/s: running after moves within 3 pixels, ended with status 0 by a $end"
done

# /p: the helper's window, the screensaver's child in it, then closed.
e2e_start wine "$E2E_WMHELPER" preview 700 500 "$scr"
e2e_find_window preview
_child_there() {
    e2e_wm children preview && [[ $E2E_WM_OUT == "700x500 $title" ]]
}
e2e_poll 20 _child_there || e2e_fail "/p: the preview window's children are \"$E2E_WM_OUT\", expected \"700x500 $title\""
sleep 1
e2e_running || e2e_fail "/p: ended while its window was there"
e2e_wm_post preview 16 0
e2e_expect_exit 0
e2e_log "/p: a 700x500 child window titled \"$title\", ended with status 0 when its parent went"

# /c and no argument: the message, then Return.
for arg in /c ""; do
    e2e_start wine "$E2E_WMHELPER" run "$scr" ${arg:+"$arg"}
    e2e_find_window "$title"
    _message_there() { e2e_wm children "$title" && [[ $E2E_WM_OUT == *"This screensaver has no settings"* ]]; }
    e2e_poll 10 _message_there || e2e_fail "${arg:-no argument}: the message box shows \"$E2E_WM_OUT\""
    e2e_key "$E2E_WID" Return
    e2e_expect_exit 0
    e2e_log "${arg:-no argument}: the message, then status 0"
done
