# Messages and results: the log, a failure, a skip (sourced by lib.sh).

e2e_log() { echo "[$E2E_NAME] $*" >&2; }

e2e_fail() {
    E2E_FAILED=1
    echo "FAIL: [$E2E_NAME] $*" >&2
    exit 1
}

e2e_skip() {
    echo "SKIP: [$E2E_NAME] $*" >&2
    exit "$E2E_SKIP_CODE"
}
