#!/usr/bin/env bash
# noisetest's window at one X depth, under Wine (the DirectDraw layer) or
# natively (its SDL2 surface substitute; the arm64 build under qemu-user
# too): exactly one visible window titled "test" with a 320 x 200 client
# area; screenshots of grey noise in the precision of the depth's pixel
# format (noise_converter.sh names the converter itself); a picture that
# changes from frame to frame; optionally "Zoom 2 x 2"; then the chosen way
# of ending it gives status 0.
#
#   noise_window.sh --mode wine|native|arm64 [--arch x64|x86] --depth 24|16|15 [--zoom]
#       [--end escape|wm_close|xclose|wmclose] [--desktop bare|openbox|xfwm4] [--or-fails]
#
# wmclose: the window manager's own close (_NET_CLOSE_WINDOW), on a desktop.
#
# Grey noise at zoom 1 shows every level the format can hold: 256 greys at
# depth 24 (R = G = B exactly), 64 colours at depth 16 (green keeps one bit
# more than red and blue), 32 greys at depth 15. --zoom: the outer window
# becomes twice its size at open, centred, and each quarter of the new
# client area shows noise (the stretch fills it all); under Wine "Zoom 1 x 1"
# then brings back the size and place at open.
#
# --or-fails (Wine at depth 15): Wine 8 has no GL visual at that depth, so
# DirectDraw cannot make the video-memory primary surface and the program
# must end with status 1 (within 15 s, before any noise is shown); Wine 10
# makes a 5-5-5 primary there, and then every check above holds. Which of
# the two happens is Wine's; anything else fails.
source "$(dirname "$0")/lib.sh"

e2e_options mode= depth= zoom! end=escape or_fails! -- "$@"
e2e_require mode depth
[[ $mode =~ ^(wine|native|arm64)$ && $depth =~ ^(24|16|15)$ && $end =~ ^(escape|wm_close|xclose|wmclose)$ ]] ||
    e2e_usage
[[ $mode == wine || $end != wm_close ]] || e2e_usage "--end wm_close needs --mode wine (wmhelper posts it)"

# The levels of a grey in each format, and how far the screenshot's channels
# of one pixel may differ (16 bits: green's extra bit; the server's widening
# of 5 and 6 bits to 8 differs by up to 12).
case $depth in
    24) levels=256 tolerance=0 ;;
    16) levels=64 tolerance=12 ;;
    15) levels=32 tolerance=0 ;;
esac

e2e_begin
# Large enough for the doubled window: Windows clamps a window to the screen.
e2e_xvfb "1600x1200x$depth"
if [[ $mode == wine ]]; then
    e2e_start_wine noisetest.exe
    if [[ -n $or_fails ]]; then
        # The window shows before DirectDraw is asked for the primary: wait
        # for the end or for noise on screen.
        e2e_tool shotcheck
        _ended_or_drawing() {
            e2e_running || return 0
            local wid
            wid=$(xdotool search --onlyvisible --name '^test$' 2>/dev/null | head -n 1)
            [[ -n $wid ]] && e2e_shot "$wid" probe.png && "$E2E_TOOL" "$E2E_DIR/probe.png" nonblack >/dev/null 2>&1
        }
        e2e_poll 15 _ended_or_drawing || e2e_fail "neither noise on screen nor an exit within 15 s"
        if ! e2e_running; then
            e2e_expect_exit 1
            e2e_log "DirectDraw could not make the primary at depth $depth: exit status 1"
            exit 0
        fi
    fi
else
    if [[ $mode == arm64 ]]; then e2e_arm64 noisetest; else e2e_native noisetest; fi
    e2e_start "${E2E_RUN[@]}" "$E2E_PROGRAM"
fi
e2e_find_window test
e2e_wait_geometry "$E2E_WID" "320 200"
# The class icon, from the resource "IDI_MAIN".
[[ $mode == wine ]] && e2e_wait_icon "$E2E_WID" 32x32 16x16

e2e_tool shotcheck
shotcheck=$E2E_TOOL
colours() {  # FILE [--rect R]: number of distinct colours
    "$shotcheck" "$E2E_DIR/$1" colours "${@:2}" || e2e_fail "shotcheck colours $* failed"
}

# The first frame is on screen once white noise pixels are (the window is
# black or unpainted before it).
e2e_wait_shot "$E2E_WID" first.png 20 any FFFFFF
e2e_check first.png grey "$tolerance"
e2e_expect_eq "distinct colours at depth $depth" "$(colours first.png)" "$levels"
if (( depth == 16 )); then
    "$shotcheck" "$E2E_DIR/first.png" grey 0 2>/dev/null &&
        e2e_fail "depth 16: green shows no bit of its own, as if not converted to 5-6-5"
fi
e2e_wait_shot "$E2E_WID" second.png 10 differ "$E2E_DIR/first.png"

if [[ -n $zoom ]]; then
    if [[ $mode == wine ]]; then
        e2e_wm_screen
        read -r sw sh <<<"$E2E_SCREEN"
        e2e_wm_rect test
        read -r x0 y0 W H <<<"$E2E_RECT"
        e2e_wm_post test 274 1026  # WM_SYSCOMMAND "Zoom 2 x 2"
        want="$(( (sw - 2 * W) >> 1 )) $(( (sh - 2 * H) >> 1 )) $(( 2 * W )) $(( 2 * H ))"
        _zoomed() { e2e_wm_rect test && [[ $E2E_RECT == "$want" ]]; }
        e2e_poll 15 _zoomed || e2e_fail "zoom 2: window rectangle \"$E2E_RECT\", expected \"$want\" (was $x0 $y0 $W $H)"
        # The client area is the doubled outer size less border and caption.
        cw=$(( 2 * W - (W - 320) )) ch=$(( 2 * H - (H - 200) ))
    else
        e2e_key "$E2E_WID" 2
        cw=640 ch=400  # SDL sizes the client area
    fi
    e2e_wait_geometry "$E2E_WID" "$cw $ch"
    qw=$(( cw / 2 )) qh=$(( ch / 2 ))
    quarters=("0,0,$qw,$qh" "$qw,0,$qw,$qh" "0,$qh,$qw,$qh" "$qw,$qh,$qw,$qh")
    # Each quarter holds noise in many levels (a quarter the stretch left
    # out would be one flat colour).
    _quarters_noisy() {
        local q
        for q in "${quarters[@]}"; do
            (( $(colours zoom2.png --rect "$q") >= levels / 2 )) || return 1
        done
    }
    _zoom_shot() { e2e_shot "$E2E_WID" zoom2.png && _quarters_noisy; }
    e2e_poll 10 _zoom_shot || e2e_fail "zoom 2: not every quarter of the ${cw}x$ch client area shows noise"
    e2e_check zoom2.png grey "$tolerance"
    if [[ $mode == wine ]]; then
        e2e_wm_post test 274 1025  # "Zoom 1 x 1": back to the size and place at open
        _unzoomed() { e2e_wm_rect test && [[ $E2E_RECT == "$x0 $y0 $W $H" ]]; }
        e2e_poll 15 _unzoomed || e2e_fail "zoom 1: window rectangle \"$E2E_RECT\", expected \"$x0 $y0 $W $H\""
        e2e_wait_geometry "$E2E_WID" "320 200"
    fi
fi

case $end in
    escape) e2e_key "$E2E_WID" Escape ;;
    wm_close) e2e_wm_post test 16 0 ;;  # WM_CLOSE
    xclose) e2e_xclose "$E2E_WID" ;;
    wmclose) e2e_wm_close "$E2E_WID" ;;
esac
e2e_expect_exit 0
