#!/usr/bin/env bash
# shotcheck's comparisons of two images, on small PNG files made here: the
# status of `equal` and `differ` (0 holds, 1 does not) for the same image, a
# one-pixel change inside and outside --rect, and another size; and the
# pixel that `equal` names.
#
#   shotcheck_test.sh PATH/TO/shotcheck
set -uo pipefail
shotcheck=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
convert=$( [[ -x /usr/bin/convert ]] && echo /usr/bin/convert || echo convert )
"$convert" -size 6x4 xc:'#204060' "PNG24:$work/a.png" &&
    cp "$work/a.png" "$work/same.png" &&
    "$convert" "$work/a.png" -fill '#204061' -draw 'point 4,2' "PNG24:$work/pixel.png" &&
    "$convert" -size 6x5 xc:'#204060' "PNG24:$work/taller.png" || { echo "FAIL: convert failed"; exit 1; }

# other | rect ("" for all) | status of equal | status of differ
cases=(
    "same||0|1"
    "pixel||1|0"
    "pixel|0,0,4,4|0|1"
    "pixel|4,2,1,1|1|0"
    "taller||1|0"
)
for c in "${cases[@]}"; do
    IFS='|' read -r other rect want_equal want_differ <<<"$c"
    extra=()
    [[ -z $rect ]] || extra=(--rect "$rect")
    for op in equal differ; do
        "$shotcheck" "$work/a.png" "$op" "$work/$other.png" "${extra[@]}" >/dev/null 2>"$work/err"
        got=$?
        want=$want_equal
        [[ $op == equal ]] || want=$want_differ
        if (( got != want )); then
            echo "FAIL: $op $other.png ${extra[*]}: status $got, not $want ($(head -n 1 "$work/err"))"
            failed=1
        else
            echo "ok   $op $other.png ${extra[*]}: $got"
        fi
    done
done
"$shotcheck" "$work/a.png" equal "$work/pixel.png" 2>"$work/err"
grep -q '(4, *2).*204060.*204061' "$work/err" ||
    { echo "FAIL: equal does not name pixel (4, 2), 204060 against 204061: $(cat "$work/err")"; failed=1; }
exit "$failed"
