# This test's X server (Xvfb, or Xorg with several monitors) and its
# desktop (sourced by lib.sh).

# _e2e_x_server NAME LOG COMMAND...: starts this test's X server (COMMAND,
# which takes -displayfd) on a free display, waits until it reports its
# display and exports DISPLAY.
_e2e_x_server() {
    local name=$1 log=$2 file=$E2E_DIR/display
    shift 2
    : >"$file"
    "$@" -displayfd 3 -nolisten tcp -noreset 3>"$file" </dev/null >"$E2E_DIR/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    _e2e_display_ready() {
        [[ $(<"$file") == *[0-9]* ]] && return 0
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || e2e_fail "$name ended: $(tail -n 3 "$log")"
        return 1
    }
    e2e_poll 30 _e2e_display_ready || e2e_fail "$name did not report a display within 30 s"
    export DISPLAY=":$(head -n 1 "$file")"
}

# e2e_xvfb WIDTHxHEIGHTxDEPTH: starts this test's own Xvfb on a free display
# and exports DISPLAY.
e2e_xvfb() {
    local w h d
    e2e_parse_size "$1" w h d
    e2e_need_commands Xvfb xdotool xwininfo xdpyinfo xprop import
    _e2e_x_server Xvfb "$E2E_DIR/xvfb.log" Xvfb -screen 0 "${w}x${h}x${d}"
    local geometry
    geometry=$(timeout 10 xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2} /depth of root window:/ {print $5}' | paste -sd x)
    [[ $geometry == "${w}x${h}x${d}" ]] || e2e_fail "Xvfb screen is \"$geometry\", asked for ${w}x${h}x${d}"
    [[ $E2E_DESKTOP == bare ]] || _e2e_desktop "$w" "$h"
}

