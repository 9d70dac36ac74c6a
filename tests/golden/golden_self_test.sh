#!/usr/bin/env bash
# The golden frames' own tool held to what it must catch: every committed
# table lists frames 1 to 1200 and the far frames; write makes every frame's
# line, as committed; verify catches one altered hash at frame 1, at 1200
# and at a far frame, and writes that frame to look at; still catches one
# altered pixel, names the frame's colour as expected and the file's as got,
# and writes the frame and a picture of the pixels that differ.
#
#   golden_self_test.sh GOLDEN_FRAMES SOURCE_DIR
set -uo pipefail
golden=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
mapfile -t programs < <(sed -n '/^[a-z0-9]/p' "$src/programs/programs.txt")
far="10000 100000 1700000"
wanted=$( { seq 1 1200; tr ' ' '\n' <<<"$far"; } | paste -sd ' ')

for p in "${programs[@]}"; do
    table=$src/tests/golden/$p.txt
    # The committed table: exactly these frames, in order, one line each.
    listed=$(awk '!/^#/ {print $1}' "$table" | paste -sd ' ')
    [[ $listed == "$wanted" ]] || fail "$table does not list frames 1-1200 and $far, one line each"

    # write: the table's lines up to 1200, as committed.
    mkdir -p "$work/$p/written"
    GOLDEN_TABLES=$work/$p/written "$golden" write "$p" --up-to 1200 >/dev/null ||
        fail "golden_frames write $p --up-to 1200: status $?"
    cmp -s <(awk '!/^#/ && $1 <= 1200' "$table") <(grep -v '^#' "$work/$p/written/$p.txt") ||
        fail "golden_frames write $p --up-to 1200 does not give the committed table's lines 1-1200"
done

# verify, with one hash altered at frame N: status 1, the frame named, and
# the frame as drawn written, which is the committed table's frame N.
p=${programs[0]}
for n in 1 1200 10000; do
    dir=$work/verify-$n
    mkdir -p "$dir/tables"
    awk -v n="$n" '$1 == n {$2 = ($2 ~ /^0/ ? "1" : "0") substr($2, 2)} {print}' "$src/tests/golden/$p.txt" \
        >"$dir/tables/$p.txt"
    cmp -s "$dir/tables/$p.txt" "$src/tests/golden/$p.txt" && fail "no hash altered at frame $n"
    err=$(cd "$dir" && GOLDEN_TABLES=$dir/tables "$golden" verify "$p" --up-to "$n" 2>&1 >/dev/null)
    status=$?
    picture=$(sed -n 's/.*the frame as drawn: \([^ ]*\.png\).*/\1/p' <<<"$err")
    if (( status != 1 )) || ! grep -q "$p frame $n is not its reference" <<<"$err"; then
        fail "verify $p with frame $n's hash altered: status $status: $err"
    elif [[ -z $picture || ! -f $dir/$picture ]]; then
        fail "verify $p with frame $n's hash altered names no frame written: $err"
    elif ! out=$("$golden" check "$p" "$dir/$picture" 2>&1) || [[ $out != *"1 of 1 files"* ]]; then
        fail "the frame verify wrote, $picture, is not $p's frame $n: $out"
    else
        echo "ok   verify catches an altered hash at $p's frame $n and writes the frame"
    fi
done

# still, with one pixel altered: the frame's colour expected, the file's got.
still=$src/docs/pictures/$p.png
x=100 y=100  # in the logo: not black
frame_colour=$(/usr/bin/convert "$still" -format "%[hex:p{$x,$y}]" info:)
altered=$(printf '%06X' $(( 0x$frame_colour ^ 0x010000 )))
/usr/bin/convert "$still" -fill "#$altered" -draw "point $x,$y" "PNG24:$work/altered.png"
err=$(cd "$work" && "$golden" still "$p" "$work/altered.png" 2>&1 >/dev/null)
status=$?
frame_file=$(sed -n 's/.*; the frame: \([^ ,]*\.png\).*/\1/p' <<<"$err")
difference=$(sed -n 's/.*differ (white): \([^ ]*\.png\).*/\1/p' <<<"$err")
expect="1 pixels differ, the first at ($x, $y): ${frame_colour,,} expected, ${altered,,} got"
if (( status != 1 )) || [[ $err != *"$expect"* ]]; then
    fail "still $p with pixel ($x, $y) altered: status $status, not '$expect': $err"
elif [[ -z $frame_file || -z $difference ]] || ! cmp -s <(/usr/bin/convert "$work/$frame_file" RGB:-) \
        <(/usr/bin/convert "$still" RGB:-); then
    fail "still $p: the frame written ('$frame_file') is not the still's frame: $err"
elif [[ $(/usr/bin/convert "$work/$difference" -format "%[hex:p{$x,$y}]" info:) != FFFFFF ]] ||
     ! awk -v m="$(/usr/bin/convert "$work/$difference" -fill black -draw "point $x,$y" -format '%[fx:maxima]' info:)" \
         'BEGIN {exit !(m < 0.25)}'; then
    fail "still $p: the difference picture ('$difference') does not show only pixel ($x, $y) white"
else
    echo "ok   still catches an altered pixel, the frame's colour expected, and writes the frame and the difference"
fi
exit "$failed"
