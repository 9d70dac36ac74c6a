#!/usr/bin/env bash
# The DirectDraw layer of the real noisetest.exe against a logging stand-in
# ddraw.dll (tests/support/win32/ddraw_standin.cpp), which plays displays Wine cannot:
# any pixel format and pitch, any step failing. Each case copies noisetest.exe
# beside the stand-in, runs it under Wine with WINEDLLOVERRIDES=ddraw=n and
# checks its exit status and the stand-in's log of every call:
#
#   open     a step of opening fails, or the display's format has no
#            converter (a palette, DDPF_RGB clear, masks of no table row):
#            status 1, and the log is the opening up to that step and
#            nothing after it (no release, no screensaver switch)
#   formats  each of the eight formats with a pitch larger than the row
#            (odd ones too): the stand-in compares every frame it receives
#            with the program's noise in that format at each row's pitch,
#            and checks that the bytes between rows stay as they were
#   frames   Lock failures (each drops its frame; the next restores and
#            locks again), keys other than Escape (dispatched, return 0,
#            never reach DefWindowProcA, the program runs on), minimise and
#            restore, "Zoom 2 x 2" and a resize from outside (each Blt
#            targets the client area of the moment, 0 x 0 when minimised),
#            then Escape or WM_CLOSE: the close sequence in its order,
#            status 0
#
# Every running case also checks the opening in full, a WM_PAINT before the
# primary surface exists (DefWindowProcA alone, no Blt) and the grammar of
# the frames (standin_log.awk).
#
#   noise_standin.sh [--arch x64|x86] --group open|formats|frames [--case NAME]
source "$(dirname "$0")/lib.sh"

e2e_options group= case= -- "$@"
e2e_require group
only=$case
[[ $group =~ ^(open|formats|frames)$ ]] || e2e_usage

# The cases: NAME|GROUP|BEHAVIOUR|END|ACTIONS.
# BEHAVIOUR is the stand-in's DDRAW_STANDIN (dll=noentry: the stand-in
# without DirectDrawCreate; dll=none: no ddraw.dll loads at all).
# END: for open, the log's last line before "detach exit" (the opening's
# lines come before it); escape or close for the others.
# ACTIONS: keys (typed), minimise (and restore), zoom ("Zoom 2 x 2"),
# resize (from outside).
rgb32="bits=32 r=ff0000 g=ff00 b=ff"
cases=(
    "no_library|open|dll=none|none|"
    "no_entry|open|dll=noentry|GetProcAddress DirectDrawCreate -> null|"
    "create|open|fail=DirectDrawCreate|DirectDrawCreate failed|"
    "cooperative|open|fail=SetCooperativeLevel|SetCooperativeLevel window 0x8 failed|"
    "primary|open|fail=primary|CreateSurface primary 0x1 0x4200 failed|"
    "back|open|fail=back|CreateSurface back 0x7 0x40 320x200 failed|"
    "clipper|open|fail=CreateClipper|CreateClipper 0x0 failed|"
    "set_hwnd|open|fail=SetHWnd|SetHWnd 0x0 window failed|"
    "set_clipper|open|fail=SetClipper|SetClipper primary clipper failed|"
    "pixel_format|open|fail=GetPixelFormat|GetPixelFormat primary failed|"
    "palette8|open|bits=8 r=0 g=0 b=0 flags=20|GetPixelFormat primary|"
    "palette_rgb_masks|open|$rgb32 flags=20|GetPixelFormat primary|"
    "alpha_masks32|open|bits=32 r=ff000000 g=ff0000 b=ff00|GetPixelFormat primary|"
    "bits15|open|bits=15 r=7c00 g=3e0 b=1f|GetPixelFormat primary|"
    "mixed16|open|bits=16 r=7c00 g=7e0 b=1f|GetPixelFormat primary|"
    "masks565_at24|open|bits=24 r=f800 g=7e0 b=1f|GetPixelFormat primary|"
    "rgb32|formats|$rgb32|escape|"
    "rgb32_pitch|formats|$rgb32 pitch=1344|escape|"
    "rgb32_alpha_flag|formats|$rgb32 flags=41 pitch=1296|escape|"
    "bgr32|formats|bits=32 r=ff g=ff00 b=ff0000 pitch=1284|escape|"
    "rgb24|formats|bits=24 r=ff0000 g=ff00 b=ff pitch=963|escape|"
    "bgr24|formats|bits=24 r=ff g=ff00 b=ff0000 pitch=1000|escape|"
    "rgb565|formats|bits=16 r=f800 g=7e0 b=1f pitch=642|escape|"
    "bgr565|formats|bits=16 r=1f g=7e0 b=f800 pitch=704|escape|"
    "rgb555|formats|bits=16 r=7c00 g=3e0 b=1f pitch=641|escape|"
    "bgr555|formats|bits=16 r=1f g=3e0 b=7c00 pitch=768|escape|"
    "lock_keys_window|frames|$rgb32 pitch=1288 lock_fail=3,4,9|escape|keys minimise zoom resize"
    "wm_close|frames|bits=16 r=f800 g=7e0 b=1f lock_fail=1|close|"
)

