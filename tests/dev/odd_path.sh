#!/usr/bin/env bash
# A copy of the source tree in a folder whose path has spaces, a quote and
# non-ASCII letters, as a user's "~/My Projects/" may: ./dev builds the
# capture tool there and runs it with a relative path, the native preset is
# built there (the manual page step included), then the copy's native
# end-to-end tests and ./dev's own tests run from it.
#
#   odd_path.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1 work=$2
dest="$work/My Projects/it's ünïcödé/glowtros"
rm -rf "$work"
mkdir -p "$dest"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# The tree as it is (tracked and new files, uncommitted changes included).
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$dest" || fail "copying the tree into $dest"

# ./dev from another folder with spaces: it builds, then the tool writes into
# a folder named relative to the caller's.
caller="$work/a caller's folder"
mkdir -p "$caller"
(cd "$caller" && "$dest/dev" capture starwave --frames 1-2 --png "out dir") >"$work/dev.log" 2>&1 ||
    { tail -20 "$work/dev.log"; fail "./dev capture in $dest"; }
for n in 1 2; do
    [[ -s "$caller/out dir/starwave-0000$n.png" ]] || fail "./dev capture wrote no $caller/out dir/starwave-0000$n.png"
done
# ./dev capture builds only the capture tool: the rest of the native preset
# next.
cmake --build "$dest/build/native" >"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; fail "building $dest"; }
zcat "$dest/build/native/packaging/man/glowtros-capture.1.gz" | grep -q '^\.SH NAME' ||
    fail "the capture tool's manual page has no NAME section"

# The copy's own tests that need no other preset: every native end-to-end
# test and ./dev's command line.
cd "$dest/build/native" || fail "no build in $dest"
ctest -R '_native_|^dev_commands$|^readme_check$' -j 4 --output-on-failure >"$work/ctest.log" 2>&1
status=$?
grep -E '^ *[0-9]+/[0-9]+ Test|tests passed' "$work/ctest.log" | tail -3
ran=$(grep -c '^ *[0-9]*/[0-9]* Test' "$work/ctest.log")
(( ran >= 20 )) || fail "only $ran tests ran in the copy"
if (( status != 0 )) || grep -q '\*\*\*Skipped\|Not Run' "$work/ctest.log"; then
    grep -E 'Failed|Skipped|Not Run|FAIL' "$work/ctest.log" | head -20
    fail "tests failed in $dest"
fi
echo "ok: built and ran $ran tests in $dest"
