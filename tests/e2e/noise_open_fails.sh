#!/usr/bin/env bash
# noisetest on an X server whose format its framebuffer cannot open ends at
# once with status 1: under Wine at depth 8 (no GL visual there, so
# DirectDraw cannot make the video-memory primary surface; at depth 15 Wine 8
# fails the same way, see noise_window.sh --or-fails), natively at depth 8
# (no surface in a format that a converter writes). Natively the program may
# be another one (--program: an intro, whose window layer needs a TrueColor
# display too), and --says gives the text of the one line it must write to
# say why (the Windows programs write nothing).
#
#   noise_open_fails.sh --mode wine|native [--arch x64|x86] --depth D [--within SECONDS]
#       [--program NAME] [--says TEXT]
source "$(dirname "$0")/lib.sh"

e2e_options mode= depth= within=5 program=noisetest says= -- "$@"
e2e_require mode depth
[[ $mode =~ ^(wine|native)$ && $depth =~ ^[0-9]+$ ]] || e2e_usage

e2e_begin
e2e_xvfb "1024x768x$depth"
if [[ $mode == wine ]]; then
    e2e_wine_prefix  # before the clock starts: copying the prefix is not the program's time
    started=$(_e2e_now_ms)
    e2e_start_wine noisetest.exe
else
    e2e_native "$program"
    started=$(_e2e_now_ms)
    e2e_start "$E2E_PROGRAM"
fi
e2e_expect_exit 1 "$within"
e2e_log "exit status 1 after $(( $(_e2e_now_ms) - started )) ms"
if [[ -n $says ]]; then
    output=$(<"$E2E_DIR/program.log")
    [[ $output == "$program: "*"$says"* && $output != *$'\n'* ]] ||
        e2e_fail "the output is \"$output\", expected one line \"$program: ...$says...\""
fi
