#!/usr/bin/env bash
# A still of every registered program, made by the capture tool: DIR/NAME.png
# is the program's frame at 4 seconds (the README's pictures and the web
# gallery's). A file appears only once it is complete.
#
#   tools/pictures/stills.sh CAPTURE_TOOL DIR
set -euo pipefail
capture=$(realpath "${1:?usage: stills.sh CAPTURE_TOOL DIR}")
out=${2:?usage: stills.sh CAPTURE_TOOL DIR}
still_seconds=4

# name, size, rate per line: "starwave 640x480 62.5 frames/s"
mapfile -t listing < <("$capture" --list)
[ ${#listing[@]} -gt 0 ] || { echo "stills: the capture tool lists no programs" >&2; exit 1; }

mkdir -p "$out"
work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
for line in "${listing[@]}"; do
    read -r name _ rate _ <<<"$line"
    frame=$(awk -v s="$still_seconds" -v r="$rate" 'BEGIN { printf "%d", s * r + 0.5 }')
    "$capture" "$name" --frames "$frame" --png "$work/$name"
    mv "$work/$name/$name-$(printf %05d "$frame").png" "$out/$name.png"
done
