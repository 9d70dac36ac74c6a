#!/usr/bin/env bash
# A native program's window under Xvfb: exactly one visible window with the
# exact title, of the frame's size (SDL sizes windows by their client area),
# a first frame that passes the program's screenshot checks; then Escape ends
# it with status 0.
#
#   native_window.sh --program NAME --title TITLE --size WxH [--screen WxHxD]
#       [--ready "OP ARGS"] [--expect "OP ARGS"]...
#
# --ready: the shotcheck check that tells the first frame is on screen
# (default "nonblack"); every --expect check must hold on that same shot.
source "$(dirname "$0")/lib.sh"

e2e_options program= title= size= screen=1024x768x24 ready=nonblack expect+ -- "$@"
e2e_require program title size
e2e_parse_size "$size" fw fh

e2e_open_native "$program" "$screen" "$title" "$ready"
e2e_wait_geometry "$E2E_WID" "$fw $fh"
for check in "${expect[@]}"; do e2e_check first.png "$check"; done
e2e_key "$E2E_WID" Escape
e2e_expect_exit 0
