# GNOME's and KDE's Wayland compositors (sourced by lib.sh).
#
# GNOME's compositor (mutter --headless --virtual-monitor) and KDE's
# (kwin_wayland --virtual), each as the session's user with a session bus of
# its own (E2E_BUS) and XWayland, whose DISPLAY is exported once root's X
# tools are let in. Neither offers screencopy or a virtual keyboard to
# clients; a helper of the test's (mutter_remote.py, kwin_remote.py) looks and
# types through the compositor's own interfaces and stays for the whole test:
# e2e_remote sends it a command, e2e_desktop_shot and e2e_desktop_key use it.

E2E_BUS=""            # the session bus's address
E2E_XAUTHORITY=""     # the XWayland's cookie file, for the user's X clients
E2E_REMOTE_IN=""      # the helper's command and reply FIFOs (file descriptors)
E2E_REMOTE_OUT=""

# _e2e_session_bus: a session bus for the user, its socket in the runtime folder.
_e2e_session_bus() {
    local socket=$E2E_RUNTIME/bus
    E2E_AS_USER_EXEC=1 e2e_as_user dbus-daemon --session --nofork --address="unix:path=$socket" \
        </dev/null >>"$E2E_DIR/desktop.log" 2>&1 &
    E2E_EXTRA_PIDS+=($!)
    e2e_poll 20 test -S "$socket" || e2e_fail "the session bus did not come up within 20 s"
    E2E_BUS=unix:path=$socket
}

# _e2e_need_python MODULE...: the helpers' Python modules (gi and the
# typelibs), or a skip naming what is missing.
_e2e_need_python() {
    [[ -x /usr/bin/python3 ]] || e2e_skip "python3 is not installed (./dev installs it)"
    local check="import gi"
    for m; do check+="; gi.require_version('$m', '1.0' if '$m' == 'Gst' else '2.0')"; done
    /usr/bin/python3 -c "$check" 2>/dev/null ||
        e2e_skip "Python's gi with ${*:-GLib} is not installed (./dev installs python3-gi and the typelibs)"
}

# _e2e_session_command: a command for the compositor to start, which records
# the DISPLAY and XAUTHORITY it gives its clients, and its own process id:
# the compositors start it in a session of its own, out of reach of the
# desktop's process group, so the cleanup ends it by that id.
_e2e_session_command() {
    printf '#!/bin/sh\n{ echo "$DISPLAY"; echo "$XAUTHORITY"; echo $$; } >"$XDG_RUNTIME_DIR/xdisplay.new"\nmv "$XDG_RUNTIME_DIR/xdisplay.new" "$XDG_RUNTIME_DIR/xdisplay"\nexec sleep 86400\n' \
        >"$E2E_RUNTIME/session.sh"
    chmod 755 "$E2E_RUNTIME/session.sh"
    (( $(id -u) == 0 )) && chown "$E2E_SWAY_USER:" "$E2E_RUNTIME/session.sh"
    return 0
}

# _e2e_xwayland_for_root NAME: waits for the compositor's XWayland, lets
# root's X tools in (xhost, as the user) and exports DISPLAY.
_e2e_xwayland_for_root() {
    _e2e_xwayland_up() {
        kill -0 "$E2E_DESKTOP_PID" 2>/dev/null || e2e_fail "$1 ended: $(tail -n 3 "$E2E_DIR/desktop.log")"
        [[ -s $E2E_RUNTIME/xdisplay ]] || return 1
        if [[ -z $session_pid ]]; then
            { read -r E2E_XWAYLAND; read -r E2E_XAUTHORITY; read -r session_pid; } <"$E2E_RUNTIME/xdisplay"
            E2E_EXTRA_PIDS+=("$session_pid")
        fi
        e2e_as_user xhost +si:localuser:root >/dev/null 2>&1
    }
    local session_pid=""
    e2e_poll 30 _e2e_xwayland_up "$1" || e2e_fail "$1's XWayland did not come up within 30 s"
    export DISPLAY=$E2E_XWAYLAND
}

# _e2e_remote_start SCRIPT ARGS...: starts the helper (copied into the
# runtime folder) with its two FIFOs and waits for its "ready".
_e2e_remote_start() {
    local script=$1 in=$E2E_RUNTIME/remote-in out=$E2E_RUNTIME/remote-out
    shift
    e2e_sway_copy "$E2E_SOURCE_DIR/$script"
    mkfifo -m 600 "$in" "$out" || e2e_fail "cannot make the helper's FIFOs"
    (( $(id -u) == 0 )) && chown "$E2E_SWAY_USER:" "$in" "$out"
    exec {E2E_REMOTE_IN}<>"$in" {E2E_REMOTE_OUT}<>"$out"
    E2E_AS_USER_EXEC=1 e2e_as_user /usr/bin/python3 "$E2E_COPY" "$@" "$in" "$out" \
        </dev/null >>"$E2E_DIR/desktop.log" 2>&1 &
    E2E_EXTRA_PIDS+=($!)
    local reply=""
    read -r -t 40 -u "$E2E_REMOTE_OUT" reply
    [[ $reply == ready ]] || e2e_fail "$script is not ready: ${reply:-no answer within 40 s}; $(tail -n 3 "$E2E_DIR/desktop.log")"
}

