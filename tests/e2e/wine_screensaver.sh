#!/usr/bin/env bash
# The screensaver setting around a Windows program under Wine, as wmhelper
# reads it under the same prefix (SystemParametersInfo
# SPI_GETSCREENSAVEACTIVE, and the user profile's saved value):
# switched off while the window is open, switched on once the program has
# ended, whatever it was before, and never written to the profile. Two runs:
# on before the start and Escape at the end; off before the start (it must
# still be on afterwards) and WM_CLOSE.
#
#   wine_screensaver.sh [--arch x64|x86] --exe NAME.exe --title TITLE [--screen WxHxD] [--ready "OP ARGS"]
source "$(dirname "$0")/lib.sh"

e2e_options exe= title= screen=1024x768x24 ready=nonblack -- "$@"
e2e_require exe title

e2e_begin
e2e_xvfb "$screen"
e2e_wine_prefix
screensaver() {  # sets SCREENSAVER to "ACTIVE SAVED"
    e2e_wm screensaver || e2e_fail "wmhelper screensaver failed: $(tail -n 1 "$E2E_DIR/wmhelper.log")"
    SCREENSAVER=$E2E_WM_OUT
}
screensaver
saved=${SCREENSAVER#* }

for run in "1 escape" "0 wm_close"; do
    read -r before end <<<"$run"
    e2e_wm screensaver set "$before" || e2e_fail "wmhelper screensaver set $before failed"
    screensaver
    e2e_expect_eq "screensaver before the start" "$SCREENSAVER" "$before $saved"
    e2e_start_wine "$exe"
    e2e_find_window "$title"
    e2e_wait_shot "$E2E_WID" "first_$before.png" 20 "$ready"
    _switched_off() { screensaver; [[ $SCREENSAVER == "0 $saved" ]]; }
    e2e_poll 5 _switched_off || e2e_fail "screensaver while the window is open: \"$SCREENSAVER\", expected \"0 $saved\""
    case $end in
        escape) e2e_key "$E2E_WID" Escape ;;
        wm_close) e2e_wm_post "$title" 16 0 ;;
    esac
    e2e_expect_exit 0
    screensaver
    e2e_expect_eq "screensaver after the end (it was $before before the start)" "$SCREENSAVER" "1 $saved"
    e2e_log "screensaver $before before the start, 0 while open, 1 after the $end; profile value: $saved"
done
