#!/usr/bin/env bash
# ./dev's own command line, where it must answer before building anything:
# help on stdout with status 0, and every refused command line one "dev: "
# line on stderr with status 2.
#
#   dev_commands.sh PATH/TO/dev
set -uo pipefail
dev=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# args | status | stdout lines (at least) | the stderr line (a grep pattern, or "" for none)
cases=(
    "help|0|10|"
    "-h|0|10|"
    "--help|0|10|"
    "bogus|2|0|^dev: unknown command 'bogus'"
    "run|2|0|^dev: no program given; usage: ./dev run PROGRAM"
    "run nosuch|2|0|^dev: unknown program 'nosuch'; usage: ./dev run PROGRAM"
    "run starwave --fast|2|0|^dev: unexpected '--fast'; usage: ./dev run PROGRAM"
    "run starwave --windows more|2|0|^dev: unexpected '--windows more'"
)
for c in "${cases[@]}"; do
    IFS='|' read -r args status lines pattern <<<"$c"
    # shellcheck disable=SC2086  # the arguments are words
    "$dev" $args >"$work/out" 2>"$work/err"
    got=$?
    problem=""
    (( got == status )) || problem+=" status $got, not $status;"
    (( $(wc -l <"$work/out") >= lines )) || problem+=" stdout has fewer than $lines lines;"
    if [[ -z $pattern ]]; then
        [[ ! -s $work/err ]] || problem+=" stderr not empty;"
    else
        (( $(wc -l <"$work/err") == 1 )) || problem+=" stderr is not one line;"
        grep -q -- "$pattern" "$work/err" || problem+=" stderr does not match '$pattern';"
    fi
    if (( lines > 0 )); then
        grep -q '\./dev help' "$work/out" || problem+=" the usage does not list ./dev help;"
    fi
    if [[ -n $problem ]]; then
        echo "FAIL ./dev $args:$problem"
        sed 's/^/  stdout: /' "$work/out" | head -5
        sed 's/^/  stderr: /' "$work/err" | head -5
        failed=1
    else
        echo "ok   ./dev $args"
    fi
done
exit "$failed"