# e2e_remote COMMAND...: one command to the helper; status 1 when it answers
# an error (in E2E_REMOTE_REPLY) or nothing within 20 s. Answers to earlier
# commands that came too late are passed over.
E2E_REMOTE_SERIAL=0
e2e_remote() {
    local serial=$(( ++E2E_REMOTE_SERIAL )) line deadline=$(( SECONDS + 20 ))
    E2E_REMOTE_REPLY="no answer within 20 s"
    echo "$serial $*" >&"$E2E_REMOTE_IN"
    while (( SECONDS < deadline )) && read -r -t $(( deadline - SECONDS )) -u "$E2E_REMOTE_OUT" line; do
        [[ $line == "$serial "* ]] || continue
        E2E_REMOTE_REPLY=${line#"$serial "}
        break
    done
    [[ $E2E_REMOTE_REPLY == ok ]]
}

# e2e_desktop_key KEY[+KEY...]: keys through the compositor's own input path
# (X keysym names: alt+F4, F11, Escape, 2).
e2e_desktop_key() {
    e2e_remote key "$1" || e2e_fail "key $1: $E2E_REMOTE_REPLY"
}

# e2e_desktop_shot FILE [X Y W H]: a screenshot of the whole output through
# the compositor (or that rectangle of it), into FILE (relative to the work folder).
e2e_desktop_shot() {
    local file=$1 name=$E2E_RUNTIME/shot-$$.png
    [[ $file == /* ]] || file=$E2E_DIR/$file
    e2e_remote shot "$name" || return 1
    if (( $# == 5 )); then
        /usr/bin/convert "$name" -crop "${4}x$5+$2+$3" +repage "PNG24:$file" || return 1
        rm -f "$name"
    else
        mv -f "$name" "$file"
    fi
}

# e2e_mutter WIDTHxHEIGHT: this test's own mutter, headless with one virtual
# monitor of that size, new windows centred (center-new-windows) and its
# fullscreen key set to Super+F (GNOME has none by default; its close key is
# Alt+F4), with PipeWire for its screen cast.
e2e_mutter() {
    e2e_need_commands mutter Xwayland dbus-daemon pipewire wireplumber xhost setpriv setsid xdotool xwininfo xprop wmctrl
    _e2e_need_python Gst
    /usr/bin/python3 -c "import gi; gi.require_version('Gst', '1.0'); from gi.repository import Gst; Gst.init(None);
import sys; sys.exit(not (Gst.ElementFactory.find('pipewiresrc') and Gst.ElementFactory.find('videoconvert')))" 2>/dev/null ||
        e2e_skip "GStreamer's pipewiresrc or videoconvert is missing (./dev installs gstreamer1.0-pipewire)"
    _e2e_user_runtime
    mkdir -p "$E2E_RUNTIME/.config/glib-2.0/settings"
    cat >"$E2E_RUNTIME/.config/glib-2.0/settings/keyfile" <<'KEYS'
[org/gnome/mutter]
center-new-windows=true

[org/gnome/desktop/wm/keybindings]
toggle-fullscreen=['<Super>f']
KEYS
    (( $(id -u) == 0 )) && chown -R "$E2E_SWAY_USER:" "$E2E_RUNTIME/.config"
    _e2e_session_bus
    E2E_AS_USER_EXEC=1 e2e_as_user pipewire </dev/null >>"$E2E_DIR/desktop.log" 2>&1 &
    E2E_EXTRA_PIDS+=($!)
    # PipeWire's session manager links the screen cast to its reader; it
    # gives up at once when PipeWire is not there yet.
    e2e_poll 20 test -S "$E2E_RUNTIME/pipewire-0" || e2e_fail "PipeWire did not come up within 20 s"
    E2E_AS_USER_EXEC=1 e2e_as_user wireplumber </dev/null >>"$E2E_DIR/desktop.log" 2>&1 &
    E2E_EXTRA_PIDS+=($!)
    _e2e_session_command
    setsid bash -c "$(declare -f e2e_as_user); E2E_SWAY_USER=$E2E_SWAY_USER E2E_RUNTIME=$E2E_RUNTIME E2E_BUS=$E2E_BUS"'
        E2E_AS_USER_EXEC=1 e2e_as_user GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 mutter --wayland --headless \
            --virtual-monitor "$0" --wayland-display=wayland-1 -- "$E2E_RUNTIME/session.sh"' "$1" \
        </dev/null >>"$E2E_DIR/desktop.log" 2>&1 &
    E2E_DESKTOP_PID=$!
    E2E_DESKTOP=mutter
    _e2e_xwayland_for_root mutter
    E2E_WAYLAND=wayland-1
    _e2e_remote_start mutter_remote.py Meta-0
    e2e_log "mutter: WAYLAND_DISPLAY=$E2E_WAYLAND, XWayland on $E2E_XWAYLAND"
}

# e2e_kwin WIDTHxHEIGHT: this test's own KWin, with one virtual output of that
# size, new windows centred, fake input and screenshots open to the test's
# helper. kwin_wayland carries a file capability (CAP_SYS_RESOURCE) that an
# ordinary user cannot be given where the bounding set lacks it (exec then
# fails with "Operation not permitted"), so a plain copy of it runs; the
# copy keeps the name, since KWin's own Qt platform plugin serves only a
# program of that name.
e2e_kwin() {
    local w h
    e2e_parse_size "$1" w h
    e2e_need_commands kwin_wayland Xwayland dbus-daemon xhost jq setpriv setsid xdotool xwininfo xprop wmctrl
    _e2e_need_python Gio
    _e2e_user_runtime
    mkdir -p "$E2E_RUNTIME/.config"
    printf '[Windows]\nPlacement=Centered\n' >"$E2E_RUNTIME/.config/kwinrc"
    cp "$(command -v kwin_wayland)" "$E2E_RUNTIME/kwin_wayland" || e2e_fail "cannot copy kwin_wayland"
    (( $(id -u) == 0 )) && chown -R "$E2E_SWAY_USER:" "$E2E_RUNTIME/.config" "$E2E_RUNTIME/kwin_wayland"
    _e2e_session_bus
    _e2e_session_command
    setsid bash -c "$(declare -f e2e_as_user); E2E_SWAY_USER=$E2E_SWAY_USER E2E_RUNTIME=$E2E_RUNTIME E2E_BUS=$E2E_BUS"'
        E2E_AS_USER_EXEC=1 e2e_as_user KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
            "$E2E_RUNTIME/kwin_wayland" --virtual --width "$0" --height "$1" --xwayland --no-lockscreen \
            --socket wayland-1 "$E2E_RUNTIME/session.sh"' "$w" "$h" </dev/null >>"$E2E_DIR/desktop.log" 2>&1 &
    E2E_DESKTOP_PID=$!
    E2E_DESKTOP=kwin
    _e2e_xwayland_for_root KWin
    E2E_WAYLAND=wayland-1
    _e2e_remote_start kwin_remote.py
    e2e_log "KWin: WAYLAND_DISPLAY=$E2E_WAYLAND, XWayland on $E2E_XWAYLAND"
}

# e2e_kwin_shortcut NAME: one of KWin's own shortcuts ("Window Fullscreen",
# "Window Close"), as its key would, on the active window.
e2e_kwin_shortcut() {
    e2e_remote shortcut "$1" || e2e_fail "KWin's shortcut \"$1\": $E2E_REMOTE_REPLY"
}

# e2e_kwin_window TITLE: sets E2E_KWIN_RECT ("X Y WIDTH HEIGHT" of the client
# area; KWin 5's scripts give only the frame, the same without decoration),
# E2E_KWIN_FRAME (the same with the frame KWin draws where a decoration
# plugin is installed) and E2E_KWIN_FULLSCREEN (0 or 1) of the one window
# KWin has with that caption, read by a KWin script; status 1 when there is
# none or more than one.
E2E_KWIN_QUERIES=0
e2e_kwin_window() {
    local mark=glowtros-$$-$(( ++E2E_KWIN_QUERIES )) script=$E2E_RUNTIME/query.js found n x y width height gx gy gw gh fullscreen
    jq -n --arg t "$1" --arg m "$mark" '"const found = (workspace.windowList ? workspace.windowList() : workspace.clientList()).filter(w => w.caption == \($t | tojson));
const rect = r => [r.x, r.y, r.width, r.height];
print(\($m | tojson), found.length, ...(found.length == 1 ? [...rect(found[0].clientGeometry || found[0].frameGeometry), ...rect(found[0].frameGeometry),
      found[0].fullScreen ? 1 : 0] : []), \"end\");"' -r \
        >"$script"
    chmod 644 "$script"
    e2e_remote script "$script" "$mark" || return 1
    _e2e_kwin_printed() { found=$(grep -a -m1 "js: $mark " "$E2E_DIR/desktop.log"); [[ -n $found ]]; }
    e2e_poll 10 _e2e_kwin_printed || return 1
    e2e_remote unload "$mark" || e2e_fail "cannot unload KWin's script: $E2E_REMOTE_REPLY"
    read -r _ _ n x y width height gx gy gw gh fullscreen _ <<<"$found"
    [[ $n == 1 ]] || return 1
    E2E_KWIN_RECT="$x $y $width $height" E2E_KWIN_FRAME="$gx $gy $gw $gh" E2E_KWIN_FULLSCREEN=$fullscreen
}
