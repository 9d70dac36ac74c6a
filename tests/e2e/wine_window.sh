#!/usr/bin/env bash
# A Windows program's window under Wine: exactly one visible window with the
# exact title, its client area (the X window, no window manager) of the
# frame's size, the outer window centred by halving (GetWindowRect against
# GetSystemMetrics), the class icon on the X window, and a first frame that
# passes the program's screenshot checks. Then Escape ends it with status 0.
#
#   wine_window.sh [--arch x64|x86] --exe NAME.exe --title TITLE --size WxH [--screen WxHxD]
#       [--ready "OP ARGS"] [--expect "OP ARGS"]... [--icon-group NAME] [--icon WxH]...
#       [--class-style HEX]
#
# --ready: the shotcheck check that tells the first frame is on screen
# (default "nonblack"); every --expect check must hold on that same shot.
# --icon-group: the X window's icon must show the images of this icon group
# of the .exe, pixel for pixel. (Wine puts the module's icon there also when
# the class has another or none, so this proves the resource reaches the
# window, not the class's use of it.) --icon: sizes _NET_WM_ICON must list
# (weaker: Wine's default icon has sizes too).
# --class-style: the window class's style, e.g. 0x23; the class is then also
# checked to be named like the title.
source "$(dirname "$0")/lib.sh"

e2e_options exe= title= size= screen=1024x768x24 ready=nonblack expect+ icon_group= icon+ class_style= -- "$@"
e2e_require exe title size
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh

e2e_begin
e2e_xvfb "$screen"
e2e_start_wine "$exe"
e2e_find_window "$title"

e2e_wait_shot "$E2E_WID" first.png 20 "$ready"
for check in "${expect[@]}"; do e2e_check first.png "$check"; done

e2e_geometry "$E2E_WID"
read -r cx cy cw ch <<<"$E2E_GEOMETRY"
e2e_expect_eq "client area (X window size)" "$cw $ch" "$fw $fh"

e2e_wm_screen
e2e_expect_eq "GetSystemMetrics screen size" "$E2E_SCREEN" "$sw $sh"
e2e_wm_rect "$title"
read -r x y w h <<<"$E2E_RECT"
e2e_expect_eq "window position at open (outer ${w}x$h centred)" "$x $y" "$(( (sw - w) >> 1 )) $(( (sh - h) >> 1 ))"
# The client area lies inside the outer window, with some border and caption.
(( w > fw && h > fh && cx >= x && cy >= y && cx + cw <= x + w && cy + ch <= y + h )) ||
    e2e_fail "client area $E2E_GEOMETRY is not inside the outer window $E2E_RECT"

[[ -n $icon_group ]] && e2e_expect_icon_group "$E2E_WID" "$E2E_EXE" "$icon_group"
(( ${#icon[@]} )) && e2e_wait_icon "$E2E_WID" "${icon[@]}"
if [[ -n $class_style ]]; then
    e2e_wm_class "$title"
    e2e_expect_eq "window class (style name)" "$E2E_CLASS" "$class_style $title"
fi

e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
