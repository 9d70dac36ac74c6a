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
# An intro's screensaver (--saver) is held to the capture's frames placed as
# it places them (--fit WxH: the capture tool's --fit of the window it draws
# into): "fullscreen" runs NAME.scr /s under Wine, whose window covers the
# screen, and ends it with a key; "window" runs the native NAME-saver
# -window-id ID in a WxH X window that a helper makes, as xscreensaver does,
# and destroys that window. Each must end with status 0. "xscreensaver" runs
# Debian's xscreensaver as an ordinary user (it starts no program for root)
# with NAME-saver as its one program, activates it and screenshots the
# screen (--fit: the screen's size); xscreensaver must then exit with
# status 0, the program with it.
#
#   frames_exact.sh --mode wine|native|arm64 [--arch x64|x86] --program NAME
#       --title TITLE --at "SECONDS ..." [--ready "OP ARGS"] [--unpaced MAX]
#       [--saver fullscreen|window|xscreensaver --fit WxH] [--screen WxHxD]
#
# --program: the capture tool's name of the program (NAME.exe under Wine).
# --ready (default "nonblack"): tells the first frame is on screen.
source "$(dirname "$0")/lib.sh"

e2e_options mode= program= title= at= ready=nonblack unpaced= saver= fit= screen=1024x768x24 -- "$@"
e2e_require mode program title at
[[ $mode =~ ^(wine|native|arm64)$ && $at =~ ^[0-9.\ ]+$ && $unpaced =~ ^[0-9]*$ ]] || e2e_usage
[[ -z $saver || ( $saver =~ ^(fullscreen|window|xscreensaver)$ && $fit =~ ^[0-9]+x[0-9]+$ ) ]] || e2e_usage
[[ -z $fit || -n $saver ]] || e2e_usage

e2e_begin
e2e_tool capture
capture=$E2E_TOOL
e2e_tool shotcheck
shotcheck=$E2E_TOOL
e2e_tool golden_frames
golden=$E2E_TOOL
e2e_xvfb "$screen"
if [[ -n $saver ]]; then
    fit_width=${fit%x*} fit_height=${fit#*x}
    case $saver in
        fullscreen)
            e2e_wine_prefix
            e2e_windows_exe "$program.scr"
            started=$(_e2e_now_ms)
            e2e_start wine "$E2E_WMHELPER" run "Z:${E2E_EXE//\//\\}" /s
            e2e_find_window "$title"
            ;;
        window)
            e2e_tool xsaverwindow
            mkfifo "$E2E_DIR/parent.in"
            "$E2E_TOOL" "$fit_width" "$fit_height" parent <"$E2E_DIR/parent.in" >"$E2E_DIR/parent.id" 2>&1 &
            parent_pid=$!
            exec {parent_in}>"$E2E_DIR/parent.in"
            _parent_id() { [[ -s $E2E_DIR/parent.id ]]; }
            e2e_poll 10 _parent_id || e2e_fail "the helper made no X window: $(cat "$E2E_DIR/parent.id")"
            E2E_WID=$(cat "$E2E_DIR/parent.id")
            [[ $E2E_WID =~ ^0x[0-9a-f]+$ ]] || e2e_fail "the helper made no X window: $E2E_WID"
            e2e_native "$program-saver"
            started=$(_e2e_now_ms)
            e2e_start "$E2E_PROGRAM" -window-id "$E2E_WID"
            ;;
        xscreensaver)
            e2e_need_commands xscreensaver xscreensaver-command setpriv xhost
            e2e_native "$program-saver"
            e2e_ordinary_user
            if (( $(id -u) == 0 )); then
                saver_user=$E2E_SWAY_USER
                as_user=(setpriv --reuid="$saver_user" --regid="$saver_user" --clear-groups)
            else
                saver_user=$(id -un) as_user=()
            fi
            # The user's home: the program and xscreensaver's settings (one
            # program, no lock, no fading), where the user may read them.
            saver_home=$(mktemp -d /tmp/glowtros-e2e-saver.XXXXXX) || e2e_fail "cannot make a home folder"
            cp "$E2E_PROGRAM" "$saver_home/" || e2e_fail "cannot copy $E2E_PROGRAM"
            printf '%s\n' "mode: one" "selected: 0" "timeout: 0:30:00" "lock: False" "splash: False" "fade: False" \
                "unfade: False" "programs: $saver_home/$program-saver -root \\n" >"$saver_home/.xscreensaver"
            (( $(id -u) == 0 )) && chown -R "$saver_user:" "$saver_home"
            chmod 700 "$saver_home"
            xhost "+si:localuser:$saver_user" >/dev/null || e2e_fail "xhost failed"
            as_saver_user() { "${as_user[@]}" env -i HOME="$saver_home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin "$@"; }
            e2e_start "${as_user[@]}" env -i HOME="$saver_home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin xscreensaver -no-splash
            _saver_up() { as_saver_user xscreensaver-command -time >/dev/null 2>&1; }
            e2e_poll 20 _saver_up || e2e_fail "xscreensaver did not start: $(tail -n 3 "$E2E_DIR/program.log")"
            started=$(_e2e_now_ms)
            as_saver_user xscreensaver-command -activate >/dev/null 2>&1 || e2e_fail "xscreensaver-command -activate failed"
            E2E_WID=root
            ;;
    esac
elif [[ $mode == wine ]]; then
    e2e_wine_prefix  # before the clock starts: copying the prefix is not the program's time
    started=$(_e2e_now_ms)
    e2e_start_wine "$program.exe"
else
    if [[ $mode == arm64 ]]; then e2e_arm64 "$program"; else e2e_native "$program"; fi
    started=$(_e2e_now_ms)
    e2e_start "${E2E_RUN[@]}" "$E2E_PROGRAM"
fi
[[ -n $saver ]] || e2e_find_window "$title"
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
case $saver in
    "") e2e_key "$E2E_WID" Escape ;;
    fullscreen) e2e_key "$E2E_WID" space ;;
    window)
        echo destroy >&"$parent_in"
        wait "$parent_pid" || e2e_fail "the window helper failed: $(cat "$E2E_DIR/parent.id")"
        ;;
    xscreensaver) as_saver_user xscreensaver-command -exit >/dev/null 2>&1 || e2e_fail "xscreensaver-command -exit failed" ;;
esac
e2e_expect_exit 0
if [[ $saver == xscreensaver ]]; then
    _program_gone() { ! pgrep -u "$saver_user" -f "$program-saver" >/dev/null; }
    e2e_poll 10 _program_gone || e2e_fail "$program-saver still runs after xscreensaver exited"
    rm -rf "$saver_home"
fi

# Looks for the screenshot's frame among frames LOWEST to HIGHEST, rendered
# by the capture tool in blocks: first the block around GUESS (the frame due
# at 62.5 frames/s since the last one found), then the whole range from the
# top down. Sets `found`.
frames=$E2E_DIR/frames
block=48
_compare_block() {  # SHOT FROM TO
    local n file status
    rm -rf "$frames"
    "$capture" "$program" --frames "$2-$3" ${fit:+--fit "$fit"} --png "$frames" >/dev/null 2>"$E2E_DIR/capture.log" ||
        e2e_fail "capture $program --frames $2-$3 failed: $(tail -n 1 "$E2E_DIR/capture.log")"
    # The capture's frames are themselves held to the golden references (its
    # --fit pictures to its frames by its own tests).
    [[ -n $fit ]] || "$golden" check "$program" "$frames"/*.png >"$E2E_DIR/golden.log" 2>&1 ||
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
