#!/usr/bin/env bash
# The arm64 build's capture tool, run under qemu-user, renders exactly the
# frames the x86-64 build's does: each frame of the given ranges is written
# as PNG by both (the same encoder and settings, so equal pictures give equal
# files) and the files' hashes must match. Where two files differ, shotcheck
# tells whether the pictures do. The x86-64 build's frames are held to the
# golden references (tests/golden), so the arm64 build's are too.
#
#   arm64_capture.sh --program NAME --frames "A-B ..."
source "$(dirname "$0")/lib.sh"

e2e_options program= frames= -- "$@"
e2e_require program frames
[[ $frames =~ ^[0-9]+-[0-9]+(\ [0-9]+-[0-9]+)*$ ]] || e2e_usage

e2e_begin
e2e_tool capture
native=$E2E_TOOL
e2e_tool shotcheck
shotcheck=$E2E_TOOL
e2e_tool golden_frames
golden=$E2E_TOOL
e2e_arm64 capture
arm64=$E2E_PROGRAM

for range in $frames; do
    for build in x86-64 arm64; do
        rm -rf "$E2E_DIR/$build"
        if [[ $build == arm64 ]]; then tool=("${E2E_RUN[@]}" "$arm64"); else tool=("$native"); fi
        "${tool[@]}" "$program" --frames "$range" --png "$E2E_DIR/$build" --jobs 2 >/dev/null 2>"$E2E_DIR/capture.log" ||
            e2e_fail "the $build capture of $program --frames $range failed: $(tail -n 1 "$E2E_DIR/capture.log")"
        (cd "$E2E_DIR/$build" && sha256sum -- *.png) >"$E2E_DIR/$build.sums"
    done
    "$golden" check "$program" "$E2E_DIR/x86-64"/*.png >"$E2E_DIR/golden.log" 2>&1 ||
        e2e_fail "the x86-64 capture of $range: $(head -n 1 "$E2E_DIR/golden.log")"
    count=$(wc -l <"$E2E_DIR/x86-64.sums")
    (( count == ${range#*-} - ${range%-*} + 1 )) || e2e_fail "$count frames written for $range"
    if ! cmp -s "$E2E_DIR/x86-64.sums" "$E2E_DIR/arm64.sums"; then
        first=$(diff "$E2E_DIR/x86-64.sums" "$E2E_DIR/arm64.sums" | sed -n 's/^< [0-9a-f]* *//p' | head -n 1)
        differing=$(diff "$E2E_DIR/x86-64.sums" "$E2E_DIR/arm64.sums" | grep -c '^<')
        if "$shotcheck" "$E2E_DIR/arm64/$first" equal "$E2E_DIR/x86-64/$first" >/dev/null 2>&1; then
            e2e_fail "$first: equal pictures but different PNG files (the encoder differs between the builds)"
        else
            e2e_fail "$differing of $count frames in $range differ from the x86-64 build's, the first $first"
        fi
    fi
    e2e_log "$program frames $range: all $count equal to the x86-64 build's"
done
