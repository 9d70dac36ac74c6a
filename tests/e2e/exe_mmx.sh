#!/usr/bin/env bash
# The packed row converters of a 32-bit .exe run in MMX registers and leave
# the MMX state empty: read from the disassembly of the real executable, since
# a screenshot cannot tell (the per-pixel path, or SSE2 code, shows the same
# pixels). For each named converter, itself and the converter routines it
# calls or jumps to (converter_paths::*):
#   - some instruction names an MMX register (%mm0 ... %mm7);
#   - no instruction names an SSE register (%xmm0 ... %xmm7);
#   - on every path through the code an instruction that uses an MMX register
#     is followed by emms before the routine returns or jumps out (a data-flow
#     walk over the routine's branches, so an early return that skips the
#     emms at the end is found too).
#
#   exe_mmx.sh [--arch x86] --exe NAME.exe --converters "convert_rgb32 ..."
#
# The .exe must keep its symbol table (the build does not strip it).
source "$(dirname "$0")/lib.sh"

e2e_options exe= converters= -- "$@"
e2e_require exe converters

e2e_begin
e2e_windows_exe "$exe"
objdump=${E2E_MINGW_TRIPLE[$E2E_ARCH]}-objdump
e2e_need_commands "$objdump"
listing=$E2E_DIR/disassembly.txt
"$objdump" -d --no-show-raw-insn -C "$E2E_EXE" >"$listing" || e2e_fail "objdump cannot disassemble $E2E_EXE"

# One line per routine: NAME<TAB>instructions as ADDRESS<SP>TEXT joined by
# <US> (0x1f); names without their argument lists.
routines=$E2E_DIR/routines.txt
awk '
    /^[0-9a-f]+ <.*>:$/ {
        if (name != "") print name "\t" body
        name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/\(.*$/, "", name); sub(/>:$/, "", name); body = ""
        next
    }
    /^ +[0-9a-f]+:\t/ && name != "" {
        line = $0; sub(/^ +/, "", line); addr = line; sub(/:.*/, "", addr); text = line; sub(/^[0-9a-f]+:\t/, "", text)
        body = body (body == "" ? "" : "\037") addr " " text
    }
    END {if (name != "") print name "\t" body}' "$listing" >"$routines"

# check_routine NAME: prints "mm" when the routine uses MMX registers, then
# any fault as one line each.
check_routine() {
    awk -F '\t' -v want="$1" '
        $1 != want {next}
        {
            n = split($2, lines, "\037")
            for (i = 1; i <= n; i++) {
                addr[i] = lines[i]; sub(/ .*/, "", addr[i])
                ins[i] = lines[i]; sub(/^[0-9a-f]+ /, "", ins[i])
                index_of[addr[i]] = i
            }
            for (i = 1; i <= n; i++) {
                op = ins[i]; sub(/ .*/, "", op)
                mm[i] = ins[i] ~ /%mm[0-7]/; emms[i] = op == "emms"
                if (ins[i] ~ /%xmm[0-9]/) { print "uses an SSE register: " addr[i] ": " ins[i] }
                if (mm[i]) used = 1
                target[i] = ""; falls[i] = 1; exit_[i] = 0
                if (op ~ /^ret/) { falls[i] = 0; exit_[i] = 1 }
                else if (op ~ /^j/) {
                    t = ins[i]; sub(/^[a-z]+ +/, "", t); sub(/ .*/, "", t)
                    if (t ~ /^\*/) { print "cannot follow the indirect jump " addr[i] ": " ins[i]; t = "" }
                    if (op == "jmp") falls[i] = 0
                    if (t in index_of) target[i] = index_of[t]
                    else if (op == "jmp") exit_[i] = 1  # a tail call: leaves the routine
                }
            }
            # dirty[i]: an MMX instruction without a later emms may have run
            # before instruction i, on some path from the entry.
            changed = 1
            while (changed) {
                changed = 0
                for (i = 1; i <= n; i++) {
                    out = emms[i] ? 0 : (mm[i] || dirty[i])
                    if (falls[i] && i < n && out && !dirty[i + 1]) { dirty[i + 1] = 1; changed = 1 }
                    if (target[i] != "" && out && !dirty[target[i]]) { dirty[target[i]] = 1; changed = 1 }
                }
            }
            for (i = 1; i <= n; i++)
                if (exit_[i] && (dirty[i] || mm[i]))
                    print "leaves the MMX state in use (no emms on a path to " addr[i] ": " ins[i] ")"
            if (used) print "mm"
            found = 1
        }
        END {if (!found) print "no routine of that name in the symbol table"}' "$routines"
}

for converter in $converters; do
    # The converter and the converter routines it calls or jumps to, one a
    # line (a template's name starts with its return type).
    callees=$(awk -F '\t' -v want="$converter" '$1 == want {
            n = split($2, lines, "\037")
            for (i = 1; i <= n; i++)
                if (lines[i] ~ /(call|jmp) +[0-9a-f]+ <(void )?converter_paths::/) {
                    t = lines[i]; sub(/^[^<]*</, "", t)
                    if (t ~ /\(/) sub(/\(.*$/, "", t); else sub(/>$/, "", t)
                    print t
                }
        }' "$routines" | sort -u)
    mapfile -t checked < <(echo "$converter"; [[ -z $callees ]] || echo "$callees")
    uses_mm=""
    for routine in "${checked[@]}"; do
        report=$(check_routine "$routine")
        faults=$(grep -v '^mm$' <<<"$report")
        [[ -z $faults ]] || e2e_fail "$converter: $routine: $(head -n 3 <<<"$faults" | paste -sd ';')"
        grep -qx mm <<<"$report" && uses_mm+=" $routine"
    done
    [[ -n $uses_mm ]] || e2e_fail "$converter uses no MMX register (itself and: ${callees:-nothing it calls})"
    e2e_log "$converter: MMX registers in${uses_mm}, emms on every way out"
done
