#!/usr/bin/env bash
# The release folder as a whole: exactly the six files named with the
# release name and the build's version, SHA256SUMS listing each of the others
# and checking out. Packaging the same builds again, seconds later, gives the
# same bytes, and the same as dist/ (which must be made from these builds).
# A run whose step fails (a missing .exe early on, a missing browser build
# at the end) leaves the output folder exactly as it was and no temporary
# folder beside it; a run that succeeds replaces the folder's old contents.
#
#   dist_files.sh --build NATIVE_BUILD_DIR --windows64 BIN_DIR --windows32 BIN_DIR --web BIN_DIR
#       --arm64 ARM64_BUILD_DIR
source "$(dirname "$0")/dist_lib.sh"

build="" windows64="" windows32="" web="" arm64=""
while (( $# )); do
    case $1 in
        --build) build=$2 ;;
        --windows64) windows64=$2 ;;
        --windows32) windows32=$2 ;;
        --web) web=$2 ;;
        --arm64) arm64=$2 ;;
        *) e2e_common_option "$@" ;;
    esac
    shift 2 || e2e_usage "$1 needs a value"
done
e2e_require build windows64 windows32 web arm64

e2e_begin
e2e_need_commands sha256sum cmp dpkg
dist_init
dist=$DIST_SOURCE_DIR/packaging/dist.sh
prefix=$DIST_NAME-$DIST_VERSION
want=$(printf '%s\n' SHA256SUMS "${DIST_NAME}_${DIST_VERSION}_$(dpkg --print-architecture).deb" \
    "${DIST_NAME}_${DIST_VERSION}_arm64.deb" \
    "$prefix-web.tar.gz" "$prefix-windows-x64.zip" "$prefix-windows-x86.zip" | sort)

e2e_expect_eq "files in $DIST_DIR" "$(ls "$DIST_DIR" | sort)" "$want"
e2e_expect_eq "files listed in SHA256SUMS" "$(awk '{print $2}' "$DIST_DIR/SHA256SUMS" | sort)" \
    "$(grep -v '^SHA256SUMS$' <<<"$want")"
(cd "$DIST_DIR" && sha256sum --quiet -c SHA256SUMS) || e2e_fail "sha256sum -c SHA256SUMS fails in $DIST_DIR"

# Twice more from the same builds. The pause is longer than the 2 s steps of
# a zip's time stamps, so a time stamp taken from the clock would show.
run_dist() {  # OUT [ARGS...]
    local out=$1
    shift
    "$dist" --out "$out" --native "$build" --windows64 "$windows64" --windows32 "$windows32" --web "$web" \
        --arm64 "$arm64" "$@" \
        >"$E2E_DIR/dist.log" 2>&1
}
mkdir "$E2E_DIR/first"
echo "left from before" >"$E2E_DIR/first/old-file"
run_dist "$E2E_DIR/first" || e2e_fail "dist failed: $(tail -n 3 "$E2E_DIR/dist.log")"
e2e_expect_eq "files of a new run over an old folder" "$(ls "$E2E_DIR/first" | sort)" "$want"
sleep 2.5
run_dist "$E2E_DIR/second" || e2e_fail "dist failed: $(tail -n 3 "$E2E_DIR/dist.log")"
for f in $want; do
    cmp -s "$E2E_DIR/first/$f" "$E2E_DIR/second/$f" || e2e_fail "$f differs between two runs of dist on the same builds"
    cmp -s "$E2E_DIR/first/$f" "$DIST_DIR/$f" ||
        e2e_fail "$DIST_DIR/$f is not what these builds give: make it again with ./dev dist"
done

# Failing runs. The first fails at its first step, the second at its last.
mkdir "$E2E_DIR/three-exes" "$E2E_DIR/no-web"
for exe in starwave glowwave glowpages; do cp "$windows32/$exe.exe" "$E2E_DIR/three-exes/" || e2e_fail "no $windows32/$exe.exe"; done
mkdir "$E2E_DIR/kept"
echo "an earlier release" >"$E2E_DIR/kept/old-file"
for case in "--windows32 $E2E_DIR/three-exes" "--web $E2E_DIR/no-web"; do
    # shellcheck disable=SC2086  # two words
    run_dist "$E2E_DIR/kept" $case && e2e_fail "dist with $case succeeded"
    e2e_expect_eq "output folder after a failed run ($case)" "$(ls -A "$E2E_DIR/kept")" old-file
    e2e_expect_eq "old file after a failed run" "$(cat "$E2E_DIR/kept/old-file")" "an earlier release"
    left=$(cd "$E2E_DIR" && ls -A | grep -F '.tmp.' || true)
    [[ -z $left ]] || e2e_fail "a failed run left $left"
done
