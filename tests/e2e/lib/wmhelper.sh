# The Win32 helper, run under this test's prefix: rectangles, screen,
# class, resize, messages (sourced by lib.sh).

# e2e_wm ARGS...: runs wmhelper.exe; its output (without CRs) in E2E_WM_OUT.
# Output goes through a file, never a pipe: Wine's own processes may inherit
# it and keep a pipe open.
# When Wine refuses the start itself (its start.exe says so, before wmhelper
# ran), the start is tried once more; nothing of the test is repeated.
e2e_wm() {
    local out=$E2E_DIR/wmhelper.out status try
    for try in 1 2; do
        timeout 30 "${E2E_NO_ASLR[@]}" wine "$E2E_WMHELPER" "$@" </dev/null >"$out" 2>>"$E2E_DIR/wmhelper.log"
        status=$?
        E2E_WM_OUT=$(tr -d '\r' <"$out")
        [[ $E2E_WM_OUT == *"ShellExecuteEx failed"* ]] || break
        e2e_log "Wine did not start wmhelper $1 ($(tail -n 1 <<<"$E2E_WM_OUT")); starting it again"
    done
    return $status
}

e2e_wm_rect() {  # TITLE: sets E2E_RECT to "X Y WIDTH HEIGHT" of GetWindowRect
    e2e_wm rect "$1" || e2e_fail "wmhelper rect \"$1\" failed: $(tail -n 1 "$E2E_DIR/wmhelper.log")"
    E2E_RECT=$E2E_WM_OUT
}

e2e_wm_screen() {  # sets E2E_SCREEN to "WIDTH HEIGHT" of GetSystemMetrics
    e2e_wm screen || e2e_fail "wmhelper screen failed"
    E2E_SCREEN=$E2E_WM_OUT
}

e2e_wm_class() {  # TITLE: sets E2E_CLASS to "STYLE NAME" of the window's class (style in hex)
    e2e_wm class "$1" || e2e_fail "wmhelper class \"$1\" failed: $(tail -n 1 "$E2E_DIR/wmhelper.log")"
    E2E_CLASS=$E2E_WM_OUT
}

# e2e_wine_resize WID TITLE CLIENT_W CLIENT_H: resizes a Wine program's
# window from outside, as a window manager does when the border is dragged:
# the X window gets the size. Wine 8 takes that size up by itself; Wine 10
# without a window manager keeps the Windows side at the size it asked for,
# so when the client area has not followed within 3 s the same size reaches
# the program the way Wine passes on a window manager's: SetWindowPos from
# outside (wmhelper size).
e2e_wine_resize() {
    timeout 10 xdotool windowsize "$1" "$3" "$4" >/dev/null 2>&1 || e2e_fail "xdotool windowsize failed"
    _e2e_client_is() { e2e_wm state "$1" && [[ $E2E_WM_OUT == "$2 $3 "* ]]; }
    e2e_poll 3 _e2e_client_is "$2" "$3" "$4" && return 0
    e2e_log "Wine did not take up the X window's new size: resizing through SetWindowPos"
    e2e_wm size "$2" "$3" "$4" || e2e_fail "wmhelper size \"$2\" $3 $4 failed"
}

e2e_wm_post() {  # TITLE MESSAGE WPARAM
    e2e_wm post "$1" "$2" "$3" || e2e_fail "wmhelper post \"$1\" $2 $3 failed"
}