# The opening, call by call, as the stand-in logs it.
opening=(
    "attach"
    "GetProcAddress DirectDrawCreate"
    "DirectDrawCreate"
    "RegisterClassA test 0x3"
    "CreateWindowExA test 0xcf0000"
    "ShowWindow 1"
    "SetCooperativeLevel window 0x8"
    "UpdateWindow"
    "DefWindowProcA 15"
    "CreateSurface primary 0x1 0x4200"
    "CreateSurface back 0x7 0x40 320x200"
    "CreateClipper 0x0"
    "SetHWnd 0x0 window"
    "SetClipper primary clipper"
    "GetPixelFormat primary"
    "SystemParametersInfoA 17 0 0"
)
close_sequence="Release back|Release primary|Release clipper|RestoreDisplayMode|SetCooperativeLevel window 0x8"
close_sequence+="|Release ddraw|DestroyWindow window|FreeLibrary ddraw|SystemParametersInfoA 17 1 0|ExitProcess 0|detach exit"
# The keys typed in the frames case (X names) and their virtual-key codes.
keys=(a 2 4 Return space Left F1 Delete)
key_codes="0x41,0x32,0x34,0xd,0x20,0x25,0x70,0x2e"

e2e_begin
e2e_need_commands diff
e2e_windows_exe noisetest.exe
noisetest=$E2E_EXE
e2e_windows_test_file ddraw_standin/ddraw.dll
standin=$E2E_EXE
e2e_windows_test_file ddraw_noentry/ddraw.dll
noentry=$E2E_EXE
e2e_xvfb 1600x1200x24
e2e_wine_prefix
overrides=$WINEDLLOVERRIDES

dir="" log="" lock_fail=""
count() {  # LINE: how often the log has it (0 before the log exists)
    local n
    n=$(grep -c -x -- "$1" "$log" 2>/dev/null)
    echo "${n:-0}"
}
at_least() {  # N LINE: the log has LINE at least N times
    (( $(count "$2") >= $1 ))
}
has_match() { grep -q -E -- "$1" "$log" 2>/dev/null; }
# Fails at once when the stand-in has logged a fault.
no_fault_yet() {
    local fault
    fault=$(grep -m 1 -E 'BAD\(|unexpected' "$log" 2>/dev/null) && e2e_fail "$name: the stand-in logged \"$fault\""
    return 0
}

