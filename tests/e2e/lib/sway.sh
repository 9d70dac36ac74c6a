# A Wayland session: this test's own sway, as an ordinary user (sourced
# by lib.sh).

# The ordinary user sway runs as (sway refuses root): the caller, or, for
# root, a system user made once for these tests.
E2E_SWAY_USER=glowtros-e2e
E2E_RUNTIME=""        # the session's XDG_RUNTIME_DIR (mode 0700, the user's)
E2E_EXTRA_PIDS=()     # further processes of this test, ended by the cleanup

# e2e_as_user COMMAND...: runs COMMAND as the session's user, in the
# session's environment only (runtime folder, Wayland and X displays, sway's
# socket; no session bus unless the compositor has one, E2E_BUS, so nothing
# starts one behind the test's back).
# With E2E_AS_USER_EXEC=1 the shell is replaced (for a background job, whose
# process id is then COMMAND's).
e2e_as_user() {
    local env=(HOME="$E2E_RUNTIME" XDG_RUNTIME_DIR="$E2E_RUNTIME" PATH=/usr/local/bin:/usr/bin:/bin
               LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS=${E2E_BUS:-disabled:} ${E2E_WAYLAND:+WAYLAND_DISPLAY=$E2E_WAYLAND}
               ${E2E_SWAYSOCK:+SWAYSOCK=$E2E_SWAYSOCK} ${E2E_XWAYLAND:+DISPLAY=$E2E_XWAYLAND}
               ${E2E_XAUTHORITY:+XAUTHORITY=$E2E_XAUTHORITY})
    local run=()
    (( $(id -u) == 0 )) && run=(setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_USER" --clear-groups)
    if [[ ${E2E_AS_USER_EXEC:-} == 1 ]]; then exec "${run[@]}" env -i "${env[@]}" "$@"; fi
    "${run[@]}" env -i "${env[@]}" "$@"
}

# e2e_ordinary_user: for root, makes the system user E2E_SWAY_USER once (for
# the programs that refuse root: the compositors, xscreensaver's programs).
e2e_ordinary_user() {
    (( $(id -u) == 0 )) || return 0
    id "$E2E_SWAY_USER" >/dev/null 2>&1 && return 0
    local lock
    exec {lock}>"$E2E_WORK_DIR/.user.lock"
    flock -w 60 "$lock" || e2e_fail "waited too long for $E2E_WORK_DIR/.user.lock"
    id "$E2E_SWAY_USER" >/dev/null 2>&1 ||
        useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$E2E_SWAY_USER" || e2e_fail "cannot make the user $E2E_SWAY_USER"
    exec {lock}>&-
}

# _e2e_user_runtime: the session's user (made once, for root) and its own
# runtime folder, E2E_RUNTIME (mode 0700), which is also its home.
_e2e_user_runtime() {
    e2e_ordinary_user
    E2E_RUNTIME=$(mktemp -d /tmp/glowtros-e2e-run.XXXXXX) || e2e_fail "cannot make a runtime folder"
    (( $(id -u) == 0 )) && chown "$E2E_SWAY_USER:" "$E2E_RUNTIME"
    chmod 700 "$E2E_RUNTIME"
}

# e2e_sway WIDTHxHEIGHT: starts this test's own sway, headless with one
# output of that size, as an ordinary user, with its own runtime folder; every
# window floats at the size it asks for, without borders. Starts XWayland
# (sway's, on a free display), lets root's X tools in (xhost) and exports its
# DISPLAY; a virtual keyboard stays for the whole test (see e2e_wtype).
e2e_sway() {
    local w h
    e2e_parse_size "$1" w h
    e2e_need_commands sway swaymsg grim wtype Xwayland xhost jq setpriv setsid xdotool xwininfo xprop
    _e2e_user_runtime
    cat >"$E2E_RUNTIME/config" <<CONF
output HEADLESS-1 resolution ${w}x$h position 0 0
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
for_window [class=".*"] floating enable
xwayland enable
CONF
    chmod 644 "$E2E_RUNTIME/config"
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        setsid bash -c "$(declare -f e2e_as_user); E2E_SWAY_USER=$E2E_SWAY_USER E2E_RUNTIME=$E2E_RUNTIME"'
            E2E_AS_USER_EXEC=1 e2e_as_user WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
                sway -c "$E2E_RUNTIME/config"' </dev/null >"$E2E_DIR/desktop.log" 2>&1 &
    E2E_DESKTOP_PID=$!
    E2E_DESKTOP=sway
    _e2e_sway_ready() {
        kill -0 "$E2E_DESKTOP_PID" 2>/dev/null || e2e_fail "sway ended: $(tail -n 3 "$E2E_DIR/desktop.log")"
        local socks=("$E2E_RUNTIME"/sway-ipc.*.sock)
        [[ -S ${socks[0]} && -S $E2E_RUNTIME/wayland-1 ]] || return 1
        E2E_SWAYSOCK=${socks[0]} E2E_WAYLAND=wayland-1
        e2e_as_user swaymsg -t get_outputs >/dev/null 2>&1
    }
    e2e_poll 30 _e2e_sway_ready || e2e_fail "sway did not come up within 30 s"
    e2e_as_user swaymsg exec 'echo "$DISPLAY" >"$XDG_RUNTIME_DIR/xdisplay"' >/dev/null ||
        e2e_fail "swaymsg exec failed"
    _e2e_xwayland_ready() {
        [[ -s $E2E_RUNTIME/xdisplay ]] || return 1
        E2E_XWAYLAND=$(<"$E2E_RUNTIME/xdisplay")
        e2e_as_user xhost +si:localuser:root >/dev/null 2>&1
    }
    e2e_poll 30 _e2e_xwayland_ready || e2e_fail "XWayland did not come up within 30 s"
    export DISPLAY=$E2E_XWAYLAND
    # A virtual keyboard from the start: a seat without one has no keyboard
    # for a Wayland client to bind, and a keyboard that comes with the key
    # and goes right after it is bound too late for the key to reach SDL.
    E2E_AS_USER_EXEC=1 e2e_as_user wtype -s 86400000 </dev/null >>"$E2E_DIR/desktop.log" 2>&1 &
    E2E_EXTRA_PIDS+=($!)
    e2e_log "sway: WAYLAND_DISPLAY=$E2E_WAYLAND, XWayland on $E2E_XWAYLAND"
}

# e2e_sway_copy FILE...: copies into the runtime folder, owned by the user
# (who may not reach the build tree); sets E2E_COPY to the last copy.
e2e_sway_copy() {
    local file
    for file; do
        E2E_COPY=$E2E_RUNTIME/$(basename "$file")
        cp -a "$file" "$E2E_COPY" || e2e_fail "cannot copy $file"
        (( $(id -u) == 0 )) && chown -R "$E2E_SWAY_USER:" "$E2E_COPY"
    done
}

# e2e_sway_window CRITERIA: sets E2E_SWAY_RECT ("X Y WIDTH HEIGHT") and
# E2E_SWAY_FULLSCREEN (0 or 1) of the one window that matches the jq
# condition CRITERIA (on sway's tree nodes, e.g. '.name == "test"').
e2e_sway_window() {
    local found
    found=$(e2e_as_user swaymsg -t get_tree 2>/dev/null | jq -r "[.. | objects | select(.type? == \"con\" or .type? == \"floating_con\") | select(.pid? != null) | select($1)] | if length == 1 then .[0] | \"\\(.rect.x) \\(.rect.y) \\(.rect.width) \\(.rect.height) \\(.fullscreen_mode)\" else empty end")
    [[ -n $found ]] || return 1
    E2E_SWAY_RECT=${found% *} E2E_SWAY_FULLSCREEN=${found##* }
}

# e2e_sway_shot FILE [X Y W H]: a screenshot of the output (or of that
# rectangle) by grim, into FILE (relative to the work folder).
e2e_sway_shot() {
    local file=$1 name
    [[ $file == /* ]] || file=$E2E_DIR/$file
    name=$E2E_RUNTIME/shot-$$.png
    if (( $# == 5 )); then e2e_as_user grim -g "$2,$3 ${4}x$5" "$name" 2>/dev/null || return 1
    else e2e_as_user grim "$name" 2>/dev/null || return 1; fi
    mv -f "$name" "$file"
}

# e2e_wtype ARGS...: keys through the compositor's virtual keyboard (wtype).
e2e_wtype() {
    e2e_as_user timeout 10 wtype "$@" || e2e_fail "wtype $* failed"
}

# e2e_wm_close WID: asks the window manager to close the window
# (_NET_CLOSE_WINDOW, as its title-bar button does); needs --desktop.
e2e_wm_close() {
    [[ $E2E_DESKTOP != bare ]] || e2e_fail "closing through the window manager needs a --desktop"
    timeout 10 wmctrl -i -c "$1" || e2e_fail "wmctrl -c $1 failed"
}
