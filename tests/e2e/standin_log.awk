# Checks the log of the ddraw.dll stand-in after the opening, for a run that
# presented frames and then ended through the close sequence:
#
#   every frame      Restore primary, Restore back, Lock back 0x1, Unlock back
#                    ok, one Blt of the whole back surface onto the client
#                    area, Sleep 0; or, for the locks listed in lock_fail,
#                    Restore, Restore and a failed Lock, with no unlock, no
#                    Blt and no Sleep (the next frame starts afresh)
#   between frames   messages dispatched (WM_KEYDOWN, WM_SYSCOMMAND, WM_PAINT):
#                    a key other than Escape and a zoom return 0 and are
#                    never passed to DefWindowProcA; any other system command
#                    goes to DefWindowProcA once; a WM_PAINT is one Blt and
#                    then DefWindowProcA, and a WM_PAINT the system sends
#                    directly shows as the same pair
#   the end          after Escape (dispatch 256 0x1b) or WM_CLOSE (dispatch
#                    16), exactly the lines of `close_lines` (separated by "|"),
#                    then nothing
#
# Any line with BAD( or "unexpected" fails. Prints "frames F dropped D keys
# K,K,... sizes WxH,..." (the keys dispatched, the client sizes blitted to).
#
#   awk -v lock_fail="3 4" -v close_lines="Release back|..." -f standin_log.awk LOG
BEGIN {
    split(lock_fail, f, " ")
    for (i in f) failing[f[i]] = 1
    nclose = split(close_lines, closing, "|")
    blt = "^Blt primary back 0,0,320,200 client [0-9]+x[0-9]+ 0x1000000$"
    state = "idle"
}

function bad(why) {
    printf "log line %d \"%s\": %s\n", NR, $0, why
    failed = 1
    exit 1
}

function blt_size(line,    w) {
    split(line, w, " ")
    if (!(w[6] in seen_size)) { seen_size[w[6]] = 1; sizes = sizes (sizes == "" ? "" : ",") w[6] }
}

/BAD\(|unexpected/ { bad("the stand-in found a fault") }

state == "ended" { bad("a call after the process ended") }

state == "closing" {
    if ($0 != closing[++step]) bad("close sequence, step " step ": expected \"" closing[step] "\"")
    if (step == nclose) state = "ended"
    next
}

state == "restored1" {
    if ($0 != "Restore back") bad("expected Restore back")
    state = "restored2"
    next
}

state == "restored2" {
    locks++
    if ($0 == "Lock back 0x1") {
        if (locks in failing) bad("lock " locks " should have failed")
        state = "locked"
    } else if ($0 == "Lock back 0x1 failed") {
        if (!(locks in failing)) bad("lock " locks " failed unasked")
        dropped++
        state = "idle"
    } else {
        bad("expected Lock back 0x1")
    }
    next
}

state == "locked" {
    if ($0 != "Unlock back ok") bad("expected Unlock back ok")
    state = "unlocked"
    next
}

state == "unlocked" {
    if ($0 !~ blt) bad("expected one Blt of the back surface onto the client area")
    blt_size($0)
    state = "blitted"
    next
}

state == "blitted" {
    if ($0 != "Sleep 0") bad("expected Sleep 0 after the Blt")
    frames++
    state = "idle"
    next
}

state == "painting" {
    if ($0 != "DefWindowProcA 15") bad("expected DefWindowProcA 15 after a paint's Blt")
    paints++
    state = inner_of
    next
}

# A system command other than a zoom goes to DefWindowProcA, once.
state == "dispatching" && system_command && !passed_on && $0 == "DefWindowProcA 274 " wparam {
    passed_on = 1
    next
}

state == "dispatching" && system_command && passed_on && index($0, "dispatched 274 " wparam " -> ") == 1 {
    state = "idle"
    next
}

state == "dispatching" && $0 == "dispatched " message " " wparam " -> 0" {
    if (message == 15 && paints != 1) bad("a dispatched WM_PAINT must paint once")
    if (message == 256 && paints) bad("a key painted")
    if (system_command) bad("system command " wparam " was not passed to DefWindowProcA")
    if (message == 256) keys = keys (keys == "" ? "" : ",") wparam
    state = "idle"
    next
}

(state == "idle" || state == "dispatching") && $0 ~ blt {
    blt_size($0)
    inner_of = state
    state = "painting"
    next
}

state == "dispatching" { bad("inside the dispatch of message " message " " wparam) }

state == "idle" && $0 == "Restore primary" { state = "restored1"; next }

state == "idle" && /^dispatch / {
    message = $2
    wparam = $3
    if ((message == 256 && wparam == "0x1b") || message == 16) {
        state = "closing"
        step = 0
    } else {
        state = "dispatching"
        paints = 0
        # Zoom commands are 0x400 ... 0x40f.
        system_command = message == 274 && wparam !~ /^0x40[0-9a-f]$/
        passed_on = 0
    }
    next
}

{ bad("not expected between frames") }

END {
    if (failed) exit 1
    if (state != "ended") { printf "the log ends before the close sequence did (in state %s)\n", state; exit 1 }
    for (l in failing) if (l + 0 > locks) { printf "only %d locks, lock %d never came\n", locks, l; exit 1 }
    printf "frames %d dropped %d keys %s sizes %s\n", frames, dropped, keys, sizes
}
