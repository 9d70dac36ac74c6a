# Windows seen from outside: found by title, geometry, keys, closing,
# icons (sourced by lib.sh).

# _e2e_title_pattern TITLE: xdotool's --name pattern for exactly TITLE (the
# case may differ).
_e2e_title_pattern() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')"; }

# e2e_window_shown TITLE: status 0 when a visible window is named TITLE.
e2e_window_shown() {
    local id
    for id in $(xdotool search --onlyvisible --name "$(_e2e_title_pattern "$1")" 2>/dev/null); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]] && return 0
    done
    return 1
}

# e2e_find_window TITLE [TIMEOUT]: waits for exactly one visible window whose
# name is exactly TITLE (a window manager's frame aside); sets E2E_WID.
e2e_find_window() {
    local title=$1 timeout=${2:-30}
    # xdotool matches a case-insensitive extended regular expression: escape
    # it for the search, then compare the names exactly.
    local pattern
    pattern=$(_e2e_title_pattern "$title")
    local end=$(( $(_e2e_now_ms) + timeout * 1000 )) ids id matches
    while :; do
        matches=()
        ids=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null)
        for id in $ids; do
            [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$title" ]] || continue
            # Newer mutter (48 in Debian 13) draws an X window's frame in a
            # client of its own, whose window bears the same name: not the
            # program's.
            [[ $(xprop -id "$id" -notype _MUTTER_FRAME_FOR 2>/dev/null) == *"window id #"* ]] && continue
            matches+=("$id")
        done
        if (( ${#matches[@]} == 1 )); then
            E2E_WID=${matches[0]}
            return 0
        fi
        (( ${#matches[@]} > 1 )) && e2e_fail "${#matches[@]} visible windows titled \"$title\""
        e2e_running || _e2e_died "before a window titled \"$title\" appeared"
        (( $(_e2e_now_ms) >= end )) && e2e_fail "no visible window titled \"$title\" within $timeout s"
        sleep 0.05
    done
}

# e2e_geometry WID: sets E2E_GEOMETRY to "X Y WIDTH HEIGHT" of the X window
# (without a window manager that is the client area).
e2e_geometry() {
    E2E_GEOMETRY=$(xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
        /^ *Width:/ {w = $2} /^ *Height:/ {h = $2}
        END {if (w != "") print x, y, w, h}')
    [[ -n $E2E_GEOMETRY ]]
}

# e2e_wait_geometry WID "X Y W H" | "W H" [TIMEOUT]: waits until the X window
# has that position and size (or only that size).
e2e_wait_geometry() {
    local wid=$1 want=$2 timeout=${3:-10}
    _e2e_geometry_is() {
        e2e_geometry "$wid" || return 1
        if [[ $want == *" "*" "*" "* ]]; then [[ $E2E_GEOMETRY == "$want" ]]
        else [[ ${E2E_GEOMETRY#* * } == "$want" ]]; fi
    }
    e2e_poll "$timeout" _e2e_geometry_is ||
        e2e_fail "X window is \"$E2E_GEOMETRY\" (x y width height), expected \"$want\""
}

# e2e_key WID KEY...: focuses the window (activates it, where a window
# manager runs) and types the keys (X key names).
e2e_key() {
    local wid=$1 focus=windowfocus
    shift
    [[ $E2E_DESKTOP == bare || $E2E_DESKTOP == sway ]] || focus=windowactivate
    timeout 10 xdotool "$focus" --sync "$wid" >/dev/null 2>&1 || e2e_fail "cannot focus window $wid"
    timeout 10 xdotool key "$@" >/dev/null 2>&1 || e2e_fail "xdotool key $* failed"
}

# e2e_xclose WID: asks the window to close as a window manager does
# (ICCCM WM_DELETE_WINDOW).
e2e_xclose() {
    e2e_tool xclose
    timeout 10 "$E2E_TOOL" "$1" || e2e_fail "xclose $1 failed"
}

# e2e_wait_icon WID SIZE...: waits until _NET_WM_ICON lists every SIZE (WxH).
e2e_wait_icon() {
    local wid=$1
    shift
    local sizes=("$@") listed=""
    _e2e_icons_listed() {
        listed=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr -d 'Icon() ' | paste -sd ' ')
        local s
        for s in "${sizes[@]}"; do [[ " $listed " == *" $s "* ]] || return 1; done
    }
    e2e_poll 10 _e2e_icons_listed || e2e_fail "window icon sizes are \"$listed\", expected ${sizes[*]}"
}

# e2e_expect_icon_group WID EXE GROUP: the window's _NET_WM_ICON shows the
# images of the icon group GROUP in EXE: for every image size in the group
# an X icon of that size equal to one of its images, pixel for pixel (ARGB,
# every fully transparent pixel counted as 0; shotcheck --window-icon).
e2e_expect_icon_group() {
    local wid=$1 exe=$2 group=$3 dir=$E2E_DIR/icon images checker why=""
    e2e_need_commands wrestool icotool xprop
    e2e_tool shotcheck
    checker=$E2E_TOOL
    mkdir -p "$dir"
    wrestool -x --type=14 --name="$group" "$exe" >"$dir/group.ico" 2>/dev/null && [[ -s $dir/group.ico ]] ||
        e2e_fail "$exe has no icon group \"$group\""
    icotool -x -o "$dir" "$dir/group.ico" || e2e_fail "icotool cannot read the icon group $group"
    images=("$dir"/*.png)
    [[ -e ${images[0]} ]] || e2e_fail "no images in the icon group $group"
    _e2e_icon_shown() {
        xprop -id "$wid" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON >"$dir/window.txt" 2>/dev/null
        why=$("$checker" --window-icon "$dir/window.txt" "${images[@]}" 2>&1)
    }
    e2e_poll 10 _e2e_icon_shown || e2e_fail "icon group $group: ${why#shotcheck: }; see $dir"
}
