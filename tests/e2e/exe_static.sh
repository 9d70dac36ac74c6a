#!/usr/bin/env bash
# Static properties of a cross-built .exe: its format and processor (PE32+
# for x86-64, PE32 for x86), its subsystem, that it imports no DLL beyond the
# listed system ones (so it runs with nothing beside it) and none of the
# listed functions, its icon group and the images in it, and its manifest's
# requested execution level.
#
#   exe_static.sh --arch x64|x86 --exe NAME.exe --subsystem 2|3
#       [--dlls "kernel32 user32 ..."] [--no-import FUNCTION]...
#       [--startup-code ROUTINE]... [--icon-group NAME --icons "32x32/4 16x16/4 32x32/1"]
#       [--manifest asInvoker|none]
#
# --dlls: the DLLs it may import, any case (default kernel32 user32 gdi32
# msvcrt winmm). --no-import: a function that must not be imported, or, with
# --startup-code, that only the named routines of the toolchain's start-up
# code may use (found in the disassembly by the function's import address
# table slot). --icons: each image as WIDTHxHEIGHT/BITS, in group order.
source "$(dirname "$0")/lib.sh"

e2e_options exe= subsystem= 'dlls=kernel32 user32 gdi32 msvcrt winmm' no_import+ startup_code+ icon_group= \
    icons= manifest= -- "$@"
e2e_require exe subsystem
[[ $subsystem =~ ^[23]$ ]] || e2e_usage "--subsystem is 2 or 3"

e2e_begin
e2e_windows_exe "$exe"
objdump=${E2E_MINGW_TRIPLE[$E2E_ARCH]}-objdump
e2e_need_commands "$objdump" wrestool icotool

declare -A format=([x64]="pei-x86-64 020b" [x86]="pei-i386 010b")
headers=$E2E_DIR/objdump.txt
"$objdump" -p "$E2E_EXE" >"$headers" || e2e_fail "objdump cannot read $E2E_EXE"
e2e_expect_eq "file format and optional header magic" \
    "$(awk '/file format/ {f = $NF} $1 == "Magic" {m = $2} END {print f, m}' "$headers")" "${format[$E2E_ARCH]}"
e2e_expect_eq "subsystem" "$(awk '$1 == "Subsystem" {print $2 + 0}' "$headers")" "$subsystem"

allowed=" ${dlls,,} "
while read -r dll; do
    name=${dll,,}
    [[ $allowed == *" ${name%.dll} "* ]] || e2e_fail "imports $dll, which is not one of: $dlls"
done < <(awk '/DLL Name:/ {print $3}' "$headers")
# The import address table slot of FUNCTION (hex, no 0x), or nothing when it
# is not imported: the DLL's first thunk plus the function's place in its
# list, as the loader fills them in.
import_slot() {
    local found
    found=$(awk -v f="$1" '
        $1 == "ImageBase" {base = $2}
        NF == 6 && $0 ~ /^ [0-9a-f]+\t/ {thunk = $6}
        /DLL Name:/ {in_dll = 1; index_in_dll = 0; next}
        in_dll && /^\t[0-9a-f]+\t/ {if ($3 == f) print base, thunk, index_in_dll; index_in_dll++}' "$headers")
    [[ -n $found ]] || return 0
    local base thunk index
    read -r base thunk index <<<"$found"
    printf '%x\n' $(( 0x$base + 0x$thunk + index * ${pointer_size[$E2E_ARCH]} ))
}
declare -A pointer_size=([x64]=8 [x86]=4)

# The routines of the disassembly whose instructions name ADDRESS (hex), one
# a line.
routines_naming() {
    awk -v a="$1" '
        /^[0-9a-f]+ <.*>:$/ {name = $2; sub(/^</, "", name); sub(/>:$/, "", name); next}
        /^ +[0-9a-f]+:\t/ {
            text = $0; sub(/^ +[0-9a-f]+:\t/, "", text)
            if (text ~ ("(^|[^0-9a-fx])(0x)?0*" a "([^0-9a-f]|$)")) print name
        }' "$disassembly" | sort -u
}

disassembly=""
for f in "${no_import[@]}"; do
    slot=$(import_slot "$f")
    [[ -z $slot ]] && continue
    (( ${#startup_code[@]} )) || e2e_fail "imports $f"
    # The toolchain's start-up code may name it (32-bit GCC's frame
    # registration loads its own runtime DLL when that is already there);
    # nothing else may, not even through an import stub.
    if [[ -z $disassembly ]]; then
        disassembly=$E2E_DIR/disassembly.txt
        "$objdump" -d --no-show-raw-insn "$E2E_EXE" >"$disassembly" || e2e_fail "objdump cannot disassemble $E2E_EXE"
    fi
    users=$(routines_naming "$slot")
    for stub in $(grep -F -- "$f" <<<"$users"); do
        start=$(awk -v s="<$stub>:" '$2 == s {sub(/^0+/, "", $1); print $1}' "$disassembly")
        users=$(printf '%s\n%s\n' "$(grep -vxF -- "$stub" <<<"$users")" "$(routines_naming "$start")")
    done
    for user in $users; do
        [[ " ${startup_code[*]} " == *" $user "* ]] ||
            e2e_fail "imports $f, and $user uses it (allowed: ${startup_code[*]})"
    done
    e2e_log "imports $f for the start-up code only: ${users//$'\n'/ }"
done

resources=$(wrestool -l "$E2E_EXE" 2>&1) || e2e_fail "wrestool cannot read $E2E_EXE: $resources"
if [[ -n $icon_group ]]; then
    grep -q -- "--type=14 --name='$icon_group' " <<<"$resources" ||
        e2e_fail "no icon group named \"$icon_group\" (a string name) among: $resources"
    wrestool -x --type=14 --name="$icon_group" "$E2E_EXE" >"$E2E_DIR/group.ico" 2>/dev/null ||
        e2e_fail "cannot extract icon group $icon_group"
    listed=$(icotool -l "$E2E_DIR/group.ico" |
        sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2\/\3/p' | paste -sd ' ')
    e2e_expect_eq "images of icon group $icon_group" "$listed" "$icons"
fi
case $manifest in
    "") ;;
    none)
        if grep -q -- "--type=24 " <<<"$resources"; then e2e_fail "has a manifest"; fi
        ;;
    *)
        grep -q -- "--type=24 --name=1 " <<<"$resources" || e2e_fail "no manifest (resource type 24, id 1)"
        level=$(wrestool -x --raw --type=24 --name=1 "$E2E_EXE" | grep -o 'requestedExecutionLevel[^>]*level="[A-Za-z]*"' |
            sed 's/.*level="//; s/"$//')
        e2e_expect_eq "manifest's requested execution level" "$level" "$manifest"
        ;;
esac
