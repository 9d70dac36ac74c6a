#!/usr/bin/env bash
# Static properties of a cross-built .exe: its subsystem, that it imports no
# DLL beyond the listed system ones (so it runs with nothing beside it) and
# none of the listed functions, its icon group and the images in it, and its
# manifest's requested execution level.
#
#   exe_static.sh --exe NAME.exe --subsystem 2|3
#       [--dlls "kernel32 user32 ..."] [--no-import FUNCTION]...
#       [--icon-group NAME --icons "32x32/4 16x16/4 32x32/1"]
#       [--manifest asInvoker|none]
#
# --dlls: the DLLs it may import, any case (default kernel32 user32 gdi32
# msvcrt winmm). --icons: each image as WIDTHxHEIGHT/BITS, in group order.
source "$(dirname "$0")/lib.sh"

exe="" subsystem="" dlls="kernel32 user32 gdi32 msvcrt winmm" no_imports=() group="" icons="" manifest=""
while (( $# )); do
    case $1 in
        --exe) exe=$2 ;;
        --subsystem) subsystem=$2 ;;
        --dlls) dlls=$2 ;;
        --no-import) no_imports+=("$2") ;;
        --icon-group) group=$2 ;;
        --icons) icons=$2 ;;
        --manifest) manifest=$2 ;;
        *) e2e_fail "unknown argument $1" ;;
    esac
    shift 2 || e2e_fail "$1 needs a value"
done
[[ -n $exe && $subsystem =~ ^[23]$ ]] || e2e_fail "usage: exe_static.sh --exe NAME --subsystem 2|3 ..."

e2e_begin
e2e_windows_exe "$exe"
e2e_need_commands x86_64-w64-mingw32-objdump wrestool icotool

headers=$E2E_DIR/objdump.txt
x86_64-w64-mingw32-objdump -p "$E2E_EXE" >"$headers" || e2e_fail "objdump cannot read $E2E_EXE"
e2e_expect_eq "subsystem" "$(awk '$1 == "Subsystem" {print $2 + 0}' "$headers")" "$subsystem"

allowed=" ${dlls,,} "
while read -r dll; do
    name=${dll,,}
    [[ $allowed == *" ${name%.dll} "* ]] || e2e_fail "imports $dll, which is not one of: $dlls"
done < <(awk '/DLL Name:/ {print $3}' "$headers")
for f in "${no_imports[@]}"; do
    # Import lines read: hint-table address, hint, function name.
    awk -v f="$f" '/DLL Name:/ {in_dll = 1} in_dll && $3 == f {found = 1} END {exit !found}' "$headers" &&
        e2e_fail "imports $f"
done

resources=$(wrestool -l "$E2E_EXE" 2>&1) || e2e_fail "wrestool cannot read $E2E_EXE: $resources"
if [[ -n $group ]]; then
    grep -q -- "--type=14 --name='$group' " <<<"$resources" ||
        e2e_fail "no icon group named \"$group\" (a string name) among: $resources"
    wrestool -x --type=14 --name="$group" "$E2E_EXE" >"$E2E_DIR/group.ico" 2>/dev/null ||
        e2e_fail "cannot extract icon group $group"
    listed=$(icotool -l "$E2E_DIR/group.ico" |
        sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2\/\3/p' | paste -sd ' ')
    e2e_expect_eq "images of icon group $group" "$listed" "$icons"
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
