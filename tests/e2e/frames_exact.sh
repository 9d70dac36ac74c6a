#!/usr/bin/env bash
# What an intro shows on screen is exactly what the headless capture renders:
# the program runs (the .exe under Wine, or the native one), screenshots are
# taken when its first frame is there and then at the given moments after
# that, and each screenshot must equal one of the capture tool's frames pixel
# for pixel. A screenshot cannot tell its frame number, so the frames that
# could be on screen are searched: the pacing draws a frame only once 16 ms
# have passed on a millisecond clock, so by time t at most 1 + (t - start) /
# 15 ms frames have been drawn (start: before the program was launched), and
# frames only go forward, so a screenshot shows the frame of the one before
# it or a later one. Late moments (seconds in, past the logo's fade) let a
# difference in floating point that builds up over time show.
#
# The arm64 build's programs run under qemu-user (--mode arm64) and are held
# to the x86-64 capture tool's frames, so the two processors' arithmetic must
# agree exactly. noisetest draws its frames back to back, unpaced: its
# screenshots are searched upwards from the last one found, up to --unpaced
# frames. The capture's frames are themselves held to the golden references
# (tests/golden), so the screenshots are too.
#
#   frames_exact.sh --mode wine|native|arm64 [--arch x64|x86] --program NAME
#       --title TITLE --at "SECONDS ..." [--ready "OP ARGS"] [--unpaced MAX]
#
# --program: the capture tool's name of the program (NAME.exe under Wine).
# --ready (default "nonblack"): tells the first frame is on screen.
source "$(dirname "$0")/lib.sh"

e2e_options mode= program= title= at= ready=nonblack unpaced= -- "$@"
e2e_require mode program title at
[[ $mode =~ ^(wine|native|arm64)$ && $at =~ ^[0-9.\ ]+$ && $unpaced =~ ^[0-9]*$ ]] || e2e_usage

e2e_begin
e2e_tool capture
capture=$E2E_TOOL
e2e_tool shotcheck
shotcheck=$E2E_TOOL
e2e_tool golden_frames
golden=$E2E_TOOL
e2e_xvfb 1024x768x24
if [[ $mode == wine ]]; then
    e2e_wine_prefix  # before the clock starts: copying the prefix is not the program's time
    started=$(_e2e_now_ms)
    e2e_start_wine "$program.exe"
else
    if [[ $mode == arm64 ]]; then e2e_arm64 "$program"; else e2e_native "$program"; fi
    started=$(_e2e_now_ms)
    e2e_start "${E2E_RUN[@]}" "$E2E_PROGRAM"
fi
e2e_find_window "$title"
e2e_wait_shot "$E2E_WID" shot0.png 20 "$ready"
first=$(_e2e_now_ms)
shots=(shot0.png) taken=("$first")

# The later screenshots, each at its moment after the first frame.
i=0
for seconds in $at; do
    (( ++i ))
    due=$(awk -v f="$first" -v s="$seconds" 'BEGIN {printf "%.0f", f + s * 1000}')
    now=$(_e2e_now_ms)
    (( due > now )) && sleep "$(awk -v d=$(( due - now )) 'BEGIN {printf "%.3f", d / 1000}')"
    e2e_running || _e2e_died "before the screenshot at $seconds s"
    e2e_shot "$E2E_WID" "shot$i.png" || e2e_fail "no screenshot at $seconds s"
    shots+=("shot$i.png") taken+=("$(_e2e_now_ms)")
done
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0

# Looks for the screenshot's frame among frames LOWEST to HIGHEST, rendered
# by the capture tool in blocks: first the block around GUESS (the frame due
# at 62.5 frames/s since the last one found), then the whole range from the
# top down. Sets `found`.
frames=$E2E_DIR/frames
block=48
_compare_block() {  # SHOT FROM TO
    local n file status
    rm -rf "$frames"
    "$capture" "$program" --frames "$2-$3" --png "$frames" >/dev/null 2>"$E2E_DIR/capture.log" ||
        e2e_fail "capture $program --frames $2-$3 failed: $(tail -n 1 "$E2E_DIR/capture.log")"
    # The capture's frames are themselves held to the golden references.
    "$golden" check "$program" "$frames"/*.png >"$E2E_DIR/golden.log" 2>&1 ||
        e2e_fail "the capture's frames $2-$3: $(head -n 1 "$E2E_DIR/golden.log")"
    for (( n = $3; n >= $2; n-- )); do
        printf -v file '%s/%s-%05d.png' "$frames" "$program" "$n"
        "$shotcheck" "$1" equal "$file" >/dev/null 2>&1
        status=$?
        (( status == 2 )) && e2e_fail "shotcheck cannot compare $1 with $file"
        if (( status == 0 )); then found=$n; return 0; fi
    done
    return 1
}
search() {  # SHOT LOWEST HIGHEST GUESS
    local shot=$E2E_DIR/$1 low=$2 high=$3 guess=$4 top
    found=""
    if [[ -n $unpaced ]]; then
        local block=400
        for (( from = low; from <= high; from += block )); do
            _compare_block "$shot" "$from" "$(( from + block - 1 > high ? high : from + block - 1 ))" && return
        done
        return
    fi
    local from=$(( guess - block / 2 )) to=$(( guess + block / 2 ))
    (( from < low )) && from=$low
    (( to > high )) && to=$high
    (( from <= to )) && _compare_block "$shot" "$from" "$to" && return
    for (( top = high; top >= low; top -= block )); do
        _compare_block "$shot" "$(( top - block + 1 < low ? low : top - block + 1 ))" "$top" && return
    done
}

low=1
for i in "${!shots[@]}"; do
    high=$(( ${unpaced:-0} > 0 ? unpaced : 1 + (taken[i] - started) / 15 ))
    guess=$(( i == 0 ? 1 : low + (taken[i] - taken[i - 1]) / 16 ))
    search "${shots[i]}" "$low" "$high" "$guess"
    [[ -n $found ]] || e2e_fail "${shots[i]} (taken $(( taken[i] - first )) ms after the first frame was seen)" \
        "equals none of the capture's frames $low to $high"
    e2e_log "${shots[i]} at $(( taken[i] - first )) ms is frame $found (searched $low to $high)"
    low=$found
done
