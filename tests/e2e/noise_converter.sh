#!/usr/bin/env bash
# Which row converter the native noisetest runs at an X depth: the program
# runs under gdb on this test's own Xvfb; choose_converter must return the
# named converter, and that converter must then be called for a row. (A
# screenshot cannot tell: a 32-bit back surface truncated to 16 bits on its
# way to the screen shows the same pixels.)
#
#   noise_converter.sh --depth D --converter NAME
source "$(dirname "$0")/lib.sh"

e2e_options depth= converter= -- "$@"
e2e_require depth converter
[[ $depth =~ ^[0-9]+$ && $converter =~ ^convert_[a-z0-9]+$ ]] || e2e_usage

e2e_begin
e2e_need_commands gdb
e2e_native noisetest
e2e_xvfb "1024x768x$depth"
# After the choice, the first frame's rows are converted before the back
# surface is unlocked: whichever of the two breakpoints is hit first tells.
# gdb ends the program when its batch ends (kill), and timeout ends gdb.
log=$E2E_DIR/gdb.log
timeout 30 gdb -batch -nx -ex 'set pagination off' -ex 'break choose_converter' -ex run -ex finish \
    -ex "break $converter" -ex 'break SDL_UnlockSurface' -ex continue -ex kill --args "$E2E_PROGRAM" \
    </dev/null >"$log" 2>&1 ||
    e2e_fail "gdb did not finish: $(tail -n 3 "$log")"
chosen=$(sed -n 's/^Value returned is .*<\(convert_[a-z0-9]*\)(.*/\1/p' "$log")
e2e_expect_eq "converter chosen at depth $depth" "$chosen" "$converter"
grep -q "^Breakpoint 2, $converter *(" "$log" || e2e_fail "$converter was not called: $(tail -n 5 "$log")"
