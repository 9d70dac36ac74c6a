# Waits and small checks: polling with a timeout, sizes, the commands a
# test needs (sourced by lib.sh).

_e2e_now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }

# e2e_poll TIMEOUT_SECONDS COMMAND...: runs COMMAND every 50 ms until it
# succeeds (status 0) or the time is up (status 1).
e2e_poll() {
    local timeout=$1
    shift
    local end=$(( $(_e2e_now_ms) + timeout * 1000 ))
    while :; do
        "$@" && return 0
        (( $(_e2e_now_ms) >= end )) && return 1
        sleep 0.05
    done
}

e2e_expect_eq() {  # WHAT ACTUAL EXPECTED
    [[ "$2" == "$3" ]] || e2e_fail "$1: got \"$2\", expected \"$3\""
}

# Parses "WxH" or "WxHxD" into the named variables.
e2e_parse_size() {  # TEXT WIDTH_VAR HEIGHT_VAR [DEPTH_VAR]
    [[ $1 =~ ^([0-9]+)x([0-9]+)(x([0-9]+))?$ ]] || e2e_fail "bad size \"$1\" (want WxH or WxHxDEPTH)"
    printf -v "$2" %d "${BASH_REMATCH[1]}"
    printf -v "$3" %d "${BASH_REMATCH[2]}"
    [[ -z ${4:-} ]] || printf -v "$4" %d "${BASH_REMATCH[4]:-24}"
}

e2e_need_commands() {
    local c
    for c in "$@"; do
        command -v "$c" >/dev/null 2>&1 || e2e_skip "command '$c' is not installed (./dev installs it)"
    done
}
