# The start and end of a test: work folder, watchdog, cleanup, ending
# what it started (sourced by lib.sh).

# Makes the work folder, installs the cleanup and the watchdog. Call first.
e2e_begin() {
    mkdir -p "$E2E_WORK_DIR" || e2e_fail "cannot make $E2E_WORK_DIR"
    E2E_DIR=$(mktemp -d "$E2E_WORK_DIR/$E2E_NAME.XXXXXX") || e2e_fail "cannot make a work folder"
    # The watchdog waits on a FIFO that never gets data, so it has no child
    # that could outlive it. It starts before the traps are set: a subshell
    # must never run this shell's cleanup.
    local main=$$ fifo=$E2E_DIR/watchdog
    mkfifo "$fifo" || { rm -rf "$E2E_DIR"; e2e_fail "cannot make $fifo"; }
    (
        read -r -t "$E2E_DEADLINE" <>"$fifo"
        kill -USR1 "$main"
    ) </dev/null >/dev/null 2>&1 &
    E2E_WATCHDOG=$!
    trap _e2e_cleanup EXIT
    trap 'e2e_fail "stopped by a signal"' INT TERM HUP
    trap 'e2e_fail "still running after the deadline of $E2E_DEADLINE s"' USR1
    unset WAYLAND_DISPLAY
}

# True while the program under test runs (asks the shell's own job table, so a
# reused process id can never be mistaken for it).
e2e_running() { _e2e_job_running "$E2E_PID"; }
_e2e_job_running() {  # PID: one of this shell's background jobs, still running
    [[ -n $1 ]] || return 1
    local job
    for job in $(jobs -rp); do [[ $job == "$1" ]] && return 0; done
    return 1
}

_e2e_stop_pid() {  # PID: TERM, up to 5 s, then KILL; reaps it
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for (( i = 0; i < 100; i++ )); do
        kill -0 "$pid" 2>/dev/null || break
        [[ $(ps -o stat= -p "$pid" 2>/dev/null) == Z* ]] && break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

_e2e_stop_group() {  # PID: the process group it leads (started with setsid): TERM, then KILL
    local pid=$1 i
    kill -TERM -- "-$pid" 2>/dev/null || return 0
    for (( i = 0; i < 100; i++ )); do
        kill -0 -- "-$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# Removes the socket folder of a prefix's (ended) wineserver: it is named
# after the prefix's device and inode, under /tmp/.wine-UID or (Debian) the
# folder that the prefix's "wineserver" file names.
_e2e_remove_server_dir() {
    local prefix=$1 server parent
    server="server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")"
    for parent in "/tmp/.wine-$(id -u)" "/tmp/$(cat "$prefix/wineserver" 2>/dev/null)"; do
        [[ $parent != /tmp/ && -d $parent/$server ]] && rm -rf "${parent:?}/$server"
    done
}

_e2e_cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP USR1
    [[ -n $E2E_WATCHDOG ]] && kill -TERM "$E2E_WATCHDOG" 2>/dev/null
    if [[ -n $E2E_WINE ]]; then
        # Ends every process of this test's prefix, and only those.
        timeout 20 wineserver -k >/dev/null 2>&1
        timeout 20 wineserver -w >/dev/null 2>&1
    fi
    if [[ -n ${E2E_USER_WINEPREFIX:-} ]]; then
        # The user's Wine, under sway: only that user's wineserver ends it.
        e2e_as_user env WINEPREFIX="$E2E_USER_WINEPREFIX" timeout 20 wineserver -k >/dev/null 2>&1
        e2e_as_user env WINEPREFIX="$E2E_USER_WINEPREFIX" timeout 20 wineserver -w >/dev/null 2>&1
    fi
    if e2e_running; then _e2e_stop_pid "$E2E_PID"; fi
    local pid
    for pid in "${E2E_EXTRA_PIDS[@]}"; do _e2e_stop_pid "$pid"; done
    [[ -n $E2E_DESKTOP_PID ]] && _e2e_stop_group "$E2E_DESKTOP_PID"
    [[ -n $E2E_RUNTIME && -d $E2E_RUNTIME ]] && rm -rf "$E2E_RUNTIME"
    [[ -n $E2E_XVFB_PID ]] && _e2e_stop_pid "$E2E_XVFB_PID"
    if [[ -n $E2E_WINE && -d $WINEPREFIX ]]; then
        _e2e_remove_server_dir "$WINEPREFIX"
        rm -rf "$WINEPREFIX"
    fi
    if [[ -n $E2E_DIR ]]; then
        if (( status == 0 || status == E2E_SKIP_CODE )) && [[ ${E2E_KEEP:-0} != 1 ]]; then
            rm -rf "$E2E_DIR"
        else
            [[ -s $E2E_DIR/program.log ]] && { e2e_log "program output:"; tail -n 20 "$E2E_DIR/program.log" >&2; }
            e2e_log "work folder kept: $E2E_DIR"
        fi
    fi
    exit "$status"
}
