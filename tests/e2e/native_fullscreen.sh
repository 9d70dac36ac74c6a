#!/usr/bin/env bash
# Fullscreen of a native program under Xvfb, on the bare server or on a
# desktop (--desktop: a window manager with a panel). F11 and Alt+Enter each
# make the window cover the whole screen, above any panel (the screenshot is
# of the whole screen), showing the frame at FACTOR x in whole pixels (every
# FACTOR x FACTOR block one colour), centred by halving, black around it.
# Toggling back restores the window as it was, zoom and place included, with
# the frame stretched over it; the zoom keys do nothing to the fullscreen
# window. Finally the chosen way of ending it, from fullscreen, gives status
# 0: Escape, WM_DELETE_WINDOW (xclose) or the window manager's close
# (wmclose, _NET_CLOSE_WINDOW).
#
# On the bare server every zoomed window is centred by halving; a window
# manager places windows as it likes (inside its work area, the frame's
# top-left where the program asked for the client's), so there the size is
# checked and the place must be the one the window had before fullscreen.
#
#   native_fullscreen.sh --program NAME --title TITLE --size WxH --screen WxHxD
#       --factor F [--ready "OP ARGS"] [--expect "OP ARGS"]... [--end escape|xclose|wmclose]
#       [--desktop bare|openbox|xfwm4]
#
# --ready (default "nonblack") tells the first frame. At every step the
# picture, shrunk back to the frame's size, must pass --ready and every
# --expect together on one screenshot; they are waited for, so they may be
# checks that hold only from some frame on.
#
# The sequence: zoom 2, F11, F11 (back zoomed), zoom 1, Alt+Enter, key 4 (no
# effect), Alt+Enter (back at 1 x, not 4 x), F11, then the end.
source "$(dirname "$0")/lib.sh"

program="" title="" size="" screen="" factor="" ready=nonblack expect=() end=escape
while (( $# )); do
    case $1 in
        --program) program=$2 ;;
        --title) title=$2 ;;
        --size) size=$2 ;;
        --screen) screen=$2 ;;
        --factor) factor=$2 ;;
        --ready) ready=$2 ;;
        --expect) expect+=("$2") ;;
        --end) end=$2 ;;
        *) e2e_common_option "$@" ;;
    esac
    shift 2 || e2e_usage "$1 needs a value"
done
e2e_require program title size screen factor
[[ $factor =~ ^[1-9]$ && $end =~ ^(escape|xclose|wmclose)$ ]] || e2e_usage
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh

# The picture's place in fullscreen.
pw=$(( factor * fw )) ph=$(( factor * fh ))
px=$(( (sw - pw) >> 1 )) py=$(( (sh - ph) >> 1 ))
(( px >= 0 && py >= 0 )) || e2e_fail "a ${pw}x$ph picture does not fit the ${sw}x$sh screen"
# The black margins that are not empty, as shotcheck rectangles.
margins=()
(( py > 0 )) && margins+=("0,0,$sw,$py" "0,$(( py + ph )),$sw,$(( sh - py - ph ))")
(( px > 0 )) && margins+=("0,$py,$px,$ph" "$(( px + pw )),$py,$(( sw - px - pw )),$ph")

e2e_begin
e2e_native "$program"
e2e_xvfb "$screen"
e2e_start "$E2E_PROGRAM"
e2e_find_window "$title"
if [[ $E2E_DESKTOP == bare ]]; then
    e2e_wait_geometry "$E2E_WID" "$(( (sw - fw) >> 1 )) $(( (sh - fh) >> 1 )) $fw $fh"
else
    e2e_wait_geometry "$E2E_WID" "$fw $fh"
fi
e2e_wait_shot "$E2E_WID" first.png 20 "$ready"

e2e_tool shotcheck
shotcheck=$E2E_TOOL
convert=$( [[ -x /usr/bin/convert ]] && echo /usr/bin/convert || echo convert )

