# Checks of a native program's picture in a window and in fullscreen, for
# the scripts that toggle fullscreen (sourced after lib.sh). The script sets
# fw and fh (the frame's size), ready and expect (shotcheck checks of the
# picture shrunk back to the frame's size: a string and an array), and calls
# fullscreen_area once with the rectangle fullscreen covers.

# fullscreen_area X Y W H FACTOR: fullscreen covers the screen's rectangle
# X Y W H, with the picture at FACTOR x in whole pixels, centred by halving,
# and black around it (the margins that are not empty, as shotcheck
# rectangles in screen coordinates).
fullscreen_area() {
    fs_x=$1 fs_y=$2 fs_w=$3 fs_h=$4 fs_factor=$5
    local pw=$(( fs_factor * fw )) ph=$(( fs_factor * fh ))
    fs_px=$(( fs_x + ((fs_w - pw) >> 1) )) fs_py=$(( fs_y + ((fs_h - ph) >> 1) ))
    (( fs_px >= fs_x && fs_py >= fs_y )) || e2e_fail "a ${pw}x$ph picture does not fit the ${fs_w}x$fs_h area"
    fs_margins=()
    local top=$(( fs_py - fs_y )) left=$(( fs_px - fs_x ))
    (( top > 0 )) && fs_margins+=("$fs_x,$fs_y,$fs_w,$top" "$fs_x,$(( fs_py + ph )),$fs_w,$(( fs_h - top - ph ))")
    (( left > 0 )) && fs_margins+=("$fs_x,$fs_py,$left,$ph" "$(( fs_px + pw )),$fs_py,$(( fs_w - left - pw )),$ph")
    return 0
}

# _picture_passes WINDOW SHOT F X Y MARGIN...: a screenshot of WINDOW (or
# root) passes when the picture at (X, Y) is the frame at F x in whole pixels
# (every F x F block one colour), the margins given are black, and the
# picture shrunk to the frame's size passes $ready and every $expect, all on
# the same screenshot (so checks of a later frame, e.g. a fade's end, are
# waited for); the reason for the last failure is in `why`.
why=""
_picture_passes() {
    local window=$1 shot=$E2E_DIR/$2 f=$3 x=$4 y=$5 m check checker convert=/usr/bin/convert
    local small=$E2E_DIR/${2%.png}-frame.png w=$(( $3 * fw )) h=$(( $3 * fh ))
    shift 5
    [[ -x $convert ]] || convert=convert
    e2e_tool shotcheck
    checker=$E2E_TOOL
    e2e_running || _e2e_died "while waiting for a screenshot"
    "${fs_shot:-e2e_shot}" "$window" "$shot" || { why="no screenshot"; return 1; }
    for m in "$@"; do
        why=$("$checker" "$shot" black --rect "$m" 2>&1) || return 1
    done
    why=$("$checker" "$shot" blocks "$f" --rect "$x,$y,$w,$h" 2>&1) || return 1
    "$convert" "$shot" -crop "${w}x$h+$x+$y" +repage -sample "${fw}x$fh!" "PNG24:$small" ||
        { why="convert could not shrink $shot"; return 1; }
    for check in "$ready" "${expect[@]}"; do
        _e2e_check_words "$check"
        why="$check: $("$checker" "$small" "${E2E_WORDS[@]}" 2>&1)" || return 1
    done
}

# expect_fullscreen SHOT: the window covers the fullscreen area and shows
# the frame there as fullscreen_area says (the screenshot is of the whole
# screen, so a panel over the window fails).
expect_fullscreen() {
    e2e_wait_geometry "$E2E_WID" "$fs_x $fs_y $fs_w $fs_h" 20
    e2e_poll 20 _picture_passes root "$1" "$fs_factor" "$fs_px" "$fs_py" "${fs_margins[@]}" ||
        e2e_fail "fullscreen, $1: $why"
}

# expect_window ZOOM SHOT [X Y]: a window of ZOOM x the frame, the frame
# stretched over it; at X Y, or else anywhere once its place has held for
# half a second (a window manager moves a window after sizing it). Sets
# `placed` to its place.
expect_window() {
    local z=$1 w=$(( $1 * fw )) h=$(( $1 * fh )) place=""
    (( $# == 4 )) && place="$3 $4 "
    e2e_wait_geometry "$E2E_WID" "$place$w $h" 20
    if [[ -z $place ]]; then
        local before
        _settled() { before=$E2E_GEOMETRY; sleep 0.5; e2e_geometry "$E2E_WID" && [[ $E2E_GEOMETRY == "$before" ]]; }
        e2e_poll 20 _settled || e2e_fail "window at zoom $z did not settle: \"$E2E_GEOMETRY\""
    fi
    placed=${E2E_GEOMETRY% * *}
    e2e_poll 20 _picture_passes "$E2E_WID" "$2" "$z" 0 0 || e2e_fail "window at zoom $z, $2: $why"
}

# expect_keys_ignored KEY...: the keys, then two new frames on screen (the
# program has read the keys by then), and the window still where it was.
expect_keys_ignored() {
    local before
    e2e_geometry "$E2E_WID" || e2e_fail "the window is gone"
    before=$E2E_GEOMETRY
    e2e_key "$E2E_WID" "$@"
    e2e_shot "$E2E_WID" "$E2E_DIR/ignored.png" || e2e_fail "no screenshot after the keys $*"
    e2e_wait_shot "$E2E_WID" ignored-next.png 10 differ "$E2E_DIR/ignored.png"
    e2e_wait_shot "$E2E_WID" ignored-after.png 10 differ "$E2E_DIR/ignored-next.png"
    e2e_geometry "$E2E_WID"
    e2e_expect_eq "window after the keys $*" "$E2E_GEOMETRY" "$before"
}
