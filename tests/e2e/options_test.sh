#!/usr/bin/env bash
# The harness's declared options (e2e_options): defaults, values, repeated
# options, switches and the common options taken, and every refusal a
# failure with the script's usage.
#
#   options_test.sh [--case ARGS]
#
# With --case, parses ARGS (one string of words) as a script declaring
#   e2e_options exe= screen=1024x768x24 'ready=any 2222CC' expect+ zoom! icon_group= -- ARGS
# and prints the variables; without, runs the table below.
source "$(dirname "$0")/lib.sh"
if [[ ${1:-} == --case ]]; then
    read -ra words <<<"$2"
    e2e_options exe= screen=1024x768x24 'ready=any 2222CC' expect+ zoom! icon_group= -- "${words[@]}"
    printf 'exe=%s screen=%s ready=%s expect=%s zoom=%s icon_group=%s arch=%s desktop=%s\n' "$exe" "$screen" \
        "$ready" "$(IFS=,; echo "${expect[*]}")" "$zoom" "$icon_group" "$E2E_ARCH" "$E2E_DESKTOP"
    exit 0
fi

failed=0
# arguments | status | the output, or a part of the failure's line
cases=(
    "|0|exe= screen=1024x768x24 ready=any 2222CC expect= zoom= icon_group= arch=x64 desktop=bare"
    "--exe a.exe --screen 1600x1200x24|0|exe=a.exe screen=1600x1200x24 ready=any 2222CC expect= zoom="
    "--expect one --zoom --expect two|0|expect=one,two zoom=1 "
    "--icon-group IDI_MAIN --arch x86 --desktop xfwm4|0|icon_group=IDI_MAIN arch=x86 desktop=xfwm4"
    "--exe a --exe b|0|exe=b "
    "--bogus 1|1|unknown option --bogus; usage:"
    "--exe|1|--exe needs a value; usage:"
    "--expect|1|--expect needs a value; usage:"
    "stray|1|unexpected argument \"stray\"; usage:"
    "--arch arm|1|--arch is x64 or x86, not \"arm\"; usage:"
    "--icon_group X|1|unknown option --icon_group; usage:"
)
for c in "${cases[@]}"; do
    IFS='|' read -r args status want <<<"$c"
    out=$(bash "$0" --case "$args" 2>&1)
    got=$?
    if (( got != status )) || [[ $out != *"$want"* ]]; then
        echo "FAIL: '$args': status $got, not $status; output: $out"
        failed=1
    else
        echo "ok   '$args'"
    fi
done
exit "$failed"