# e2e_monitors WxH+WxH...[xDEPTH]: starts this test's own X server with
# one RandR output per WxH, side by side from the left, each a monitor (a
# display to SDL), and exports DISPLAY. Xvfb has a single output, so this is
# Xorg with its dummy driver (16 outputs, two or more of them switched on
# here); it runs as root only.
e2e_monitors() {
    local heads=$1 depth=24 sizes=() size w h x=0 total_w=0 total_h=0 i
    [[ $heads =~ ^(.*\+[0-9]+x[0-9]+)x([0-9]+)$ ]] && heads=${BASH_REMATCH[1]} depth=${BASH_REMATCH[2]}
    IFS=+ read -ra sizes <<<"$heads"
    (( ${#sizes[@]} >= 2 )) || e2e_fail "e2e_monitors needs two or more sizes, not \"$1\""
    for size in "${sizes[@]}"; do
        e2e_parse_size "$size" w h
        total_w=$(( total_w + w )); (( h > total_h )) && total_h=$h
    done
    e2e_need_commands xrandr xdotool xwininfo xdpyinfo xprop import
    [[ -x /usr/lib/xorg/Xorg && -f /usr/lib/xorg/modules/drivers/dummy_drv.so ]] ||
        e2e_skip "Xorg's dummy driver is not installed (./dev installs xserver-xorg-video-dummy)"
    (( $(id -u) == 0 )) || e2e_skip "Xorg with a configuration of this test's runs as root only"
    local conf=$E2E_DIR/xorg.conf
    cat >"$conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam $(( (total_w * total_h * 4 + 1023) / 1024 * 2 ))
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    DefaultDepth $depth
    SubSection "Display"
        Depth $depth
        Virtual $total_w $total_h
    EndSubSection
EndSection
CONF
    _e2e_x_server Xorg "$E2E_DIR/xorg.log" /usr/lib/xorg/Xorg -config "$conf" -logfile "$E2E_DIR/xorg.log" \
        -novtswitch -sharevts
    local args=()
    for i in "${!sizes[@]}"; do
        e2e_parse_size "${sizes[i]}" w h
        # The dummy driver shows nothing: any timings do.
        timeout 10 xrandr --newmode "m$i" 100 "$w" $(( w + 8 )) $(( w + 16 )) $(( w + 24 )) \
            "$h" $(( h + 1 )) $(( h + 2 )) $(( h + 3 )) || e2e_fail "xrandr cannot make the mode ${w}x$h"
        xrandr --addmode "DUMMY$i" "m$i" || e2e_fail "xrandr cannot give DUMMY$i the mode ${w}x$h"
        args+=(--output "DUMMY$i" --mode "m$i" --pos "${x}x0")
        x=$(( x + w ))
    done
    timeout 10 xrandr --fb "${total_w}x$total_h" "${args[@]}" || e2e_fail "xrandr cannot set up the monitors"
    local listed
    listed=$(xrandr --listmonitors | sed -n 's/^ *[0-9]*: [+*]*[^ ]* \([0-9]*\)\/[0-9]*x\([0-9]*\)\/[0-9]*+\([0-9]*\)+\([0-9]*\).*/\1x\2+\3+\4/p' | paste -sd ' ')
    e2e_log "monitors: $listed"
    [[ $E2E_DESKTOP == bare ]] || _e2e_desktop "$total_w" "$total_h"
}

# e2e_display SCREEN: this test's X server: Xvfb for WxHxD, several
# monitors (e2e_monitors) for WxH+WxH...[xD].
e2e_display() {
    if [[ $1 == *+* ]]; then e2e_monitors "$1"; else e2e_xvfb "$1"; fi
}

# _e2e_desktop WIDTH HEIGHT: starts the window manager and panel of
# E2E_DESKTOP on this test's X server, in a process group of their own (the
# cleanup ends the whole group), with a home folder in the work folder, and
# waits until the window manager has announced itself (EWMH
# _NET_SUPPORTING_WM_CHECK) and taken in the panel's strut (the work area is
# smaller than the screen). xfwm4 and xfce4-panel need their settings
# daemon, which the session bus started by dbus-run-session activates.
_e2e_desktop() {
    local w=$1 h=$2 home=$E2E_DIR/home
    mkdir -p "$home/.config" "$home/.cache" "$home/.local/share"
    case $E2E_DESKTOP in
        openbox) e2e_need_commands openbox tint2 wmctrl setsid
                 set -- bash -c 'openbox & tint2 & wait' ;;
        xfwm4) e2e_need_commands xfwm4 xfce4-panel xfconf-query dbus-run-session wmctrl setsid
               set -- dbus-run-session -- bash -c 'xfwm4 & xfce4-panel & wait' ;;
    esac
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
        NO_AT_BRIDGE=1 setsid "$@" </dev/null >"$E2E_DIR/desktop.log" 2>&1 &
    E2E_DESKTOP_PID=$!
    _e2e_desktop_ready() {
        kill -0 "$E2E_DESKTOP_PID" 2>/dev/null || e2e_fail "the $E2E_DESKTOP desktop ended: $(tail -n 3 "$E2E_DIR/desktop.log")"
        local check area
        check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
        [[ $check == *"window id # 0x"* ]] || return 1
        area=$(xprop -root -notype _NET_WORKAREA 2>/dev/null) || return 1
        [[ $area == *=* && ${area#*= } != "0, 0, $w, $h"* ]]
    }
    e2e_poll 30 _e2e_desktop_ready || e2e_fail "the $E2E_DESKTOP desktop did not come up within 30 s" \
        "(work area: $(xprop -root -notype _NET_WORKAREA 2>/dev/null))"
    e2e_log "desktop $E2E_DESKTOP: $(xprop -root -notype _NET_WORKAREA 2>/dev/null)"
}

# e2e_desktop_kill: ends the desktop's window manager and panel with
# SIGKILL, as a crash does: the window manager leaves its properties behind
# (the root window's _NET_SUPPORTING_WM_CHECK names a window that is gone,
# the windows keep their _NET_WM_STATE), and the X server gives its windows
# back to the root window.
e2e_desktop_kill() {
    [[ -n $E2E_DESKTOP_PID ]] || e2e_fail "no desktop runs"
    kill -KILL -- "-$E2E_DESKTOP_PID" 2>/dev/null
    wait "$E2E_DESKTOP_PID" 2>/dev/null
    E2E_DESKTOP_PID=""
    E2E_DESKTOP=bare
}
