#!/usr/bin/env bash
# The tools that read frames (the capture tool, the golden frames' tool, the
# benchmarks) draw through the registry and link no framebuffer layer: no
# fb_open, fb_update or fb_close is defined in them or called by them. The
# programs, which present, are the check's counterpart: each must show the
# symbols, or the check could not see them.
#
#   no_layer.sh PROGRAM... -- TOOL...
set -uo pipefail
failed=0
presenting=1
for file in "$@"; do
    if [[ $file == -- ]]; then presenting=""; continue; fi
    # Symbol names alone, defined or undefined, without address and type.
    names=$(nm -C "$file" 2>&1 | sed -E 's/^[0-9a-f ]*[A-Za-z] //')
    if ! grep -qx 'main' <<<"$names"; then
        echo "FAIL: $file has no symbol table to look at: ${names%%$'\n'*}"
        failed=1
        continue
    fi
    found=$(grep -E '^fb_(open|update|close)\(' <<<"$names" | sed 's/(.*//' | sort -u | paste -sd ' ')
    if [[ -n $presenting && -z $found ]]; then
        echo "FAIL: $file, a program, shows no fb_open or fb_update"
        failed=1
    elif [[ -z $presenting && -n $found ]]; then
        echo "FAIL: $file links a framebuffer layer: $found"
        failed=1
    else
        echo "ok   $file${found:+: $found}"
    fi
done
exit "$failed"
