#!/usr/bin/env bash
# noisetest on an X server whose format its framebuffer cannot open ends at
# once with status 1: under Wine at depths 15 and 8 (no GL visual there, so
# DirectDraw cannot make the video-memory primary surface), natively at
# depth 8 (no surface in a format that a converter writes).
#
#   noise_open_fails.sh --wine|--native --depth D [--within SECONDS]
source "$(dirname "$0")/lib.sh"

mode="" depth="" within=5
while (( $# )); do
    case $1 in
        --wine | --native) mode=${1#--} ;;
        --depth) depth=$2; shift ;;
        --within) within=$2; shift ;;
        *) e2e_fail "unknown argument $1" ;;
    esac
    shift
done
[[ -n $mode && $depth =~ ^[0-9]+$ ]] || e2e_fail "usage: noise_open_fails.sh --wine|--native --depth D [--within S]"

e2e_begin
e2e_xvfb "1024x768x$depth"
if [[ $mode == wine ]]; then
    e2e_wine_prefix  # before the clock starts: copying the prefix is not the program's time
    started=$(_e2e_now_ms)
    e2e_start_wine noisetest.exe
else
    e2e_native noisetest
    started=$(_e2e_now_ms)
    e2e_start "$E2E_PROGRAM"
fi
e2e_expect_exit 1 "$within"
e2e_log "exit status 1 after $(( $(_e2e_now_ms) - started )) ms"