# start_case NAME BEHAVIOUR: starts a copy of noisetest.exe in a folder of its
# own, beside the stand-in BEHAVIOUR asks for; sets dir, log and lock_fail.
start_case() {
    local name=$1 behaviour=$2 dll=$standin ddraw=ddraw= word config=()
    dir=$E2E_DIR/$name log=$dir/calls.log lock_fail=""
    mkdir -p "$dir" || e2e_fail "cannot make $dir"
    for word in $behaviour; do
        case $word in
            dll=none) dll="" ;;
            dll=noentry) dll=$noentry ;;
            lock_fail=*) lock_fail=${word#lock_fail=}; config+=("$word") ;;
            *) config+=("$word") ;;
        esac
    done
    cp "$noisetest" "$dir/" || e2e_fail "cannot copy noisetest.exe"
    if [[ -n $dll ]]; then
        cp "$dll" "$dir/ddraw.dll" || e2e_fail "cannot copy $dll"
        ddraw=ddraw=n
    fi
    E2E_NAME=$name e2e_log "DDRAW_STANDIN=\"${config[*]}\""
    e2e_start env WINEDLLOVERRIDES="$overrides;$ddraw" DDRAW_STANDIN="${config[*]}" \
        DDRAW_STANDIN_LOG="Z:$log" "${E2E_NO_ASLR[@]}" wine "$dir/noisetest.exe"
}

# expect_failed_open NAME END: the started case ends by itself with status 1,
# and its log is the opening up to the line END and nothing after it (END
# none: no stand-in was loaded at all).
expect_failed_open() {
    local name=$1 end=$2
    _ended() { ! e2e_running; }
    e2e_poll 15 _ended ||
        e2e_fail "$name: still running 15 s later, so fb_open did not fail; last calls:" \
            "$(grep -v -E '^(Restore|Lock|Unlock|Blt|Sleep)' "$log" 2>/dev/null | tail -n 4 | paste -sd '|')"
    e2e_expect_exit 1
    if [[ $end == none ]]; then
        [[ ! -e $log ]] || e2e_fail "$name: the stand-in was loaded though ddraw.dll was disabled"
        return
    fi
    local expected=() line
    for line in "${opening[@]}"; do
        [[ $end == "$line"* ]] && break
        expected+=("$line")
    done
    expected+=("$end" "detach exit")
    printf '%s\n' "${expected[@]}" >"$dir/expected.log"
    diff "$dir/expected.log" "$log" >"$dir/diff" ||
        e2e_fail "$name: the calls differ from the opening up to \"$end\" (- expected, + logged):" \
            "$(grep '^[<>]' "$dir/diff" | head -n 8 | sed 's/^</-/; s/^>/+/')"
}