# A screenshot passes when the picture at (X, Y) is the frame at F x in
# whole pixels (every F x F block one colour), the margins given are black,
# and the picture shrunk to the frame's size passes --ready and every
# --expect, all on the same screenshot (so checks of a later frame, e.g. a
# fade's end, are waited for); the reason for the last failure is in `why`.
why=""
_picture_passes() {  # WINDOW SHOT F X Y MARGIN...
    local window=$1 shot=$E2E_DIR/$2 f=$3 x=$4 y=$5 m check
    local small=$E2E_DIR/${2%.png}-frame.png w=$(( $3 * fw )) h=$(( $3 * fh ))
    shift 5
    e2e_running || _e2e_died "while waiting for a screenshot"
    e2e_shot "$window" "$shot" || { why="no screenshot"; return 1; }
    for m in "$@"; do
        why=$("$shotcheck" "$shot" black --rect "$m" 2>&1) || return 1
    done
    why=$("$shotcheck" "$shot" blocks "$f" --rect "$x,$y,$w,$h" 2>&1) || return 1
    "$convert" "$shot" -crop "${w}x$h+$x+$y" +repage -sample "${fw}x$fh!" "PNG24:$small" ||
        { why="convert could not shrink $shot"; return 1; }
    for check in "$ready" "${expect[@]}"; do
        _e2e_check_words "$check"
        why="$check: $("$shotcheck" "$small" "${E2E_WORDS[@]}" 2>&1)" || return 1
    done
}
expect_fullscreen() {  # SHOT: the window covers the screen and shows the frame at --factor
    e2e_wait_geometry "$E2E_WID" "0 0 $sw $sh"
    e2e_poll 15 _picture_passes root "$1" "$factor" "$px" "$py" "${margins[@]}" || e2e_fail "fullscreen, $1: $why"
}
# ZOOM SHOT [X Y]: a window of ZOOM x the frame, the frame stretched over it;
# at X Y, or else centred on the bare server and anywhere on a desktop. Sets
# `placed` to its place.
expect_window() {
    local z=$1 w=$(( $1 * fw )) h=$(( $1 * fh )) place
    if (( $# == 4 )); then place="$3 $4 "
    elif [[ $E2E_DESKTOP == bare ]]; then place="$(( (sw - w) >> 1 )) $(( (sh - h) >> 1 )) "
    fi
    e2e_wait_geometry "$E2E_WID" "$place$w $h"
    if [[ -z $place ]]; then
        # A window manager moves the window after it has sized it: the place
        # is the one that holds for half a second.
        local before
        _settled() { before=$E2E_GEOMETRY; sleep 0.5; e2e_geometry "$E2E_WID" && [[ $E2E_GEOMETRY == "$before" ]]; }
        e2e_poll 10 _settled || e2e_fail "window at zoom $z did not settle: \"$E2E_GEOMETRY\""
    fi
    placed=${E2E_GEOMETRY% * *}
    e2e_poll 15 _picture_passes "$E2E_WID" "$2" "$z" 0 0 || e2e_fail "window at zoom $z, $2: $why"
}

e2e_key "$E2E_WID" 2
expect_window 2 zoom2.png
place2=$placed
e2e_key "$E2E_WID" F11
expect_fullscreen f11.png
e2e_key "$E2E_WID" F11
expect_window 2 f11-back.png $place2
e2e_key "$E2E_WID" 1
expect_window 1 zoom1.png
place1=$placed
e2e_key "$E2E_WID" alt+Return
expect_fullscreen alt-enter.png
# Two new frames on screen after the key: the program has read it by then.
e2e_key "$E2E_WID" 4
e2e_shot "$E2E_WID" "$E2E_DIR/key4.png" || e2e_fail "no screenshot after key 4"
e2e_wait_shot "$E2E_WID" key4-next.png 10 differ "$E2E_DIR/key4.png"
e2e_wait_shot "$E2E_WID" key4-after.png 10 differ "$E2E_DIR/key4-next.png"
e2e_geometry "$E2E_WID"
e2e_expect_eq "window after key 4 in fullscreen" "$E2E_GEOMETRY" "0 0 $sw $sh"
expect_fullscreen zoom4-in-fullscreen.png
e2e_key "$E2E_WID" alt+Return
expect_window 1 alt-enter-back.png $place1
e2e_key "$E2E_WID" F11
expect_fullscreen before-end.png

case $end in
    escape) e2e_key "$E2E_WID" Escape ;;
    xclose) e2e_xclose "$E2E_WID" ;;
    wmclose) e2e_wm_close "$E2E_WID" ;;
esac
e2e_expect_exit 0
