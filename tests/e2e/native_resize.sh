#!/usr/bin/env bash
# Another client resizing a native program's window under Xvfb (no window
# manager, so nothing but the program can refuse): sizes up to the limit are
# kept, larger ones, up to the 32767 x 32767 the X protocol allows, end at
# the limit (four times the frame, or the screen when that is larger) with
# the program still running, its peak memory small, and the picture still
# painted over the window; then Escape ends it with status 0.
#
#   native_resize.sh --program NAME --title TITLE --size WxH [--screen WxHxD]
#       [--ready "OP ARGS"]
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= screen=1024x768x24 ready=nonblack -- "$@"
e2e_require program title size
e2e_parse_size "$size" fw fh
e2e_parse_size "$screen" sw sh
max_w=$(( 4 * fw > sw ? 4 * fw : sw )) max_h=$(( 4 * fh > sh ? 4 * fh : sh ))
peak_limit_kb=$(( 256 * 1024 ))  # the largest window's pixels are 20 MB; 16000 x 16000 would be 1 GB

e2e_open_native "$program" "$screen" "$title" "$ready"

# WxH asked -> WxH expected
for step in "$((max_w - 100))x$((max_h - 100)) $((max_w - 100))x$((max_h - 100))" \
            "32767x32767 ${max_w}x${max_h}" "700x500 700x500" "16000x16000 ${max_w}x${max_h}" \
            "100x32767 100x${max_h}" "${fw}x${fh} ${fw}x${fh}"; do
    read -r asked expected <<<"$step"
    e2e_parse_size "$asked" aw ah
    e2e_parse_size "$expected" ew eh
    timeout 10 xdotool windowsize "$E2E_WID" "$aw" "$ah" >/dev/null 2>&1 || e2e_fail "xdotool windowsize $asked failed"
    e2e_wait_geometry "$E2E_WID" "$ew $eh"
    e2e_running || _e2e_died "after a resize to $asked"
done
# Back at the frame's size, the frame is painted over the window again.
e2e_wait_shot "$E2E_WID" resized.png 10 "$ready"
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$E2E_PID/status")
(( peak < peak_limit_kb )) || e2e_fail "peak memory $peak kB, more than $peak_limit_kb kB"
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
