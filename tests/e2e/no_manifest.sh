#!/usr/bin/env bash
# A cross-built .exe carries no application manifest (resource type 24).
#
#   no_manifest.sh --exe NAME.exe
source "$(dirname "$0")/lib.sh"

[[ ${1:-} == --exe && -n ${2:-} ]] || e2e_fail "usage: no_manifest.sh --exe NAME.exe"
e2e_begin
e2e_windows_exe "$2"
e2e_need_commands wrestool
resources=$(wrestool -l "$E2E_EXE" 2>&1) || e2e_fail "wrestool cannot read $E2E_EXE: $resources"
if grep -q -- "--type=24 " <<<"$resources"; then
    e2e_fail "has a manifest: $resources"
fi
