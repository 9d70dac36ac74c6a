#!/usr/bin/env bash
# Closing a Windows program's window under Wine ends it with status 0:
#   --how wm_close   WM_CLOSE posted by wmhelper under the same prefix
#   --how xclose     a window manager's close (ICCCM WM_DELETE_WINDOW), which
#                    Wine turns into SC_CLOSE and DefWindowProc into WM_CLOSE
#   --how wmclose    on a desktop (--desktop), the window manager's own close
#                    (_NET_CLOSE_WINDOW, as its title-bar button sends it)
#
#   wine_close.sh [--arch x64|x86] --exe NAME.exe --title TITLE --how wm_close|xclose|wmclose
#       [--screen WxHxD] [--ready "OP ARGS"] [--desktop bare|openbox|xfwm4]
#
# The close is sent once the first frame is on screen (--ready, default
# "nonblack"), when the program pumps its messages.
source "$(dirname "$0")/lib.sh"

e2e_options exe= title= how= screen=1024x768x24 ready=nonblack -- "$@"
e2e_require exe title how
[[ $how =~ ^(wm_close|xclose|wmclose)$ ]] || e2e_usage "--how is wm_close, xclose or wmclose"

e2e_begin
e2e_xvfb "$screen"
e2e_start_wine "$exe"
e2e_find_window "$title"
e2e_wait_shot "$E2E_WID" first.png 20 "$ready"
case $how in
    wm_close) e2e_wm_post "$title" 16 0 ;;  # WM_CLOSE
    xclose) e2e_xclose "$E2E_WID" ;;
    wmclose) e2e_wm_close "$E2E_WID" ;;
esac
e2e_expect_exit 0