# drive_running NAME END ACTIONS: the started case shows frames (a few past
# the last failing lock), goes through the ACTIONS, each with its effect on
# the log, and ends by END (escape or close) with status 0.
drive_running() {
    local name=$1 end=$2 actions=$3
    local frames=4 f
    for f in ${lock_fail//,/ }; do (( f + 3 > frames )) && frames=$(( f + 3 ))
    done
    _frames_done() {
        e2e_running || _e2e_died "after $(count "Unlock back ok") frames"
        no_fault_yet
        at_least "$frames" "Unlock back ok"
    }
    e2e_poll 20 _frames_done || e2e_fail "$name: $(count "Unlock back ok") frames in 20 s, expected $frames"
    e2e_find_window test
    if [[ $actions == *keys* ]]; then
        e2e_key "$E2E_WID" "${keys[@]}"
        _keys_done() { at_least 1 "dispatched 256 0x2e -> 0"; }
        e2e_poll 10 _keys_done || e2e_fail "$name: the keys did not reach the window procedure"
        # The program runs on: more frames after the keys.
        local after=$(( $(count "Unlock back ok") + 3 ))
        _more_frames() { e2e_running || _e2e_died "after the keys"; no_fault_yet; at_least "$after" "Unlock back ok"; }
        e2e_poll 10 _more_frames || e2e_fail "$name: no frames after the keys"
    fi
    # Blts onto a client area of SIZE, and then one of NEXT (e.g. after a
    # restore): the stand-in has checked that each was the client area.
    _blt_onto() { no_fault_yet; has_match "^Blt primary back 0,0,320,200 client $1 "; }
    if [[ $actions == *minimise* ]]; then
        e2e_wm_post test 274 61472  # SC_MINIMIZE: a 0 x 0 client area
        e2e_poll 10 _blt_onto 0x0 || e2e_fail "$name: no Blt onto the minimised window's 0 x 0 client area"
        local blts
        blts=$(count "Unlock back ok")
        e2e_wm_post test 274 61728  # SC_RESTORE
        _restored() { no_fault_yet; (( $(count "Unlock back ok") > blts + 3 )) && [[ $(grep '^Blt' "$log" | tail -n 1) == *" client 320x200 "* ]]; }
        e2e_poll 10 _restored || e2e_fail "$name: after the restore, the last Blt is \"$(grep '^Blt' "$log" | tail -n 1)\""
    fi
    if [[ $actions == *zoom* ]]; then
        e2e_wm_post test 274 1026  # WM_SYSCOMMAND "Zoom 2 x 2"
        e2e_poll 10 _blt_onto '(6[0-9][0-9]|[7-9][0-9][0-9])x[0-9]+' || e2e_fail "$name: no Blt onto a zoomed client area"
    fi
    if [[ $actions == *resize* ]]; then
        # As a window manager does when the border is dragged.
        e2e_wine_resize "$E2E_WID" test 500 300
        e2e_poll 10 _blt_onto 500x300 || e2e_fail "$name: no Blt onto the client area resized to 500 x 300"
    fi
    case $end in
        escape) e2e_key "$E2E_WID" Escape ;;
        close) e2e_wm_post test 16 0 ;;  # WM_CLOSE
    esac
    e2e_expect_exit 0
}

# check_running_log NAME ACTIONS: the log of a case that ran is the opening
# in full, then frames and messages as standin_log.awk wants them, with the
# locks that were to fail dropped and (ACTIONS keys) the keys dispatched.
check_running_log() {
    local name=$1 actions=$2
    printf '%s\n' "${opening[@]}" >"$dir/expected.log"
    head -n "${#opening[@]}" "$log" | diff "$dir/expected.log" - >"$dir/diff" ||
        e2e_fail "$name: the opening differs (- expected, + logged):" \
            "$(grep '^[<>]' "$dir/diff" | head -n 8 | sed 's/^</-/; s/^>/+/')"
    local summary
    summary=$(tail -n +$(( ${#opening[@]} + 1 )) "$log" |
        awk -v lock_fail="${lock_fail//,/ }" -v close_lines="$close_sequence" -f "$(dirname "$0")/standin_log.awk") ||
        e2e_fail "$name: $summary (log: $log)"
    E2E_NAME=$name e2e_log "$summary"
    local dropped
    dropped=$(awk '{print $4}' <<<"$summary")
    local want_dropped=0
    [[ -n $lock_fail ]] && want_dropped=$(tr ',' '\n' <<<"$lock_fail" | wc -l)
    e2e_expect_eq "$name: frames dropped by a failed lock" "$dropped" "$want_dropped"
    if [[ $actions == *keys* ]]; then
        e2e_expect_eq "$name: keys dispatched (and swallowed)" "$(awk '{print $6}' <<<"$summary")" "$key_codes"
    fi
}

ran=0
for c in "${cases[@]}"; do
    IFS='|' read -r name g behaviour end actions <<<"$c"
    [[ $g == "$group" && ( -z $only || $name == "$only" ) ]] || continue
    start_case "$name" "$behaviour"
    if [[ $group == open ]]; then expect_failed_open "$name" "$end"
    else drive_running "$name" "$end" "$actions"; check_running_log "$name" "$actions"; fi
    ran=$(( ran + 1 ))
done
(( ran )) || e2e_fail "no case named \"$only\" in group $group"
e2e_log "$ran cases passed"
