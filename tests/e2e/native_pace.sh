#!/usr/bin/env bash
# A native intro's pace in its window under Xvfb: the picture moves on at
# 62.5 frames a second, and the program leaves the processor idle between
# frames (it sleeps until shortly before each frame is due).
#
# The rate is read from the picture itself, so a busy machine cannot fake
# it: two screenshots --seconds apart are each found among the capture
# tool's frames (by their pixels' hashes), and the frames between them over
# the time between them must lie within 0.7 and 1.3 times 62.5 (the pacing
# gives 58.8 to 62.5; a slow machine only makes a screenshot's moment less
# exact, which the long stretch keeps small). Over the same stretch the
# process may spend at most half a core's time on a processor (a busy wait
# takes a whole core; the sleep 0.03 to 0.05), and its threads may be
# running or waiting to run at most 0.9 of the time: a busy wait is never
# off the run queue, however little processor a loaded machine gives it
# (judged up to a load of four a core, see below).
#
#   native_pace.sh --program NAME --title TITLE [--ready "OP ARGS"] [--seconds S]
#
# --ready (default "nonblack"): tells the first frame is on screen.
# --seconds (default 5): the stretch between the two screenshots.
source "$(dirname "$0")/lib.sh"

e2e_options program= title= ready=nonblack seconds=5 -- "$@"
e2e_require program title
[[ $seconds =~ ^[1-9][0-9]*$ ]] || e2e_usage "--seconds is a whole number of seconds, not \"$seconds\""

e2e_begin
e2e_need_commands ffmpeg getconf
e2e_tool capture
capture=$E2E_TOOL
e2e_native "$program"
e2e_xvfb 1024x768x24
started=$(_e2e_now_ms)
e2e_start "$E2E_PROGRAM"
e2e_find_window "$title"
e2e_wait_shot "$E2E_WID" first.png 20 "$ready"

# The process's processor time (utime + stime, in clock ticks: every
# thread's, /proc/PID/stat), and its threads' time on a processor plus
# waiting for one (nanoseconds, /proc/PID/task/*/schedstat).
ticks() {
    local stat
    stat=$(<"/proc/$E2E_PID/stat") || e2e_fail "the program ended"
    stat=${stat##*) }
    read -ra fields <<<"$stat"
    echo $(( fields[11] + fields[12] ))
}
runnable_ns() {
    cat /proc/"$E2E_PID"/task/*/schedstat 2>/dev/null | awk '{sum += $1 + $2} END {printf "%.0f\n", sum}'
}
# shot NAME: a screenshot; sets `at` to the moment it was taken (the middle
# of the call, in ms) and `spread` to how long the call took.
shot() {
    local before after
    e2e_running || _e2e_died "before the screenshot $1"
    before=$(_e2e_now_ms)
    e2e_shot "$E2E_WID" "$1" || e2e_fail "no screenshot $1"
    after=$(_e2e_now_ms)
    at=$(( (before + after) / 2 )) spread=$(( after - before ))
}

# Past start-up and the first frames, which may come slowly.
sleep 1
shot a.png
at_a=$at spread_a=$spread ticks_a=$(ticks) runnable_a=$(runnable_ns)
sleep "$seconds"
shot b.png
at_b=$at spread_b=$spread ticks_b=$(ticks) runnable_b=$(runnable_ns)
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0

# The frames that can be on screen: up to three times the rate since the
# launch, so a program that runs too fast is measured too. The capture tool
# renders them in blocks of lossless video (a plasma's takes 300 kB a frame),
# each frame's hash is listed in order, and the search stops once both
# screenshots are found.
hashes() {  # FILE: one MD5 per frame of its pixels as 8-bit RGB
    ffmpeg -v error -i "$1" -pix_fmt rgb24 -f framemd5 - | awk -F', *' '!/^#/ {print $6}'
}
hash_a=$(hashes "$E2E_DIR/a.png") hash_b=$(hashes "$E2E_DIR/b.png")
[[ -n $hash_a && -n $hash_b ]] || e2e_fail "cannot read the screenshots"
last=$(( (at_b + spread_b - started) * 3 * 625 / 10000 + 60 ))
frame_a="" frame_b="" block=200
for (( from = 1; from <= last; from += block )); do
    to=$(( from + block - 1 < last ? from + block - 1 : last ))
    rm -f "$E2E_DIR/frames.mp4"
    "$capture" "$program" --frames "$from-$to" --video "$E2E_DIR/frames.mp4" 2>"$E2E_DIR/capture.log" ||
        e2e_fail "capture $program --frames $from-$to failed: $(tail -n 1 "$E2E_DIR/capture.log")"
    hashes "$E2E_DIR/frames.mp4" >>"$E2E_DIR/frames.md5"
    (( $(wc -l <"$E2E_DIR/frames.md5") == to )) || e2e_fail "the capture's video of frames $from-$to lacks frames"
    frame_a=$(awk -v h="$hash_a" '$1 == h {print NR; exit}' "$E2E_DIR/frames.md5")
    [[ -n $frame_a ]] && frame_b=$(awk -v h="$hash_b" -v a="$frame_a" 'NR > a && $1 == h {print NR; exit}' "$E2E_DIR/frames.md5")
    [[ -n $frame_b ]] && break
done
rm -f "$E2E_DIR/frames.mp4"
[[ -n $frame_a ]] || e2e_fail "a.png equals none of the capture's frames 1 to $last"
[[ -n $frame_b ]] || e2e_fail "b.png equals none of the capture's frames $frame_a to $last"

wall=$(( at_b - at_a ))
read -r rate cpu busy < <(awk -v f=$(( frame_b - frame_a )) -v ms=$wall -v t=$(( ticks_b - ticks_a )) \
    -v hz="$(getconf CLK_TCK)" -v ns=$(( runnable_b - runnable_a )) \
    'BEGIN {printf "%.1f %.3f %.3f\n", f * 1000 / ms, t / hz * 1000 / ms, ns / 1e6 / ms}')
e2e_log "frames $frame_a to $frame_b in $wall ms (screenshots took $spread_a and $spread_b ms): $rate frames/s;" \
    "processor $cpu of a core, running or waiting to run $busy of the time"
awk -v r="$rate" 'BEGIN {exit !(r >= 0.7 * 62.5 && r <= 1.3 * 62.5)}' ||
    e2e_fail "the picture moved on at $rate frames/s (frames $frame_a to $frame_b in $wall ms), not about 62.5"
awk -v c="$cpu" 'BEGIN {exit !(c < 0.5)}' ||
    e2e_fail "the program took $cpu of a core while it ran at 1 x (it should sleep between frames)"
# The run queue tells a sleeping intro from a busy wait only while the
# machine's load leaves it a processor soon after each wake-up: at a load of
# six a core a sleeping intro waited 0.90 of the time and a busy one 0.97.
# Beyond four a core the rate and processor checks above stand alone.
load=$(awk -v n="$(nproc)" '{printf "%.1f\n", $1 / n}' /proc/loadavg)
if awk -v l="$load" 'BEGIN {exit !(l <= 4)}'; then
    awk -v b="$busy" 'BEGIN {exit !(b < 0.9)}' ||
        e2e_fail "the program was running or waiting to run $busy of the time (it should sleep between frames)"
else
    e2e_log "the run queue not judged: the load is $load a core"
fi
