# The program under test: started, waited for, its exit status (sourced
# by lib.sh).

# e2e_start COMMAND...: starts the program in the background (output to
# program.log, no terminal input) and keeps its process id in E2E_PID.
e2e_start() {
    "$@" </dev/null >"$E2E_DIR/program.log" 2>&1 &
    E2E_PID=$!
}

# e2e_open_native PROGRAM SCREEN TITLE READY: how a native program's test
# begins: the work folder and watchdog (e2e_begin), this test's X server with
# its desktop (e2e_display SCREEN), the program started, its one window
# found (E2E_WID) and a first frame on it that passes READY, a shotcheck
# check (the screenshot stays in first.png).
e2e_open_native() {
    e2e_begin
    e2e_native "$1"
    e2e_display "$2"
    e2e_start "$E2E_PROGRAM"
    e2e_find_window "$3"
    e2e_wait_shot "$E2E_WID" first.png 20 "$4"
}

# e2e_start_wine EXE_NAME: the .exe under Wine in this test's prefix. It is
# started by wmhelper, whose exit status is the program's exit code as
# Windows records it: Wine ends a process whose threads are slow to stop
# after ExitProcess (DirectDraw's GL threads on a busy machine) with SIGKILL,
# and its own status would then read 137 for an exit with 0.
e2e_start_wine() {
    [[ -n $E2E_WINE ]] || e2e_wine_prefix
    e2e_windows_exe "$1"
    local dos_path=${E2E_EXE//\//\\}
    E2E_WINE_START=("$E2E_WMHELPER" run "Z:$dos_path")
    e2e_start "${E2E_NO_ASLR[@]}" wine "${E2E_WINE_START[@]}"
}

# _e2e_start_refused: when Wine refused to start wmhelper for the program
# (its start.exe says so, before anything ran), starts it once more and
# returns 0; otherwise 1. Called where the program is found to have ended.
_e2e_start_refused() {
    (( ${#E2E_WINE_START[@]} )) && grep -q 'ShellExecuteEx failed' "$E2E_DIR/program.log" 2>/dev/null || return 1
    wait "$E2E_PID"
    e2e_log "Wine did not start the program ($(tr -d '\r' <"$E2E_DIR/program.log" | tail -n 1)); starting it again"
    mv "$E2E_DIR/program.log" "$E2E_DIR/program-refused.log"
    e2e_start "${E2E_NO_ASLR[@]}" wine "${E2E_WINE_START[@]}"
    E2E_WINE_START=()
}

# e2e_wait_exit [TIMEOUT]: waits for the program to end; sets E2E_STATUS.
e2e_wait_exit() {
    local timeout=${1:-20}
    _e2e_ended() { ! e2e_running; }
    e2e_poll "$timeout" _e2e_ended || e2e_fail "the program still runs $timeout s later"
    wait "$E2E_PID"
    E2E_STATUS=$?
}

e2e_expect_exit() {  # STATUS [TIMEOUT]
    e2e_wait_exit "${2:-20}"
    [[ $E2E_STATUS == "$1" ]] || e2e_fail "exit status $E2E_STATUS, expected $1"
}

_e2e_died() {
    _e2e_start_refused && return 0
    wait "$E2E_PID"
    e2e_fail "the program ended with status $? $1"
}
