#!/usr/bin/env bash
# Regenerates the README's pictures in docs/pictures/, all made by the
# capture tool: a still of every registered program (NAME.png, its frame at
# 4 seconds, made by stills.sh) and one short animated clip (CLIP.gif). Says
# which programs the README shows that are not registered yet, and fails when
# the pictures grow past 1 MB in all.
#
#   tools/pictures/pictures.sh CAPTURE_TOOL
set -euo pipefail
capture=$(realpath "${1:?usage: pictures.sh CAPTURE_TOOL}")
cd "$(dirname "$0")/../.."

out=docs/pictures
clip_program=starwave
clip_frames=600-662       # 1 s with the logo, the credits and the scroller
budget=$((1000 * 1000))  # bytes, every picture together

# name, size, rate per line: "starwave 640x480 62.5 frames/s"
mapfile -t listing < <("$capture" --list)
programs=()
for line in "${listing[@]}"; do programs+=("${line%% *}"); done
[ ${#programs[@]} -gt 0 ] || { echo "pictures: the capture tool lists no programs" >&2; exit 1; }

mkdir -p "$out"
work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

tools/pictures/stills.sh "$capture" "$out"

registered() { local p; for p in "${programs[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
if ! registered "$clip_program"; then
    echo "pictures: $clip_program is not registered; the clip shows ${programs[0]} instead" >&2
    clip_program=${programs[0]}
fi
"$capture" "$clip_program" --frames "$clip_frames" --video "$work/$clip_program.gif"
rm -f "$out"/*.gif
mv "$work/$clip_program.gif" "$out/"

# The README's pictures whose program is not registered yet, and registered
# programs the README does not show.
mapfile -t shown < <(grep -o "$out/[a-z0-9_]*\.png" README.md 2>/dev/null | sed 's|.*/||; s|\.png$||' | sort -u)
for name in "${shown[@]}"; do
    registered "$name" || echo "pictures: $name is not registered yet: the README's $out/$name.png is not made" >&2
done
for name in "${programs[@]}"; do
    printf '%s\n' "${shown[@]}" | grep -qx "$name" || echo "pictures: the README does not show $out/$name.png" >&2
done

total=0
for f in "$out"/*.png "$out"/*.gif; do
    size=$(stat -c %s "$f")
    total=$((total + size))
    printf '  %-32s %8d bytes\n' "$f" "$size"
done
printf '  %-32s %8d bytes (limit %d)\n' "in all" "$total" "$budget"
if [ "$total" -gt "$budget" ]; then
    echo "pictures: $out holds $total bytes, more than $budget" >&2
    exit 1
fi
