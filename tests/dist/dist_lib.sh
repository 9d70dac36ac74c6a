# Sourced by the tests of the release files, after the end-to-end harness
# (tests/e2e/lib.sh: work folder, cleanup, watchdog, Wine and Xvfb helpers).
#
# Environment (CTest sets it; the defaults fit ./dev builds):
#   DIST_DIR           the release files (./dev dist makes them)
#   DIST_NAME          the release name
#   DIST_VERSION_FILE  the native build's version.txt: the version they must carry
#   DIST_EPOCH_FILE    its source_date_epoch.txt: the time stamp they must carry
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
DIST_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
: "${DIST_DIR:=$DIST_SOURCE_DIR/dist}"
: "${DIST_NAME:=glowtros}"
: "${DIST_VERSION_FILE:=$DIST_SOURCE_DIR/build/native/version.txt}"
: "${DIST_EPOCH_FILE:=$DIST_SOURCE_DIR/build/native/source_date_epoch.txt}"

# Sets DIST_VERSION, DIST_EPOCH (the last commit's time as the build recorded
# it, which every time stamp in the files must be; empty outside a git tree)
# and checks that the release files are there.
dist_init() {
    [[ -f $DIST_VERSION_FILE ]] || e2e_fail "$DIST_VERSION_FILE is missing: build the native preset"
    DIST_VERSION=$(head -n 1 "$DIST_VERSION_FILE")
    DIST_EPOCH=$(head -n 1 "$DIST_EPOCH_FILE" 2>/dev/null) || e2e_fail "$DIST_EPOCH_FILE is missing"
    [[ -f $DIST_DIR/SHA256SUMS ]] || e2e_fail "no release files in $DIST_DIR: make them with ./dev dist"
}

# dist_file NAME: sets DIST_FILE to DIST_DIR/NAME, which must exist.
dist_file() {
    DIST_FILE=$DIST_DIR/$1
    [[ -f $DIST_FILE ]] || e2e_fail "$DIST_FILE is missing (files there: $(ls "$DIST_DIR" | paste -sd ' '))"
}
