#!/usr/bin/env bash
# Two clean builds of one commit in two different folders give the same
# release files, byte for byte: the Windows zips of both architectures and
# the Debian package of this machine's architecture. Each is a fresh clone
# of SOURCE_DIR's last commit (at a different depth, under another name),
# built with the presets as ./dev dist builds them but without the tests and
# benchmarks, which the release files do not hold, then packed by
# packaging/dist.sh --only windows-x64,windows-x86,deb.
#
#   two_folders.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1 work=$2
parts=windows-x64,windows-x86,deb
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
rm -rf "$work"
mkdir -p "$work"
commit=$(git -C "$src" rev-parse HEAD) || { echo "FAIL: $src is not a git tree"; exit 1; }
echo "commit $commit"

# release TREE: clones, builds and packs in TREE; its files in TREE/dist.
release() {
    local tree=$1 preset log=$work/$(basename "$1").log
    git clone -q "$src" "$tree" && git -C "$tree" checkout -q "$commit" || { fail "cannot clone $src"; return 1; }
    for preset in native windows windows32; do
        if ! (cd "$tree" && cmake --preset "$preset" -DGLOWTROS_TESTS=OFF -DGLOWTROS_BENCH=OFF &&
              cmake --build --preset "$preset" -j 4) >>"$log" 2>&1; then
            fail "the $preset build in $tree failed: $(grep -m1 -A3 'error\|FAILED\|CMake Error' "$log")"
            return 1
        fi
    done
    (cd "$tree" && packaging/dist.sh --only "$parts") >>"$log" 2>&1 ||
        { fail "dist.sh in $tree failed: $(tail -n 3 "$log")"; return 1; }
}
one=$work/one/glowtros two=$work/second/folder/tree
mkdir -p "$(dirname "$one")" "$(dirname "$two")"
release "$one" && release "$two" || exit 1

files_one=$(cd "$one/dist" && ls | paste -sd ' ') files_two=$(cd "$two/dist" && ls | paste -sd ' ')
[[ $files_one == "$files_two" ]] || fail "the two folders made '$files_one' and '$files_two'"
for pattern in '*-windows-x64.zip' '*-windows-x86.zip' "*_$(dpkg --print-architecture).deb" SHA256SUMS; do
    compgen -G "$one/dist/$pattern" >/dev/null || fail "no $pattern was made"
done
for f in $files_one; do
    if cmp -s "$one/dist/$f" "$two/dist/$f"; then
        echo "ok   $f: the same bytes from $one and $two"
    else
        fail "$f differs between $one and $two"
    fi
done
(( failed )) || rm -rf "$work"
exit "$failed"
